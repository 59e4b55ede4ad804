#include "schemes/patched_boot/BBMgr_Skip_iMX51_2Kpage.h"

#include <algorithm>
#include <string>

#include "bbm/SchemeUnit.h"
#include "bbm/image_data.h"
#include "bbm/two_bit_table.h"
#include "core/LM_Phapi.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/partition/slot_partition.h"
#include "schemes/patched_boot/imx51_bbt_page.h"
#include "schemes/patched_boot/qnr_header.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_iMX51_2Kpage";
constexpr u16 kLinePartNumber = 118;
constexpr u16 kLineNoPartition = 119;
constexpr u16 kLinePartRange = 121;
constexpr u16 kLinePartKey = 127;
constexpr u16 kLinePartEnd = 140;
constexpr u16 kLinePageSize = 146;
constexpr u16 kLineTableFormat = 150;
constexpr u16 kLineNoMemory = 158;
constexpr u16 kLinePartData = 143;
constexpr u16 kLinePartSize = 144;
constexpr u16 kLinePartOverlap = 145;

constexpr const char* m_part_number_key = "SMP Partition Number";
constexpr const char* m_part_start_key[BBMgr_Skip_iMX51_2Kpage::kMaxParts] = {
    "SMP Partition 1 Start",  "SMP Partition 2 Start",  "SMP Partition 3 Start",  "SMP Partition 4 Start",
    "SMP Partition 5 Start",  "SMP Partition 6 Start",  "SMP Partition 7 Start",  "SMP Partition 8 Start",
    "SMP Partition 9 Start",  "SMP Partition 10 Start", "SMP Partition 11 Start", "SMP Partition 12 Start",
    "SMP Partition 13 Start", "SMP Partition 14 Start", "SMP Partition 15 Start", "SMP Partition 16 Start"};
constexpr const char* m_part_end_key[BBMgr_Skip_iMX51_2Kpage::kMaxParts] = {
    "SMP Partition 1 End",  "SMP Partition 2 End",  "SMP Partition 3 End",  "SMP Partition 4 End",
    "SMP Partition 5 End",  "SMP Partition 6 End",  "SMP Partition 7 End",  "SMP Partition 8 End",
    "SMP Partition 9 End",  "SMP Partition 10 End", "SMP Partition 11 End", "SMP Partition 12 End",
    "SMP Partition 13 End", "SMP Partition 14 End", "SMP Partition 15 End", "SMP Partition 16 End"};
constexpr const char* m_part_length_key[BBMgr_Skip_iMX51_2Kpage::kMaxParts] = {
    "SMP Partition 1 Length",  "SMP Partition 2 Length",  "SMP Partition 3 Length",  "SMP Partition 4 Length",
    "SMP Partition 5 Length",  "SMP Partition 6 Length",  "SMP Partition 7 Length",  "SMP Partition 8 Length",
    "SMP Partition 9 Length",  "SMP Partition 10 Length", "SMP Partition 11 Length", "SMP Partition 12 Length",
    "SMP Partition 13 Length", "SMP Partition 14 Length", "SMP Partition 15 Length", "SMP Partition 16 Length"};

constexpr u32 kTableBlocks = 2; // the main table block on top, its mirror below it
} // namespace

BB_SCHEME_UNIT(BBMgr_Skip_iMX51_2Kpage, "Skip_iMX51_2Kpage", kFile, 197)

BBMgr_Skip_iMX51_2Kpage::BBMgr_Skip_iMX51_2Kpage(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                                 u32 page_size, u32 spare_words, FlashProgAPI* prog_api_p,
                                                 u8 dev_width_bits, u32 die_avail_start, u32 die_user_start,
                                                 u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                                                 u32 bb_mark_offset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_words, prog_api_p,
                 dev_width_bits, die_avail_start, die_user_start, die_avail_end, die_user_end, whole_avail_size,
                 bb_mark_offset),
      m_page_main_bytes(m_dev_word_size * m_page_size), m_page_spare_bytes(m_dev_word_size * m_spare_words),
      m_page_bytes(m_page_main_bytes + m_page_spare_bytes), m_block_bytes(m_pages_per_blk * m_page_bytes),
      m_block_map_p{HostBuffer<u32>(prog_api_p), HostBuffer<u32>(prog_api_p), HostBuffer<u32>(prog_api_p),
                    HostBuffer<u32>(prog_api_p)},
      m_bbt_buf_p(prog_api_p)
{
    m_bb_mark_offset = 0;
    u32 offset = 0;
    if (m_prog_api_p->SFValueGet("Bad Block Marker Offset", &offset))
        m_bb_mark_offset = offset;
}

void BBMgr_Skip_iMX51_2Kpage::Initialize()
{
    BadBlockMgr::Initialize();
    ReadPartitions();
    if (m_page_main_bytes != 2048) {
        dbgputs("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n");
        ThrowError(40, kLinePageSize, kFile, nullptr);
    }
    // The table's 512 bytes describe 2048 blocks: a larger device's blocks have no place in it.
    if (m_dev_blocks > kMaxTableBlocks)
        ThrowError(553, kLineTableFormat, kFile, "BBTable format is wrong.");
    CheckPartitionData();
    for (HostBuffer<u32>& map : m_block_map_p)
        if (!map && !map.allocate(m_dev_blocks, 0xFFFFFFFF))
            ThrowError(553, kLineNoMemory, kFile, "Malloc is not successful.");
    SelectBlocks();
    // Each socket's two table pages are whole device pages: the device takes m_page_sz_bytes.
    if (!m_bbt_buf_p && !m_bbt_buf_p.allocate(4 * kTableBlocks * m_page_sz_bytes, 0xFF))
        ThrowError(553, kLineNoMemory, kFile, "Malloc is not successful.");
    for (int s = 0; s < 4; ++s) {
        patched_boot::write_imx51_bbt_page(TablePage(s, false), {}, patched_boot::kImx51MirrorSignature);
        patched_boot::write_imx51_bbt_page(TablePage(s, true), {}, patched_boot::kImx51MainSignature);
    }
}

void BBMgr_Skip_iMX51_2Kpage::ReadPartitions()
{
    SFValueGetPrivate(m_part_number_key, &m_num_parts, kLinePartNumber, kFile);
    // The key tables hold 16 partitions.
    if (m_num_parts > kMaxParts)
        ThrowError(553, kLinePartRange, kFile, "the value of 'SMP Partition Number' is over range!");
    // No partition leaves every block but the two table blocks out of the program list: an erase
    // runs so, while a job that programs or verifies would pass with none of the image written.
    if (m_num_parts == 0 && bbm::JobUsesImage(*m_prog_api_p))
        ThrowError(553, kLineNoPartition, kFile,
                   "\"SMP Partition Number\" is 0: the job has no partition to lay the image in.");
    // A block's bytes in the image: main areas only.
    const u32 block = m_pages_per_blk * m_page_main_bytes;
    for (u32 i = 0; i < m_num_parts; ++i) {
        u32 start = 0, end = 0, length = 0;
        SFValueGetPrivate(m_part_start_key[i], &start, kLinePartKey, kFile);
        SFValueGetPrivate(m_part_end_key[i], &end, kLinePartKey, kFile);
        SFValueGetPrivate(m_part_length_key[i], &length, kLinePartKey, kFile);
        m_part_start[i] = start / block;
        m_part_end[i] = (end + 1) / block - 1; // End 0xFFFFFFFF: 0xFFFFFFFF
        m_part_length[i] = length / block + (length % block != 0 ? 1 : 0);
        if (m_part_end[i] != 0xFFFFFFFF && m_part_end[i] >= m_dev_blocks) {
            partition::PostEndPastDevice(*m_prog_api_p, i + 1,
                                         std::to_string(end) + " (block " + std::to_string(m_part_end[i]) + ")");
            ThrowError(553, kLinePartEnd, kFile, "Partition End Address exceeds device size.");
        }
    }
}

// The skip maps the logical blocks below m_dev_blocks - "BB: max allowed" and the two table
// blocks: a partition's data block above them has no device block in any socket, and the
// program would stop at it after the blocks before it were written. Refused at the start.
// Data longer than its partition (or a partition that ends before it starts) would lie past
// the partition's last block on every device: refused too.
void BBMgr_Skip_iMX51_2Kpage::CheckPartitionData() const
{
    const u64 mapped = u64{m_dev_blocks} - std::max(m_blk_bad_max, kTableBlocks);
    for (u32 i = 0; i < m_num_parts; ++i) {
        if (m_part_length[i] == 0)
            continue;
        const u64 data_end = u64{m_part_start[i]} + m_part_length[i];
        if (data_end > mapped)
            ThrowError(553, kLinePartData, kFile,
                       strprintf("SMP Partition %u data exceeds device size less BB: max allowed.", i + 1).c_str());
        if (m_part_end[i] != 0xFFFFFFFF && data_end > u64{m_part_end[i]} + 1)
            ThrowError(553, kLinePartSize, kFile,
                       strprintf("SMP Partition %u Length exceeds the partition.", i + 1).c_str());
    }
    // Each partition selects its data blocks and takes the rest of its blocks out of the program
    // list: where two partitions share blocks, the later one's would take out data of the other.
    // Partitions may come in any order, but apart.
    for (u32 i = 0; i < m_num_parts; ++i) {
        const auto [first, stop] = PartBlocks(i);
        for (u32 j = 0; j < i; ++j) {
            const auto [other_first, other_stop] = PartBlocks(j);
            const u64 lo = std::max(first, other_first), hi = std::min(stop, other_stop);
            if (lo >= hi)
                continue;
            m_prog_api_p->EventLogPost(
                partition::OverlapText(i + 1, j + 1, static_cast<u32>(lo), static_cast<u32>(hi - 1)).c_str());
            ThrowError(553, kLinePartOverlap, kFile, "Partition overlap.");
        }
    }
}

std::pair<u64, u64> BBMgr_Skip_iMX51_2Kpage::PartBlocks(u32 i) const
{
    // An End of 0xFFFFFFFF closes nothing: such a partition is its data blocks alone.
    const u64 start = m_part_start[i];
    return {start, m_part_end[i] != 0xFFFFFFFF ? u64{m_part_end[i]} + 1 : start + m_part_length[i]};
}

// The tail from the highest partition end on is left out (but for the table blocks): the
// partitions may be given in any order, and a tail cut from the last one in setting order would
// leave out the data of a partition above it.
void BBMgr_Skip_iMX51_2Kpage::SelectBlocks()
{
    // Signed, as the list walk compares: an End of 0xFFFFFFFF is block -1 and closes no tail.
    const s64 dev = m_dev_blocks;
    s64 q = 0;
    for (u32 i = 0; i < m_num_parts; ++i) {
        const s64 s = m_part_start[i];
        const s64 data_end = s + m_part_length[i];
        const s64 e = static_cast<s32>(m_part_end[i]);
        for (s64 b = s; b < data_end; ++b)
            m_prog_api_p->SectorSelectSet(1, static_cast<u32>(b), true);
        for (s64 b = data_end; b <= e; ++b)
            m_prog_api_p->SectorSelectSet(1, static_cast<u32>(b), false);
        q = std::max({q, data_end, e + 1});
    }
    for (s64 b = q; b < dev; ++b)
        m_prog_api_p->SectorSelectSet(1, static_cast<u32>(b), b >= dev - kTableBlocks);
    m_prog_api_p->SectorSelectCommit();
}

void BBMgr_Skip_iMX51_2Kpage::BlockNumTranslate(u32 logical, u32 physical[4])
{
    // A block outside the maps (or before they exist) has no device block.
    for (std::size_t s = 0; s < 4; ++s)
        physical[s] = logical < m_block_map_p[s].size() ? m_block_map_p[s][logical] : 0xFFFFFFFF;
}

u32 BBMgr_Skip_iMX51_2Kpage::NumBlocksProgGet() { return m_dev_blocks; }

u32 BBMgr_Skip_iMX51_2Kpage::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Skip_iMX51_2Kpage::NewDevicesNotify() { BadBlockMgr::NewDevicesNotify(); }

bool BBMgr_Skip_iMX51_2Kpage::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    for (HostBuffer<u32>& map : m_block_map_p)
        map.fill(0xFFFFFFFF);
    u32 phys[4];
    for (u32 j = 0; j < m_dev_blocks - m_blk_bad_max; ++j) {
        BBMgr_Skip::BlockNumTranslate(j, phys, 0);
        for (std::size_t s = 0; s < 4; ++s)
            m_block_map_p[s][j] = phys[s];
    }
    for (u32 i = m_dev_blocks - kTableBlocks; i < m_dev_blocks; ++i)
        for (int s = 0; s < 4; ++s)
            m_block_map_p[static_cast<std::size_t>(s)][i] = patched_boot::top_down_block(BadBlockList(s), i);
    for (int s = 0; s < 4; ++s) {
        patched_boot::write_imx51_bbt_page(TablePage(s, false), BadBlockList(s), patched_boot::kImx51MirrorSignature);
        patched_boot::write_imx51_bbt_page(TablePage(s, true), BadBlockList(s), patched_boot::kImx51MainSignature);
        FailImageOnTable(s);
        FailDataPastPartition(s);
    }
    return false;
}

// A partition's reader walks its good blocks from its first block to its last: data that the
// skip carries past the last block lies where that reader never looks (on the next partition's
// blocks, or behind every partition). The skip is monotone, so only the data blocks whose device
// block passed the partition's end are met; a blank one among them needs no device block.
void BBMgr_Skip_iMX51_2Kpage::FailDataPastPartition(int s)
{
    const u32 dut = SocketNumChange(static_cast<u32>(s) + 1);
    if (!(theLM_Phapi.ActiveDUTMaskGet() & (1 << s)) ||
        m_prog_api_p->SocketStateGet(static_cast<u16>(dut)) != SKT_STATE_ACTIVE)
        return;
    HostBuffer<u32>& map = m_block_map_p[static_cast<std::size_t>(s)];
    for (u32 i = 0; i < m_num_parts; ++i) {
        const u32 end = m_part_end[i];
        if (end == 0xFFFFFFFF)
            continue;
        for (u32 l = m_part_start[i]; l < m_part_start[i] + m_part_length[i]; ++l) {
            if (map[l] <= end || map[l] == 0xFFFFFFFF || m_prog_api_p->SectorSelectGet(1, l) == 0)
                continue;
            if (!bbm::ImageBlockHoldsData(*m_prog_api_p, l, m_pages_per_blk, m_page_sz_bytes)) {
                map[l] = 0xFFFFFFFF;
                continue;
            }
            m_prog_api_p->EventLogPost(
                strprintf("Not enough blocks in partition %u on DUT%u \n", i + 1, dut).c_str());
            m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
            return;
        }
    }
}

// With as many bad blocks low down as "BB: max allowed" (or one fewer) the skip carries the last
// programmed blocks up onto the table blocks: the socket fails rather than program them twice.
void BBMgr_Skip_iMX51_2Kpage::FailImageOnTable(int s)
{
    const auto socket = static_cast<std::size_t>(s);
    const HostBuffer<u32>& map = m_block_map_p[socket];
    bbm::FailFirstImageOnTable(
        *m_prog_api_p, s, m_dev_blocks - kTableBlocks, {map[m_dev_blocks - 1], map[m_dev_blocks - 2]},
        SocketNumChange(static_cast<u32>(s) + 1), [&map](u32 l) { return map[l]; },
        [this](u32 l) { return m_prog_api_p->SectorSelectGet(1, l) != 0; });
}

void BBMgr_Skip_iMX51_2Kpage::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_GANG;
    if (page != 0 || block < m_dev_blocks - kTableBlocks || block >= m_dev_blocks)
        return;
    mode = DATA_MODE_PER_SOCKET;
    const bool main = block == m_dev_blocks - 1;
    for (int s = 0; s < 4; ++s)
        data[s] = TablePage(s, main).data();
}

void BBMgr_Skip_iMX51_2Kpage::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                          std::vector<std::vector<u8>>& laid)
{
    const u64 lowest = u64{m_blk_bad_max} + kTableBlocks;
    if (page != 0 || block >= m_dev_blocks || u64{block} + lowest < m_dev_blocks ||
        m_page_sz_bytes < patched_boot::kImx51BbtPageBytes)
        return;
    const std::span<const u8> table = device.Take(0, patched_boot::kImx51BbtBytes);
    if (table.size() != patched_boot::kImx51BbtBytes)
        return;
    for (const auto* signature : {&patched_boot::kImx51MainSignature, &patched_boot::kImx51MirrorSignature}) {
        std::vector<u8> own(m_page_sz_bytes);
        patched_boot::write_imx51_bbt_page(own, table.first<patched_boot::kImx51BbtBytes>(), *signature);
        laid.push_back(std::move(own));
    }
}

void BBMgr_Skip_iMX51_2Kpage::ParseBlockNum(u32 block, u32& byte_index, u32& mask) const
{
    byte_index = bbm::TwoBitByte(block);
    mask = bbm::TwoBitClearMask(block);
}

std::span<u8> BBMgr_Skip_iMX51_2Kpage::TablePage(int s, bool main) const
{
    const std::size_t at = (std::size_t{kTableBlocks} * static_cast<std::size_t>(s) + (main ? 1 : 0)) * m_page_sz_bytes;
    return m_bbt_buf_p.span().subspan(at, m_page_sz_bytes);
}

std::span<const u8> BBMgr_Skip_iMX51_2Kpage::MirrorPage(int s) const { return TablePage(s, false); }

std::span<const u8> BBMgr_Skip_iMX51_2Kpage::MainPage(int s) const { return TablePage(s, true); }

BBMgr_Skip_iMX51_2Kpage::~BBMgr_Skip_iMX51_2Kpage()
{
    dbgputs("BBMgr_Skip_iMX51_2Kpage: dtor\n");
    for (HostBuffer<u32>& map : m_block_map_p)
        map.reset();
    m_bbt_buf_p.reset();
}
