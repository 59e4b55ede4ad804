/*
 * Lays and recognises the table page of the i.MX NFC Hamming schemes and refreshes the debug level
 * that steers their messages. LayTablePage writes the page layout; BuildImxTablePage hands it a
 * callback that marks one socket's bad blocks, and HoldsTable looks for the signature at the same
 * offset. CheckGeometry refuses devices on which these offsets or the entries would not fit.
 * AnalyzeStart and BadBlocksReadNotify read the level again, while AnalyzeFound and OwnBlockBad
 * act on the value last read.
 */
#include "schemes/controller_ecc/imx_ecc_table.h"

#include <algorithm>

#include "core/LM_Phapi.h"
#include "ecc/NfcHamming.h"
#include "platform/endian.h"

namespace gmpf {

namespace {
constexpr u32 kCodedBytes = 512;   // the 512-byte code covers page bytes 0 .. 511
constexpr u32 kTableTail = 11;     // signature, version, 0xFF and the 3 + 2 code bytes
constexpr u32 kCode512At = 6;      // from the signature
constexpr u32 kCode3At = 9;
} // namespace

void ImxEccTableScheme::PostBanner() { Post(m_variant.banner, kUnitBuildDate, kUnitBuildTime); }

void ImxEccTableScheme::CheckGeometry()
{
    // The 512-byte code reads page bytes 0 .. 511 and the signature with its codes ends at
    // n + 10; the table has an entry for 4n blocks.
    const u32 n = SignatureOffset();
    // With n = 512 the last code byte is 522, so the page needs at least 523 bytes.
    if (m_page_sz_bytes < kCodedBytes || m_page_sz_bytes < n + kTableTail)
        Throw(553, kLinePageSize, "Page Size is not supported");
    // Four blocks share a table byte: n = 512 admits 2048 blocks, and the entry of a further one
    // would fall on the signature.
    if (m_dev_blocks > 4 * n)
        Throw(553, kLineFormat, "BBTable format is wrong.");
}

std::vector<u32> ImxEccTableScheme::PartitionDataBlocks(u32 k, bool) const
{
    // The table partition's data is counted from its Start like every other partition's.
    return DataBlocks(m_part_start[k], m_part_end[k], m_part_length[k], false, m_dev_blocks);
}

void ImxEccTableScheme::ReadDebugLevel() { m_prog_api_p->SFValueGet("Debug Messages in Eventlog", &m_debug_level); }

bool ImxEccTableScheme::BadBlocksReadNotify()
{
    if (BBMgr_Qualcomm::BadBlocksReadNotify())
        return true;
    ReadDebugLevel();
    MapBlocks();
    // Read once more so that the output below follows the host's value after the mapping.
    ReadDebugLevel();
    if (m_debug_level == 0)
        return false;
    const int active = theLM_Phapi.ActiveDUTMaskGet();
    for (int s = 3; s >= 0; --s)
        if (active & (1 << s))
            for (int k = 0; k < m_num_parts; ++k)
                PrintPartitionTable(s, k);
    // Unlike the partition tables, these are asked for on all four sockets, active or not.
    if (PrintsMappedBlocks())
        for (int s = 3; s >= 0; --s)
            PrintMappedBlocks(s);
    return false;
}

void ImxEccTableScheme::BuildImxTablePage(int s, flashbbt::Table table)
{
    const u32 n = SignatureOffset();
    // The callback runs after the 0xFF fill, so a block missing from the list keeps its erased
    // bits.
    LayTablePage(TablePage(s), table, [&](std::span<u8> buf) {
        for (const bbm::BadBlkTable& e : BadBlockList(s))
            flashbbt::MarkBlockBad(buf, e.dwBadBlock, m_table.layout, n);
    });
}

void ImxEccTableScheme::LayTablePage(std::span<u8> buf, flashbbt::Table table, const TableEntries& entries)
{
    const u32 n = SignatureOffset();
    std::fill_n(buf.begin(), n, u8{0xFF});
    const auto& signature = flashbbt::SpareData(table);
    std::copy_n(signature.begin(), 6, buf.begin() + n);
    entries(buf);
    // The swap comes before the codes: they are computed over the bytes as they finally lie in the
    // buffer, and their own bytes stay unswapped.
    if (8 * m_dev_word_size == 16)
        SwapEndianBuff(buf.data(), m_page_sz_bytes);
    const u32 code512 = static_cast<u32>(make_ecc_512byte(buf.first<kCodedBytes>()));
    const u16 code3 = static_cast<u16>(make_ecc_3byte(std::span<const u8, 3>(buf.subspan(n, 3))));
    buf[n + kCode512At] = static_cast<u8>(code512);
    buf[n + kCode512At + 1] = static_cast<u8>(code512 >> 8);
    buf[n + kCode512At + 2] = static_cast<u8>(code512 >> 16);
    store_le16(&buf[n + kCode3At], code3);
}

void ImxEccTableScheme::AnalyzeStart(int index)
{
    if (index == 0)
        Post("GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%d %x", index, m_page_size);
    // Outside the condition, so each index refreshes the level, not just the first.
    ReadDebugLevel();
}

bool ImxEccTableScheme::HoldsTable(int, std::span<const u8> page) const
{
    return flashbbt::IsMainTable(page, SignatureOffset());
}

void ImxEccTableScheme::AnalyzeFound(int s, u32 from, int index)
{
    if (m_debug_level >= 2)
        GmpfTableScheme::AnalyzeFound(s, from, index);
}

void ImxEccTableScheme::OwnBlockBad(int s, u32 block, int index, u32)
{
    // The table's own block: its old table stays (level 1) or is written anew (level 2 up).
    if (m_debug_level == 0)
        return;
    const bool enable = m_debug_level >= 2;
    Post(enable ? "BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block."
                : "BBmark found: s:%d b:%d i:%d, Disabling Erase & Program for BBTABLE block.",
         Dut(s), static_cast<int>(block), index);
    // Level 0 has already returned, leaving the block's selection as it was.
    SelectTableBlock(enable);
}

} // namespace gmpf
