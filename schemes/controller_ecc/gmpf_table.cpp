/*
 * Puts a bad-block table for each socket into page 0 of the last two logical blocks, and reads
 * such tables back from a device. While programming, PageDataGet loads the image page and then has
 * BuildTablePage and CloseTablePage replace it in each active socket. For read-back,
 * BB_InitialHandleBBMark clears the results, BB_TableAnalyzeResult gathers them one page at a time
 * and BB_GetBadBlockInfo hands them out. Both directions share the four page buffers, so
 * InitializeTable must have run first, and a buffer holds only the page last built or read.
 */
#include "schemes/controller_ecc/gmpf_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "bbm/image_data.h"
#include "bbm/two_bit_table.h"
#include "core/LM_Phapi.h"
#include "ecc/NfcReedSolomon.h"
#include "platform/strfmt.h"

namespace gmpf {

namespace {
// These go to Throw as its line argument and are fixed values, so moving code within the file does
// not change what an error reports.
constexpr u16 kLineNoMemory = 262;
constexpr u16 kLineBbtEcc = 640;
constexpr u16 kLineFlexmemcpy = 820;

// The table pages are four chunks of 528 bytes; the table has an entry for 8192 blocks.
constexpr u32 kMinPageBytes = flashbbt::kPageBytesUsed;

// Host option 8: the byte order of 16-bit data; 0 asks for the bytes of each word swapped.
constexpr int kHostOptionByteOrder = 8;

// A map entry that gives a socket no device block for an image block.
constexpr u32 kNoDeviceBlock = 0xFFFFFFFF;
} // namespace

GmpfTableScheme::~GmpfTableScheme()
{
    for (HostBuffer<u8>& page : m_bbt_page_p)
        page.reset();
    m_bbt_block_info_p.reset();
}

void GmpfTableScheme::CheckGeometry()
{
    // The table page needs four whole chunks, and the table an entry for every block.
    if (m_page_sz_bytes < kMinPageBytes)
        Throw(553, kLinePageSize, "Page Size is not supported");
    if (m_dev_blocks > flashbbt::kMaxBlocks)
        Throw(553, kLineFormat, "BBTable format is wrong.");
}

// Compares the key by its text, after a null test because a string_view must not be built from a
// null pointer. The message depends on whether the setting was given at all: any value but 0, and
// no value, both leave the table unwritten.
void GmpfTableScheme::PostBanner()
{
    GmpfPartitionScheme::PostBanner();
    if (!m_variant.word_key || std::string_view(m_variant.word_key) != kBbtEnabledKey || m_variant_word == 0)
        return;
    m_prog_api_p->EventLogPost(m_variant_word_set
                                   ? "No bad block table is written: \"BBT Enabled\" is not 0; the last partition is "
                                     "laid out as an ordinary one."
                                   : "No bad block table is written: \"BBT Enabled\" is not set, and only 0 writes "
                                     "it; the last partition is laid out as an ordinary one.");
}

void GmpfTableScheme::InitializeTable()
{
    // Geometry comes before allocation, so an unsupported device throws without taking memory.
    // Buffers that exist already are kept, which makes a second call harmless to them.
    CheckGeometry();
    for (HostBuffer<u8>& page : m_bbt_page_p)
        if (!page && !page.allocate(m_page_sz_bytes))
            Throw(553, kLineNoMemory, "Malloc is not successful.");
    if (!m_bbt_block_info_p && !m_bbt_block_info_p.allocate(m_dev_blocks))
        Throw(553, kLineNoMemory, "Malloc is not successful.");
}

void GmpfTableScheme::ChunkParity(std::span<const u8> page, std::span<u8, flashbbt::kParityBytes> parity, u32 offset)
{
    ComputeNFC_ECC_IMX35(page, parity, offset);
}

void GmpfTableScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    // The base call comes first because inactive sockets keep the page it loads; only the active
    // sockets' pointers are replaced further down.
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_GANG;
    // With 4096 blocks, only page 0 of blocks 4094 (mirror) and 4095 (main) goes on to the table
    // code, and only when the setting is 0.
    if (block < m_dev_blocks - 2 || page != 0 || m_variant_word != 0)
        return;
    HandOutTablePages(block, mode, data, [&](int s, flashbbt::Table table) { BuildTablePage(s, table, block); });
    PostAdded(block, page, data);
}

bool GmpfTableScheme::ImagePageReplaced(u32 block, u32 page)
{
    // The test for at least two blocks comes before the subtraction, which is unsigned and would
    // wrap to a huge number on a smaller device.
    return WritesTables() && m_dev_blocks >= 2 && block >= m_dev_blocks - 2 && block < m_dev_blocks &&
           (page == 0 || m_table.table_blocks_whole);
}

bbm::PageReplacement GmpfTableScheme::ImagePageReplacement(u32 block, u32 page)
{
    bbm::PageReplacement r;
    if (!ImagePageReplaced(block, page))
        return r;
    // The first test is virtual and may be answered by a derived class; this qualified call asks
    // this class's own rule. A page that only the derived class claims therefore gets the base
    // manager's answer, not the table's.
    if (!GmpfTableScheme::ImagePageReplaced(block, page))
        return BadBlockMgr::ImagePageReplacement(block, page); // a unit's own answer
    if (page == 0)
        r.own = bbm::PageReplacement::kEverySocket;
    else
        r.left_out = bbm::PageReplacement::kEverySocket;
    return r;
}

// Expects a buffer filled with 0xFF, as HandOutTablePages leaves it. The signature is laid first
// and its known parity used to test the parity code; only then are the bad blocks marked and the
// real parities computed.
void GmpfTableScheme::BuildTablePage(int s, flashbbt::Table table, u32 block)
{
    using namespace flashbbt;
    const std::span<u8> buf = m_bbt_page_p[static_cast<std::size_t>(s)].span();
    const auto parity_hex = [this](const char* fmt, u32 blk, const std::array<u8, kParityBytes>& p) {
        Post(fmt, static_cast<int>(blk), p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
    };

    // Chunk 0's spare data and the parity it has without bad blocks.
    std::copy(SpareData(table).begin(), SpareData(table).end(), buf.begin() + kSpareOffset);
    std::copy(BlankParity(table).begin(), BlankParity(table).end(), buf.begin() + kParityOffset);

    // Self-check of the parity code against that parity.
    std::array<u8, kParityBytes> computed{};
    const u8 kept = buf[kParityOffset];
    // The first parity byte is blanked during the calculation, so the check sees the chunk as
    // CloseTablePage will see it, with no parity in place yet. It is put back for the comparison
    // below.
    buf[kParityOffset] = 0xFF;
    ChunkParity(buf, computed, 0);
    buf[kParityOffset] = kept;
    parity_hex("ecc-SanityChk blk:%d  %X %X %X %X %X %X %X %X %X", block, computed);
    for (u32 j = 0; j < kParityBytes; ++j) {
        if (computed[j] != buf[kParityOffset + j]) {
            Post("BB-TABLE ECC Calculation Error! %X %X %X ", j, buf[kParityOffset + j], computed[j]);
            Throw(552, kLineBbtEcc, "Bbt0 Signature has wrong ECC value.");
        }
        // Each compared byte returns to 0xFF, so no old parity is left in the chunk when
        // CloseTablePage computes the final one over the marked table.
        buf[kParityOffset + j] = 0xFF;
    }

    MarkSocketBadBlocks(s, block, kTableBytes, true);
    CloseTablePage(buf, block, true);
}

// Call this last: a change to the page afterwards would leave its parity stale, and calling it
// twice would swap the bytes back on a 16-bit bus.
void GmpfTableScheme::CloseTablePage(std::span<u8> buf, u32 block, bool lines)
{
    using namespace flashbbt;
    static constexpr const char* kChunkLines[kChunks] = {
        "ecc-tbl0Check blk:%d  %X %X %X %X %X %X %X %X %X", "ecc-tbl1Check blk:%d  %X %X %X %X %X %X %X %X %X",
        "ecc-tbl2Check blk:%d  %X %X %X %X %X %X %X %X %X", "ecc-tbl3Check blk:%d  %X %X %X %X %X %X %X %X %X"};
    // Lowest debug level at which each chunk's line is posted: chunk 0 at every level, chunk 1
    // from level 2, chunks 2 and 3 from level 3.
    static constexpr u32 kChunkLevel[kChunks] = {0, 2, 3, 3};
    for (u32 c = 0; c < kChunks; ++c) {
        std::array<u8, kParityBytes> p{};
        ChunkParity(buf, p, c * kChunkBytes);
        std::copy(p.begin(), p.end(), buf.begin() + c * kChunkBytes + kParityOffset);
        if (lines && m_debug_level >= kChunkLevel[c])
            Post(kChunkLines[c], static_cast<int>(block), p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
    }

    // The swap follows all four parities because they are computed over the bytes in the
    // controller's order, not in bus order.
    if (m_dev_word_size == 2 && m_prog_api_p->HostOptionGet(kHostOptionByteOrder) == 0)
        SwapEndianBuff(buf.data(), static_cast<u32>(buf.size()));
}

void GmpfTableScheme::SelectTableBlock(bool enable)
{
    const u32 last = m_dev_blocks - 1;
    m_prog_api_p->SectorSelectSet(kEraseList, last, enable);
    m_prog_api_p->SectorSelectSet(kProgramList, last, enable);
    m_prog_api_p->SectorSelectCommit();
}

void GmpfTableScheme::MapTablePartitionAboveStart(int s, u32 k, bool short_of_blocks)
{
    // End is inclusive, so Start 100 and End 100 is a single block, which cannot hold both main
    // table and mirror and fails too. The signed comparison makes an End of 0xFFFFFFFF count as
    // -1.
    if (static_cast<s32>(m_part_end[k]) <= static_cast<s32>(m_part_start[k])) {
        FailTablePartition(s, k);
        return;
    }
    GmpfPartitionScheme::MapTablePartition(s, k, short_of_blocks);
    const u32 main = m_dev_blocks - 1, to = Map(s)[main];
    if (to != main)
        Post("Mapped socket: %d  BB/PP-table blocks to: %d ", Dut(s), static_cast<int>(to));
}

void GmpfTableScheme::MapReservedBlocks(int s)
{
    // The bad-block check runs only if the table check did not fail the socket, so a socket gets
    // at most one of the two reports.
    if (m_table.image_on_table_fails && TablePartitionInUse() && !FailImageOnTable(s))
        FailImageOnBadBlock(s);
}

bool GmpfTableScheme::FailImageOnTable(int s)
{
    HostBuffer<u32>& map = m_block_map_p[static_cast<std::size_t>(s)];
    const u32 n = m_dev_blocks;
    if (n < 2 || map.size() < n)
        return false;
    // A blank image block on a table block gives way: it gets no device block in this socket,
    // and nothing of the image is lost. One that holds data would be programmed over the table.
    const std::array<u32, 2> tables{map[n - 1], map[n - 2]};
    // The conditions run from cheap to costly, so image data is examined only for a block that is
    // selected for programming and lands on a table block. The test against n also skips entries
    // that have no device block.
    for (u32 l = 0; l < n - 2; ++l)
        if (map[l] < n && (map[l] == tables[0] || map[l] == tables[1]) &&
            m_prog_api_p->SectorSelectGet(kProgramList, l) != 0 &&
            !bbm::ImageBlockHoldsData(*m_prog_api_p, l, m_pages_per_blk, m_page_sz_bytes))
            map[l] = kNoDeviceBlock;
    // The report is made for the first programmed image block left on a table block, if any.
    bool failed = false;
    // The second callback answers the helper and also keeps that answer in failed, which is how
    // this method learns the outcome.
    bbm::FailFirstImageOnTable(
        *m_prog_api_p, s, n - 2, tables, static_cast<u32>(Dut(s)), [&map](u32 l) { return map[l]; },
        [this, &failed](u32 l) {
            failed = m_prog_api_p->SectorSelectGet(kProgramList, l) != 0;
            return failed;
        });
    return failed;
}

// The table partition's data blocks below the two table blocks map to themselves in every
// socket: one that a socket lists as bad would receive its image block where that block holds
// data (a blank one is left out of the bad block). Nothing is written at power-up, so the socket
// fails before its device is erased; a socket that failed already (its partition short of good
// blocks) or holds no device is left alone.
void GmpfTableScheme::FailImageOnBadBlock(int s)
{
    if (!(ActiveSockets() & (1 << s)) || m_prog_api_p->SocketStateGet(static_cast<u16>(Dut(s))) != SKT_STATE_ACTIVE)
        return;
    // The table partition is the last one, so at least one partition must exist here or the index
    // would wrap.
    const u32 k = static_cast<u32>(m_num_parts) - 1;
    const HostBuffer<u32>& map = Map(s);
    const std::span<const bbm::BadBlkTable> list = BadBlockList(s);
    for (u32 l = m_part_start[k]; l <= m_part_end[k] && l < map.size(); ++l) {
        if (!bbm::listed(list, map[l]) || m_prog_api_p->SectorSelectGet(kProgramList, l) == 0 ||
            !bbm::ImageBlockHoldsData(*m_prog_api_p, l, m_pages_per_blk, m_page_sz_bytes))
            continue;
        Post("Image block %d lands on bad block %d in partition %d on SKT %d \n", static_cast<int>(l),
             static_cast<int>(map[l]), static_cast<int>(k), Dut(s));
        // Only the first hit is reported, and the loop ends with it. The address is the device
        // block number shifted left by 12 bits: block 0x10 gives 0x10000.
        m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), map[l] << 12, 1);
        return;
    }
}

// Reads data[0] after the tables are in place, so on a swapped page the two bytes show in bus
// order, 513's before 512's.
void GmpfTableScheme::PostAdded(u32 block, u32 page, u8* data[4])
{
    Post("Added BB-TABLE in image.bin %d %d %x %x", static_cast<int>(block), static_cast<int>(page), data[0][512],
         data[0][513]);
}

int GmpfTableScheme::ActiveSockets() { return theLM_Phapi.ActiveDUTMaskGet(); }

void GmpfTableScheme::PostPageDataGet(u32 block, u32 page)
{
    Post("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", static_cast<int>(block), static_cast<int>(page),
         static_cast<int>(m_page_sz_bytes), m_variant_word);
}

void GmpfTableScheme::ClearTablePages()
{
    for (HostBuffer<u8>& buf : m_bbt_page_p)
        buf.fill(0xFF);
}

void GmpfTableScheme::MarkSocketBadBlocks(int s, u32 block, u32 table_bytes, bool lines)
{
    const std::span<u8> buf = TablePage(s);
    MarkSocketBadBlocks(s, table_bytes, [&](u32 b, u32 at) {
        if (lines && m_debug_level >= 2)
            Post("Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x", static_cast<unsigned>(Dut(s)),
                 m_dev_blocks - block, static_cast<int>(b), at, buf[at], b % 4);
    });
}

u32 GmpfTableScheme::GetPreProgBlock(u32, u32* physical)
{
    const u32 last = m_dev_blocks - 1;
    BlockNumTranslate(last, physical);
    Post(m_table.preprog_line, static_cast<int>(last));
    return last;
}

// Must run before a new read-back: the analysis only adds bits to the block info, so marks from an
// earlier device would otherwise remain.
int GmpfTableScheme::BB_InitialHandleBBMark()
{
    m_bbt_found_index = -1;
    m_bbt_block_info_p.fill(0);
    m_bbt_found_blk.fill(0);
    return 1;
}

int GmpfTableScheme::BB_TableQueryPage(int index, int& block, int& page)
{
    return TableQueryPage(m_dev_blocks, index, block, page);
}

void GmpfTableScheme::AnalyzeStart(int index)
{
    const u32 from = m_dev_blocks - 4 + static_cast<u32>(index);
    if (m_debug_level != 0 && index == 0)
        Post(m_table.search_line, index, from, m_page_size);
    if (m_debug_level > 2 && index < 10)
        Post(m_table.search_line, index, from, m_page_size);
}

void GmpfTableScheme::AnalyzeHello(int s, u32 from, int index, int active, std::span<const u8> page)
{
    if (m_debug_level >= 2)
        Post(m_table.hello_line, s, from, index, m_page_size, static_cast<unsigned>(active), static_cast<unsigned>(s),
             page[512], page[513]);
}

bool GmpfTableScheme::HoldsTable(int, std::span<const u8> page) const { return flashbbt::IsMainTable(page); }

void GmpfTableScheme::AnalyzeFound(int s, u32 from, int index)
{
    Post("BB-Signature found in device: %d  block: %d  index: %d", Dut(s), static_cast<int>(from), index);
}

// The debug level decides more than the log here: level 0 leaves the block's selection untouched.
// The offset shown is 16 per chunk, so a table byte in chunk 2 gives 32, printed as 20.
void GmpfTableScheme::OwnBlockBad(int s, u32 block, int index, u32 t)
{
    // The table's own block: its old table stays (level 1) or is written anew.
    if (m_debug_level == 0)
        return;
    const unsigned ofst = 16 * (t / flashbbt::kChunkMainBytes);
    const bool enable = m_debug_level >= 2;
    Post(enable ? "BBmark found: s:%d b:%d i:%d ofst:%x, Enabling Erase & Program for BBTABLE block."
                : "BBmark found: s:%d b:%d i:%d ofst:%x, Disabling Erase & Program for BBTABLE block.",
         Dut(s), static_cast<int>(block), index, ofst);
    SelectTableBlock(enable);
}

int GmpfTableScheme::BB_TableAnalyzeResult(int index, be16** words)
{
    // Runs before the range check, so a search line can appear even for an index that is then
    // refused.
    AnalyzeStart(index);
    if (index >= 4 || index < 0)
        return 0;
    // Index 0 to 3 walks upwards through the last four blocks: with 4096 blocks, index 0 is block
    // 4092 and index 3 is block 4095.
    const u32 from = m_dev_blocks - 4 + static_cast<u32>(index);
    const int active = theLM_Phapi.ActiveDUTMaskGet();
    for (int s = 0; s < 4; ++s) {
        if (!(active & (1 << s)))
            continue;
        const auto socket = static_cast<std::size_t>(s);
        u8* page = m_bbt_page_p[socket].get();
        Flexmemcpy(page, words[s], m_page_size + m_spare_words, 0);
        // This step must come before HoldsTable and the table walk, which both work on the bytes
        // it leaves in the buffer.
        BBMgr_SwapEndian(page, 0, nullptr, 0);
        const std::span<const u8> bytes = m_bbt_page_p[socket].span();
        AnalyzeHello(s, from, index, active, bytes);
        if (!HoldsTable(s, bytes))
            continue;
        AnalyzeFound(s, from, index);
        flashbbt::ForEachBadBlock(bytes, m_mainarea_sz_bytes, m_dev_blocks, m_table.layout, [&](u32 b, u32 t) {
            // Bit s stands for socket s, so one byte per block serves all four: a block bad in
            // sockets 0 and 2 ends up as 5. The block the table was read from is not recorded as
            // bad but goes to OwnBlockBad.
            if (b != from)
                m_bbt_block_info_p[b] |= static_cast<u8>(1u << s);
            else
                OwnBlockBad(s, b, index, t);
        });
        // If several pages of a socket hold a table, the last one read sets the found block, while
        // the bad blocks of all of them stay combined.
        m_bbt_found_blk[socket] = from;
        m_bbt_found_index = index;
    }
    return AnalyzeAnswer(active);
}

void GmpfTableScheme::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                  std::vector<std::vector<u8>>& laid)
{
    if (page != 0 || !WritesTables() || block >= m_dev_blocks || !TableBlockCandidate(block) ||
        device.size() != m_page_sz_bytes)
        return;
    // The entries are taken from the device once and laid into each table page, so main table and
    // mirror get the same ones. An empty result still lays the pages, just without entries.
    const std::vector<TableByte> entries = TableBytesFromDevice(device, TableBytesInPage(), TablePageSwapped());
    const auto write = [&entries](std::span<u8> buf) {
        for (const TableByte& e : entries)
            buf[e.offset] = e.value;
    };
    for (const flashbbt::Table table : LaidTables()) {
        std::vector<u8> own = TablePageUnder(table);
        if (own.size() != m_page_sz_bytes)
            return;
        LayTablePage(own, table, write);
        laid.push_back(std::move(own));
    }
}

std::vector<u8> GmpfTableScheme::TablePageUnder(flashbbt::Table) { return std::vector<u8>(m_page_sz_bytes, u8{0xFF}); }

// The order matters: signature and entries must both be in place before CloseTablePage computes
// parity over them.
void GmpfTableScheme::LayTablePage(std::span<u8> buf, flashbbt::Table table, const TableEntries& entries)
{
    const auto& spare = flashbbt::SpareData(table);
    std::copy(spare.begin(), spare.end(), buf.begin() + flashbbt::kSpareOffset);
    entries(buf);
    CloseTablePage(buf, 0, false);
}

// Must agree with the swap condition in CloseTablePage; otherwise entries would be taken from the
// wrong byte of each pair.
bool GmpfTableScheme::TablePageSwapped() const
{
    return m_dev_word_size == 2 && m_prog_api_p->HostOptionGet(kHostOptionByteOrder) == 0;
}

bool GmpfTableScheme::TableBlockCandidate(u32 block) const
{
    constexpr u32 kSearched = 4;
    // The two tables plus the allowed bad blocks set the reach, but never less than the four
    // searched. With 4096 blocks and a maximum of 80 bad ones, blocks from 4014 up qualify. The
    // 64-bit sum cannot wrap for a large block number.
    return u64{block} + std::max(kSearched, 2 + m_blk_bad_max) >= m_dev_blocks;
}

std::vector<GmpfTableScheme::TableByte> GmpfTableScheme::TableBytesFromDevice(bbm::DeviceFields& device,
                                                                            u32 table_bytes, bool swapped) const
{
    // The entries of the device's blocks, two bits each; the bytes past them stay as laid.
    const u32 count = std::min(table_bytes, m_dev_blocks / 4 + (m_dev_blocks % 4 != 0));
    std::vector<TableByte> bytes;
    u32 t = 0;
    while (t < count) {
        // A run of table bytes on consecutive page bytes.
        const u32 first = flashbbt::TableByteOffset(t, m_table.layout);
        u32 n = 1;
        while (t + n < count && flashbbt::TableByteOffset(t + n, m_table.layout) == first + n)
            ++n;
        // Swapped, the run's bytes lie pairwise exchanged within its whole words.
        const u32 from = swapped ? first & ~1u : first;
        const u32 to = swapped ? (first + n + 1) & ~1u : first + n;
        const std::span<const u8> field = device.Take(from, to - from);
        if (field.size() != to - from)
            return {};
        for (u32 o = first; o < first + n; ++o)
            bytes.push_back({o, field[(swapped ? o ^ 1u : o) - from]});
        t += n;
    }
    return bytes;
}

// Returns false and leaves info untouched when no socket had a table. Otherwise info must have
// room for one byte per device block.
bool GmpfTableScheme::BB_GetBadBlockInfo(u8* info)
{
    if (!info || m_bbt_found_index == -1)
        return false;
    // A socket without a table among sockets with one fails as a fresh device; the line says
    // that no table was found there.
    const int active = theLM_Phapi.ActiveDUTMaskGet();
    // A found block of 0 means no table, which works because the searched blocks are the device's
    // last four.
    for (int s = 0; s < 4; ++s)
        if ((active & (1 << s)) && m_bbt_found_blk[static_cast<std::size_t>(s)] == 0)
            m_prog_api_p->EventLogPost(
                strprintf("No bad block table was read back on Skt%d\n", socket_number(s)).c_str());
    bbm::FailFreshSockets(*m_prog_api_p, active, m_bbt_found_blk);
    std::memcpy(info, m_bbt_block_info_p.get(), m_dev_blocks);
    return true;
}

void GmpfTableScheme::Flexmemcpy(u8* dst, const be16* src, u32 n, u8 width)
{
    if (width != 0 && width != 8 && width != 16)
        Throw(553, kLineFlexmemcpy, "Flexmemcpy Error\n");
    BBTable_Flexmemcpy(dst, src, n, width);
}

void GmpfTableScheme::SwapEndianBuff(u8* buf, u32 count)
{
    // An odd last byte stays where it is: a count of 5 exchanges bytes 0 with 1 and 2 with 3.
    // Counts of 0 and 1 do nothing.
    for (u32 i = 0; i + 1 < count; i += 2)
        std::swap(buf[i], buf[i + 1]);
}

} // namespace gmpf
