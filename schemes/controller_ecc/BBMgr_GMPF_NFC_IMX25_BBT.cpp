/*
 * Places a two-bit-per-block bad-block table at the top of each socket's device and generates its
 * pages. Once the bad blocks are read, the four top logical blocks are mapped below any bad ones,
 * and a socket whose table would land out of reach is failed. Page requests for the two highest
 * logical blocks are then answered from per-socket buffers, filled in a fixed order: head,
 * entries, byte swap, parity. The maps and buffers are shared by these steps, so the mapping has
 * to precede the programming.
 */
#include "schemes/controller_ecc/BBMgr_GMPF_NFC_IMX25_BBT.h"

#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "bbm/two_bit_table.h"
#include "ecc/NfcReedSolomon.h"
#include "platform/debug.h"

namespace {
constexpr u16 kLineBbtEcc = 640;
constexpr u32 kTableArea = 4;                              // logical blocks at the device's top
constexpr u32 kTableBytes = 2 * flashbbt::kChunkMainBytes; // 1024: 4096 blocks
constexpr u32 kChunkBytes = flashbbt::kChunkBytes;
constexpr u32 kParityAt = flashbbt::kParityOffset;
constexpr u32 kMarkerEntry512 = 5;                          // the mark of a 512-byte 8-bit page
} // namespace

BB_SCHEME_UNIT(BBMgr_GMPF_NFC_IMX25_BBT, "Generic MPF NFC IMX25 BBT", gmpf::kGmpfNfcImx25Bbt.file, 252)

void BBMgr_GMPF_NFC_IMX25_BBT::CheckGeometry()
{
    // Table bytes 0 .. 1023 in chunks 0 and 1: the entries of blocks 2048 and up lie in chunk 1.
    if (m_dev_blocks > 4 * kTableBytes)
        Throw(553, gmpf::kLineFormat, "BBTable format is wrong.");
    // One table byte holds four entries, so a chunk covers 2048 blocks: a 2048-block device needs
    // one whole chunk in the page, a 4096-block device two.
    if (m_page_sz_bytes < (m_dev_blocks > 4 * flashbbt::kChunkMainBytes ? 2 : 1) * kChunkBytes)
        Throw(553, gmpf::kLinePageSize, "Page Size is not supported");
}

void BBMgr_GMPF_NFC_IMX25_BBT::BuildDescriptor()
{
    // The descriptor is built once; later calls keep the one already there.
    if (m_special_bb_mark_p)
        return;
    const skip::MarkRun end[] = {{gmpf::kDescriptorEntries - 1, 1, skip::kMarkEnd}};
    if (!skip::BuildMarkDescriptor(m_special_bb_mark_p, gmpf::kDescriptorEntries, end))
        return; // the host has no memory: the scan keeps its own mark reading
    const u32 marker = m_page_size == 512 && m_dev_word_size == 1 ? kMarkerEntry512 : 0;
    u32 offset = marker;
    m_prog_api_p->SFValueGet("Bad Block Marker Offset", &offset);
    if (m_dev_word_size != 1 && m_dev_word_size != 2) {
        // Dropped before the error is raised, or the test at the top would take this unfinished
        // descriptor for a complete one on the next call.
        m_special_bb_mark_p.reset();
        Throw(553, 411, "device data width specified niether 16 nor 8!?");
    }
    // The offset is in bytes: on a 16-bit bus its word is offset / 2.
    const u32 entry = m_dev_word_size == 1 ? offset : offset / 2;
    CheckMarkerEntry(offset, m_dev_word_size);
    const u16 code = m_dev_word_size == 1 ? skip::kMarkLowByteAnd : skip::kMarkWordAnd;
    // Both the default entry and the configured one are marked. On an 8-bit bus with 512-byte
    // pages an offset of 6 marks entries 5 and 6; an unchanged offset puts both runs on the same
    // entry.
    const skip::MarkRun marks[] = {{marker, 1, code}, {entry, 1, code}};
    skip::PlaceMarkRuns(m_special_bb_mark_p, marks);
}

std::vector<u32> BBMgr_GMPF_NFC_IMX25_BBT::PartitionDataBlocks(u32 k, bool table) const
{
    if (!table)
        return GmpfTableScheme::PartitionDataBlocks(k, false);
    // The table area: the partition's four top blocks, whatever its Length.
    return gmpf::DataBlocks(m_part_start[k], m_part_end[k], kTableArea, true, m_dev_blocks);
}

u32 BBMgr_GMPF_NFC_IMX25_BBT::TablePartitionBlocks() const { return kTableArea; }

bool BBMgr_GMPF_NFC_IMX25_BBT::BadBlocksReadNotify()
{
    // A true result means the base class has already asked to stop, so no maps are built for this
    // run.
    if (BBMgr_Qualcomm::BadBlocksReadNotify())
        return true;
    MapBlocks();
    return false;
}

// l counts logical blocks and p device blocks; both step down together, and p takes an extra step
// for each bad block met. The list is read from its end, so it must be in ascending order. With
// 4096 blocks and 4094 bad, 4095 stays, 4094 goes to 4093, 4093 to 4092 and 4092 to 4091.
void BBMgr_GMPF_NFC_IMX25_BBT::MapTablePartition(int s, u32 k, bool)
{
    // Logical blocks m_dev_blocks - 1 down to m_dev_blocks - 4 from the top down, each on the
    // next block below the socket's bad blocks at the top; at most four blocks down.
    HostBuffer<u32>& map = m_block_map_p[static_cast<std::size_t>(s)];
    const std::span<const bbm::BadBlkTable> list = BadBlockList(s);
    const u32 start = m_part_start[k];
    u32 l = m_dev_blocks - 1, p = l;
    std::size_t left = list.size();
    if (l < start || m_dev_blocks < kTableArea) {
        FailTableArea(s, k);
        return;
    }
    u32 mapped = 0;
    bool failed = false;
    while (mapped < kTableArea && l >= start) {
        while (left > 0 && list[left - 1].dwBadBlock == p && p > 0) {
            --p;
            --left;
        }
        map[l] = p;
        if (l != p)
            dbgprintf("Mapped socket: %d  BB/PP-table %d blocks to: %d \n", Dut(s), static_cast<int>(l),
                      static_cast<int>(p));
        // The difference is the number of bad blocks passed so far: four are still accepted here,
        // a fifth fails the socket. The walk continues, so the remaining entries are filled as
        // well.
        if (l - p > kTableArea) {
            FailTableArea(s, k);
            failed = true;
        }
        ++mapped;
        // Both counters are unsigned, and a step below 0 would wrap to a huge index.
        if (l == 0 || p == 0)
            break;
        --l;
        --p;
    }
    // Reached with fewer than four when the partition starts too near the top or the walk runs
    // into block 0.
    if (mapped < kTableArea) {
        FailTableArea(s, k);
        failed = true;
    }
    // The table is read back from page 0 of the device's four last blocks alone: a main table
    // moved below them (all four bad) is one no later job finds.
    const u32 last = m_dev_blocks - 1;
    // Four bad blocks pass the distance test above, so this case needs its own: with 4096 blocks
    // and 4092 to 4095 bad, block 4095 maps to 4091, below the first block searched. Sockets
    // already failed are left out to avoid a second report.
    if (!failed && map[last] < m_dev_blocks - kTableArea)
        FailNoRoomForTable(s);
}

void BBMgr_GMPF_NFC_IMX25_BBT::FailNoRoomForTable(int s)
{
    bbm::FailTableOutOfReach(*m_prog_api_p, s, static_cast<u32>(Dut(s)), m_dev_blocks - kTableArea, m_dev_blocks - 1);
}

// Looks for a selected image block that shares its device block with a moved table block, so the
// socket's map must be complete before this runs. If table block 4092 has moved to 4091 and image
// block 4091 is selected and still maps to itself, the two collide. The first collision fails the
// socket and ends the search.
void BBMgr_GMPF_NFC_IMX25_BBT::MapReservedBlocks(int s)
{
    const auto dut = static_cast<u32>(Dut(s));
    if (m_dev_blocks < kTableArea || m_prog_api_p->SocketStateGet(static_cast<u16>(dut)) != SKT_STATE_ACTIVE)
        return;
    const HostBuffer<u32>& map = Map(s);
    const u32 area = m_dev_blocks - kTableArea;
    for (u32 l = 0; l < area && l < map.size(); ++l) {
        if (m_prog_api_p->SectorSelectGet(gmpf::kProgramList, l) == 0)
            continue;
        for (u32 t = area; t < m_dev_blocks && t < map.size(); ++t)
            if (map[t] != t && map[t] == map[l]) {
                bbm::FailImageOnTableBlock(*m_prog_api_p, s, l, map[l], dut);
                return;
            }
    }
}

// Whatever block is asked for, the answer is the top logical block, with each socket's device
// block for it in physical.
u32 BBMgr_GMPF_NFC_IMX25_BBT::GetPreProgBlock(u32, u32* physical)
{
    const u32 last = m_dev_blocks - 1;
    BlockNumTranslate(last, physical);
    dbgprintf(m_table.preprog_line, static_cast<int>(last));
    return last;
}

void BBMgr_GMPF_NFC_IMX25_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_GANG;
    // Four blocks are kept for the table but two receive it: with 4096 blocks, 4094 and 4095.
    // Blocks 4092 and 4093 keep what the base class supplied.
    if (block < m_dev_blocks - 2)
        return;
    // The buffers are reused between calls, so without this a table from an earlier request would
    // go out as a blank page or to an inactive socket.
    ClearTablePages();
    if (page != 0) {
        data[0] = TablePage(0).data(); // every socket gets the all-0xFF page
        return;
    }
    dbgprintf("PageDataGet Blk:%d P:%d S:%d\n", static_cast<int>(block), static_cast<int>(page),
              static_cast<int>(m_page_sz_bytes));
    HandOutTablePages(block, mode, data, [&](int s, flashbbt::Table table) { BuildPage(s, table, block); });
    for (int s = 0; s < 4; ++s)
        data[s] = TablePage(s).data(); // an inactive socket gets its all-0xFF page
    dbgprintf("Added BB-TABLE in image.bin %d %d %x %x\n", static_cast<int>(block), static_cast<int>(page),
              TablePage(0)[512], TablePage(0)[513]);
}

// Fills the spare bytes and parity of chunk 0 only. The preset parity is what BuildPage checks its
// own computation against, before SealPage overwrites it.
void BBMgr_GMPF_NFC_IMX25_BBT::LayPageHead(std::span<u8> buf, flashbbt::Table table)
{
    const auto& spare = flashbbt::SpareData(table);
    const auto& preset = flashbbt::BlankParity(table);
    std::copy(spare.begin(), spare.end(), buf.begin() + flashbbt::kSpareOffset);
    std::copy(preset.begin(), preset.end(), buf.begin() + kParityAt);
}

void BBMgr_GMPF_NFC_IMX25_BBT::SealPage(std::span<u8> buf)
{
    // The swap precedes the parity so that the code covers the bytes in their final order; the
    // parity bytes themselves are stored after it and are not swapped.
    if (m_dev_word_size == 2)
        SwapEndianBuff(buf.data(), m_page_sz_bytes);
    // Blocks divided by 4 gives the table's length in bytes: 2048 blocks fill 512 bytes and one
    // chunk, 4096 fill 1024 bytes and two.
    const u32 chunks = m_dev_blocks / 4 > flashbbt::kChunkMainBytes ? 2 : 1;
    for (u32 c = 0; c < chunks; ++c) {
        std::array<u8, flashbbt::kParityBytes> parity{};
        ComputeNFC_ECC_IMX25(buf, parity, c * kChunkBytes);
        std::copy(parity.begin(), parity.end(), buf.begin() + c * kChunkBytes + kParityAt);
    }
}

void BBMgr_GMPF_NFC_IMX25_BBT::BuildPage(int s, flashbbt::Table table, u32 block)
{
    // The entries step runs after the head is laid and before the page is sealed, so it sees
    // unswapped bytes. The buffer must already be cleared, as PageDataGet does.
    LayTablePage(TablePage(s), table, [&](std::span<u8> buf) {
        // Self-check of the parity code against the parity of the table without bad blocks.
        std::array<u8, flashbbt::kParityBytes> computed{};
        const u8 kept = buf[kParityAt];
        // The parity is computed with its first byte at 0xFF; unless the kept byte is put back,
        // the comparison below would test 0xFF instead of the preset.
        buf[kParityAt] = 0xFF;
        ComputeNFC_ECC_IMX25(buf, computed, 0);
        buf[kParityAt] = kept;
        for (u32 j = 0; j < computed.size(); ++j)
            if (computed[j] != buf[kParityAt + j]) {
                Post("BB-TABLE ECC Calculation Error! %X %X %X ", j, buf[kParityAt + j], computed[j]);
                Throw(552, kLineBbtEcc, "Bbt0 Signature has wrong ECC value.");
            }

        // Entries may go in only after the self-check, because the preset parity matches a table
        // that lists no bad block.
        MarkSocketBadBlocks(s, kTableBytes, [&](u32 b, u32 at) {
            dbgprintf("skt: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x\n", static_cast<unsigned>(Dut(s)),
                      m_dev_blocks - block, static_cast<int>(b), at, buf[at], b % 4);
        });
    });
}

// The entries callback relies on the head being in place, and sealing comes last because it has to
// cover the entries. Changing the buffer afterwards would leave its parity out of date.
void BBMgr_GMPF_NFC_IMX25_BBT::LayTablePage(std::span<u8> buf, flashbbt::Table table, const TableEntries& entries)
{
    LayPageHead(buf, table);
    entries(buf);
    SealPage(buf);
}

u32 BBMgr_GMPF_NFC_IMX25_BBT::TableBytesInPage() const { return kTableBytes; }

bool BBMgr_GMPF_NFC_IMX25_BBT::TableBlockCandidate(u32 block) const
{
    // Accepts the six top blocks, 4090 to 4095 of 4096. Adding in 64 bits avoids a wrap for large
    // block numbers and an underflow on devices of fewer than six blocks.
    return u64{block} + kTableArea + 2 >= m_dev_blocks;
}

void BBMgr_GMPF_NFC_IMX25_BBT::AnalyzeHello(int s, u32 from, int index, int active, std::span<const u8> page)
{
    dbgprintf("GMPF_NFC_BBT_ECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x\n", s, from, index,
              m_page_size, static_cast<unsigned>(active), static_cast<unsigned>(s), page[512], page[513]);
}

void BBMgr_GMPF_NFC_IMX25_BBT::AnalyzeFound(int s, u32 from, int index)
{
    dbgprintf("BB-Signature found in device: %d  block: %d  index: %d\n", Dut(s), static_cast<int>(from), index);
}

void BBMgr_GMPF_NFC_IMX25_BBT::OwnBlockBad(int s, u32 block, int index, u32)
{
    // The block the table was read from is written anew.
    m_prog_api_p->SectorSelectSet(gmpf::kEraseList, block, true);
    // The block needs both selections: NAND programming can only turn 1 bits into 0, so the old
    // table has to be erased before a new one is written.
    m_prog_api_p->SectorSelectSet(gmpf::kProgramList, block, true);
    m_prog_api_p->SectorSelectCommit();
    dbgprintf("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.\n", Dut(s),
              static_cast<int>(block), index);
}
