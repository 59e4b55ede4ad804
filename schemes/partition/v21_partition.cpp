#include "schemes/partition/v21_partition.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/LM_Phapi.h"
#include "platform/strfmt.h"
#include "schemes/partition/v21_place.h"

namespace partition::v21 {

namespace {
constexpr int kProgramList = 1;

// Source lines of the core's errors, the same in every unit of the family.
constexpr u16 kLineMissingKey = 118;
constexpr u16 kLineAreaEnd = 131;
constexpr u16 kLineNoPartitions = 142;
constexpr u16 kLineTooManyPartitions = 145;
constexpr u16 kLineOffset = 161;
constexpr u16 kLineOffsetPastDevice = 163;
constexpr u16 kLineEndPastDevice = 183;
constexpr u16 kLineLengthPastEnd = 186;
constexpr u16 kLineStartAboveEnd = 188;
constexpr u16 kLineOverlap = 190;
constexpr u16 kLineStartPastDevice = 192;
constexpr u16 kLineNoPartitionUsed = 194;
constexpr u16 kLineNoMemory = 214;
constexpr u16 kLineWidth = 241;
constexpr u16 kLineMarkRange = 244;
constexpr u16 kLineAssertEnd = 297;
constexpr u16 kLineAssertStart = 298;

constexpr const char* kLimitLine =
    "Actual numbers of BB are over max number of BB allowed in the Special Area  %d on DUT%d \n";

// The descriptor's codes for the word that carries the mark.
constexpr u16 kCode8Bit = skip::kMarkLowByteAnd;
constexpr u16 kCode16Bit = skip::kMarkWordAnd;
// The mark position of small pages (512 bytes on an 8-bit bus); every other page has it at 0.
constexpr u32 kSmallPageMark = 5;
} // namespace

void V21PartitionScheme::Refuse(u16 line, const char* message) const
{
    m_prog_api_p->ExceptionThrow(553, line, m_variant.file, message);
    ExcErrorMsg(553, line, m_variant.file, message); // not reached: the host does not return
}

void V21PartitionScheme::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    FlashProgAPI& host = *m_prog_api_p;
    ReadLimitAreas();

    SFValueGetPrivate("QMP Max Partitions", &m_num_partitions, kLineMissingKey, m_variant.file);
    if (m_variant.post_settings)
        host.EventLogPost(strprintf("m_num_partitions = %d\n", static_cast<int>(m_num_partitions)).c_str());
    if (m_num_partitions == 0)
        Refuse(kLineNoPartitions, "Image Error: Number of Partitions set to 0.");
    // Each partition takes three key reads and an entry in every per-partition array: a count
    // beyond the device's blocks is a broken job, not a reason for 4e9 host calls.
    if (m_num_partitions > m_dev_blocks)
        Refuse(kLineTooManyPartitions, "Image Error: Number of Partitions exceeds device size.");
    SFValueGetPrivate("QMP Data Offset", &m_data_offset, kLineMissingKey, m_variant.file);
    if (m_variant.post_settings)
        host.EventLogPost(strprintf("m_data_offset = %d\n", static_cast<int>(m_data_offset)).c_str());

    const u32 n = m_num_partitions;
    for (auto* part : {&m_PartStart, &m_PartEnd, &m_PartLength, &m_PartSize})
        part->assign(n, 0);
    m_PartAttribute.assign(m_variant.attribute ? n : 0, 0);
    for (std::size_t s = 0; s < 4; ++s) {
        m_PartBadCnt[s].assign(n, 0);
        m_BBLBadCnt[s].assign(m_variant.limit_areas > 0 ? n : 0, 0);
    }

    // The words of one block in the image, spare areas included.
    const u64 block = u64{m_pages_per_blk} * (u64{m_page_size} + m_spare_words);
    // An offset below k_less blocks would make k wrap to some 4e9 blocks.
    if (block == 0 || m_data_offset % block != 0 || m_data_offset / block < m_variant.k_less)
        Refuse(kLineOffset, "This algorithm only supports data beginning at a block offset.");
    m_data_offset_blks = static_cast<u32>(m_data_offset / block) - m_variant.k_less;
    // Image block b goes to device block b - k: an offset of the device's blocks or more leaves
    // no image block a device block, and would deselect blocks behind the device one by one.
    if (m_data_offset_blks >= m_dev_blocks)
        Refuse(kLineOffsetPastDevice, "QMP Data Offset exceeds device size.");
    for (u32 b = 0; b < m_data_offset_blks; ++b)
        host.SectorSelectSet(kProgramList, b, false);

    ReadPartitions();
    // Without a partition in use no image block has a device block: the job would erase the
    // devices and then program nothing.
    if (std::none_of(m_PartStart.begin(), m_PartStart.end(), [](u32 start) { return start != kUnused; }))
        Refuse(kLineNoPartitionUsed, "No partition is in use: every partition's Start is 0xFFFFFFFF.");
    CheckOverlap();
    SelectDataBlocks();
    for (auto& map : m_dwBlockMap) {
        if (!map)
            RequireMemory(map.allocate(m_dev_blocks, kNoBlock), host, m_variant.file, kNoMemory);
    }
    BuildDescriptor();
}

void V21PartitionScheme::ReadLimitAreas()
{
    m_BBLStart.assign(m_variant.limit_areas, 0xFFFFFFFF);
    m_BBLEnd.assign(m_variant.limit_areas, 0xFFFFFFFF);
    m_BBLMaxBB.assign(m_variant.limit_areas, 0xFFFFFFFF);
    for (u32 i = 0; i < m_variant.limit_areas; ++i) {
        const u32 n = i + 1;
        m_prog_api_p->SFValueGet(strprintf("BBL Partition %u Start", n).c_str(), &m_BBLStart[i]);
        m_prog_api_p->SFValueGet(strprintf("BBL Partition %u End", n).c_str(), &m_BBLEnd[i]);
        m_prog_api_p->SFValueGet(strprintf("BBL Partition %u Maximum Num of BB Allowed", n).c_str(), &m_BBLMaxBB[i]);
        if (m_BBLEnd[i] != 0xFFFFFFFF && m_BBLEnd[i] > m_dev_blocks)
            Refuse(kLineAreaEnd, "BBL Partition End Address exceeds device size.");
    }
}

void V21PartitionScheme::ReadPartitions()
{
    const u32 k = m_data_offset_blks;
    for (u32 i = 0; i < m_num_partitions; ++i) {
        SFValueGetPrivate(strprintf("QMP Partition %u Start", i).c_str(), &m_PartStart[i], kLineMissingKey,
                          m_variant.file);
        SFValueGetPrivate(strprintf("QMP Partition %u End", i).c_str(), &m_PartEnd[i], kLineMissingKey,
                          m_variant.file);
        SFValueGetPrivate(strprintf("QMP Partition %u Length", i).c_str(), &m_PartLength[i], kLineMissingKey,
                          m_variant.file);
        m_PartLength[i] &= m_variant.length_mask;
        if (m_variant.post_settings)
            m_prog_api_p->EventLogPost(
                strprintf("QMP Partition %d Length = 0x%x\n", static_cast<int>(i), m_PartLength[i]).c_str());
        if (m_variant.attribute)
            SFValueGetPrivate(strprintf("QMP Partition %u Attribute", i).c_str(), &m_PartAttribute[i],
                              kLineMissingKey, m_variant.file);
        m_PartSize[i] = m_PartEnd[i] - m_PartStart[i] + 1;
        const u32 end = m_PartEnd[i];
        const bool past = m_variant.end_check == EndCheck::PastDevice ? end > m_dev_blocks : end >= m_dev_blocks;
        if (end != 0xFFFFFFFF && past) {
            PostEndPastDevice(*m_prog_api_p, i, std::to_string(end));
            Refuse(kLineEndPastDevice, "Partition End Address exceeds device size.");
        }
        if (m_PartStart[i] == kUnused)
            continue;
        // The pass of a partition in use runs to its End in every socket: an End at the
        // device's block count, or 0xFFFFFFFF, would stop every power-up.
        if (EndAsserted(i) && end >= m_dev_blocks)
            Refuse(kLineEndPastDevice,
                   EndPastDeviceText(i, std::to_string(end)).c_str());
        // A Start past the device (one of 0x80000000 or more counts as negative in the walk)
        // would fail every socket at power-up for a layout no socket can hold.
        if (m_PartStart[i] >= m_dev_blocks)
            Refuse(kLineStartPastDevice, "Partition Start Address exceeds device size.");
        // A Start above End leaves the pass no block, and its size wraps: every socket would
        // be short of blocks, or its data would have no device block.
        if (m_PartStart[i] > end) {
            m_prog_api_p->EventLogPost(StartAboveEndText(i, m_PartStart[i], end).c_str());
            Refuse(kLineStartAboveEnd, "Partition Start address exceeds end address.");
        }
        // The pass covers image blocks Start .. End only, and its first k blocks lie below
        // Start: data blocks beyond End would take blocks of the next partition's pass,
        // unchecked, or none, and every socket would be short of blocks.
        if (u64{m_PartLength[i]} + k > m_PartSize[i]) {
            // With a data offset the Length alone may fit: the line names what the blocks go to.
            if (k != 0)
                m_prog_api_p->EventLogPost(
                    strprintf("QMP Partition %u Length %u with the data offset of %u block%s (\"QMP Data Offset\" = "
                              "%u) needs %llu blocks; the partition has %u, blocks %u to %u.",
                              i, m_PartLength[i], k, k == 1 ? "" : "s", m_data_offset,
                              static_cast<unsigned long long>(u64{m_PartLength[i]} + k), m_PartSize[i],
                              m_PartStart[i], end)
                        .c_str());
            Refuse(kLineLengthPastEnd, "Partition length exceeds partition size.");
        }
    }
}

std::optional<std::pair<u32, u32>> V21PartitionScheme::PassRange(u32 i) const
{
    if (i >= m_num_partitions)
        return std::nullopt;
    const u32 start = m_PartStart[i], last = LastPassBlock(i);
    // An End of 0xFFFFFFFF, or one below Start, maps nothing here or stops the power-up.
    if (start == kUnused || m_PartEnd[i] == 0xFFFFFFFF || last == 0xFFFFFFFF || last < start)
        return std::nullopt;
    return std::pair{start, last};
}

// Each partition's pass lays its image blocks Start .. End on the device blocks from Start - k
// on, over the socket's good blocks. Two partitions in use whose ranges share a block would put
// image blocks of both on one device block wherever the first holds bad blocks (and the later
// pass would take the earlier one's map entries): refused whatever the sockets hold.
void V21PartitionScheme::CheckOverlap() const
{
    std::vector<std::array<u32, 3>> ranges; // first and last block of the pass, partition number
    for (u32 i = 0; i < m_num_partitions; ++i)
        if (const auto range = PassRange(i))
            ranges.push_back({range->first, range->second, i});
    std::sort(ranges.begin(), ranges.end());
    const std::array<u32, 3>* reach = nullptr; // the range that covers the highest block so far
    for (const auto& r : ranges) {
        if (reach && r[0] <= (*reach)[1]) {
            m_prog_api_p->EventLogPost(OverlapText(std::max(r[2], (*reach)[2]), std::min(r[2], (*reach)[2]), r[0],
                                                   std::min(r[1], (*reach)[1]))
                                           .c_str());
            Refuse(kLineOverlap, "Partition overlap.");
        }
        if (!reach || r[1] > (*reach)[1])
            reach = &r;
    }
}

void V21PartitionScheme::SelectDataBlocks()
{
    FlashProgAPI& host = *m_prog_api_p;
    for (u32 b = 0; b < m_dev_blocks; ++b) {
        if (!KeepsBlock(m_PartStart, m_PartLength, m_data_offset_blks, b))
            host.SectorSelectSet(kProgramList, b, false);
    }
    host.SectorSelectCommit();
}

void V21PartitionScheme::BuildDescriptor()
{
    if (m_BBMarkDesc_p)
        return;
    FlashProgAPI& host = *m_prog_api_p;
    const skip::MarkRun end[] = {{kDescriptorEntries - 1, 1, skip::kMarkEnd}};
    RequireMemory(skip::BuildMarkDescriptor(m_BBMarkDesc_p, kDescriptorEntries, end), host, m_variant.file,
                  kNoMemory);

    const u32 d = m_page_size == 512 && m_dev_word_size == 1 ? kSmallPageMark : 0;
    u32 v = d;
    host.SFValueGet("BB Mark position", &v);
    u16 code = kCode8Bit;
    u32 entry = v;
    if (m_dev_word_size == 2) {
        code = kCode16Bit;
        entry = m_variant.mark16 == MarkEntry16::Halved ? v / 2 : v;
    } else if (m_dev_word_size != 1) {
        m_BBMarkDesc_p.reset();
        Refuse(kLineWidth, "device data width specified niether 16 nor 8!?");
    }
    // The last entry holds the end code: a mark there or past it would replace it or land
    // outside the list.
    if (entry >= kDescriptorEntries - 1) {
        m_BBMarkDesc_p.reset();
        Refuse(kLineMarkRange, "the value of 'BB Mark position' is over range!");
    }
    const skip::MarkRun marks[] = {{d, 1, code}, {entry, 1, code}};
    skip::PlaceMarkRuns(m_BBMarkDesc_p, marks);
}

void V21PartitionScheme::BlockNumTranslate(u32 logical, u32 physical[4])
{
    for (std::size_t s = 0; s < 4; ++s) {
        const HostBuffer<u32>& map = m_dwBlockMap[s];
        physical[s] = logical < map.size() ? map[logical] : kNoBlock;
    }
}

bool V21PartitionScheme::BadBlocksReadNotify()
{
    const bool stop = BBMgr_Qualcomm::BadBlocksReadNotify();
    if (!stop)
        MapBlocks();
    return stop;
}

void V21PartitionScheme::MapBlocks()
{
    u32 active = 0xF;
    if (m_variant.active_only) {
        if (!LM_Phapi::IsInitialized())
            LM_Phapi::Initialize();
        active = static_cast<u32>(theLM_Phapi.ActiveDUTMaskGet());
    }
    for (int s = 0; s < 4; ++s) {
        if (active & (1u << s))
            MapSocket(s, BadBlockList(s));
        else
            m_dwBlockMap[Socket(s)].fill(kNoBlock); // no stale entry of an earlier power-up
    }
}

void V21PartitionScheme::ClearSocket(int s)
{
    m_dwBlockMap[Socket(s)].fill(kNoBlock);
    std::fill(m_PartBadCnt[Socket(s)].begin(), m_PartBadCnt[Socket(s)].end(), 0u);
    std::fill(m_BBLBadCnt[Socket(s)].begin(), m_BBLBadCnt[Socket(s)].end(), 0u);
}

u32 V21PartitionScheme::CountPartition(int s, u32 i, std::span<const bbm::BadBlkTable> list)
{
    return m_PartBadCnt[Socket(s)][i] = CountListed(list, m_PartStart[i], m_PartEnd[i]);
}

void V21PartitionScheme::FailSocket(int s, const std::string& line)
{
    m_prog_api_p->EventLogPost(line.c_str());
    m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
}

void V21PartitionScheme::AssertPartition(u32 i) const
{
    if (m_PartEnd[i] >= m_dev_blocks)
        ExcErrorMsg(32, kLineAssertEnd, m_variant.file, "assert failed: endPart<m_dev_blocks");
    AssertStart(i);
}

void V21PartitionScheme::AssertStart(u32 i) const
{
    if (as_signed(m_PartStart[i]) < 0)
        ExcErrorMsg(32, kLineAssertStart, m_variant.file, "assert failed: logBlock>=0");
}

void V21PartitionScheme::MapSocket(int s, std::span<const bbm::BadBlkTable> list)
{
    ClearSocket(s);
    for (u32 i = 0; i < m_num_partitions; ++i) {
        if (m_PartStart[i] == kUnused)
            continue;
        const u32 count = CountPartition(s, i, list);
        if (i < m_variant.limit_areas) {
            const u32 area = m_BBLBadCnt[Socket(s)][i] = CountListed(list, m_BBLStart[i], m_BBLEnd[i]);
            if (area > m_BBLMaxBB[i])
                FailSocket(s, strprintf(kLimitLine, static_cast<int>(i + 1), HostSocket(s)));
        }
        const bool short_of_blocks = as_signed(count - (m_PartSize[i] - m_PartLength[i])) > 0;
        const bool over_attribute = m_variant.attribute && count > m_PartAttribute[i];
        if (short_of_blocks || over_attribute)
            FailSocket(s, strprintf(m_variant.shortage, static_cast<int>(i), HostSocket(s)));
        AssertPartition(i);
        PlacePartition(MapOf(s), list, m_PartStart[i], m_PartEnd[i], m_data_offset_blks);
    }
}

} // namespace partition::v21
