#include "schemes/partition/smp/smp_partition.h"

#include <algorithm>

#include "bbm/skip_walk.h"
#include "core/LM_Phapi.h"
#include "platform/debug.h"
#include "platform/os.h"
#include "platform/strfmt.h"
#include "bbm/image_data.h"
#include "schemes/partition/slot_partition.h"

namespace partition::smp {

namespace {
constexpr int kProgramList = 1;
constexpr u32 kDescriptorEntries = 64;
constexpr u32 kPaceMs = 1000; // the wait after each partition of a paced scheme

// Source lines of the core's errors, the same in every unit of the line.
constexpr u16 kLineMissingKey = 118;
constexpr u16 kLineCount = 121;
constexpr u16 kLineNoPartition = 124;
constexpr u16 kLineEndPastDevice = 146;
constexpr u16 kLineOverlap = 152;
constexpr u16 kLineLengthInvalid = 155;
constexpr u16 kLineGoodInvalid = 157;
constexpr u16 kLineNoMemory = 214;
constexpr u16 kLineAssertEnd = 262;

const char* const kShortage = "Not enough blocks in partition %d on DUT%d \n";
} // namespace

void WalkBlocks(std::span<const bbm::BadBlkTable> list, u32 first_device, u32 first_logical, u32 last_logical,
                std::span<u32> map)
{
    // Logical block first_logical + j on the j-th good block from first_device on.
    for (u64 l = first_logical; l <= last_logical && l < map.size(); ++l)
        map[static_cast<std::size_t>(l)] =
            bbm::skip_walk(list, first_device, first_device + static_cast<u32>(l - first_logical));
}

void ReportShortage(FlashProgAPI& host, const char* form, u32 partition, int s)
{
    host.EventLogPost(
        strprintf(form, static_cast<int>(partition), static_cast<int>(BadBlockMgr::SocketNumChange(static_cast<u32>(s) + 1)))
            .c_str());
    host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
}

u32 CountListed(std::span<const bbm::BadBlkTable> list, u32 lo, u32 hi)
{
    return static_cast<u32>(std::count_if(list.begin(), list.end(), [lo, hi](const bbm::BadBlkTable& e) {
        return lo <= e.dwBadBlock && e.dwBadBlock <= hi;
    }));
}

SmpPartitionScheme::~SmpPartitionScheme()
{
    // The maps first, then the descriptor.
    for (auto& map : m_dwBlockMap)
        map.reset();
    m_BBMarkDesc_p.reset();
}

void SmpPartitionScheme::Refuse(u32 code, u16 line, const char* message) const
{
    if (m_prog_api_p)
        m_prog_api_p->ExceptionThrow(code, line, m_variant.file, message);
    ExcErrorMsg(code, line, m_variant.file, message);
}

void SmpPartitionScheme::Initialize()
{
    BBMgr_Skip::Initialize();
    SettingsRead();
    SFValueGetPrivate("SMP Partition Number", &m_PartCount, kLineMissingKey, m_variant.file);
    // The partition arrays hold `slots` entries.
    if (m_PartCount > m_variant.slots)
        Refuse(553, kLineCount, "the value of 'SMP Partition Number' is over range!");
    // No partition leaves every block out of the program list and every map entry unmapped: an
    // erase runs so, while a job that programs or verifies would pass with nothing written.
    if (m_PartCount == 0 && (m_variant.needs_partition || bbm::JobUsesImage(*m_prog_api_p)))
        Refuse(553, kLineNoPartition, "\"SMP Partition Number\" is 0: the job has no partition to lay the image in.");
    ReadPartitions();
    PartitionsRead();
    CheckLayout();
    DeselectTails();
    DeselectGaps();
    if (m_variant.end_exclusive)
        DeselectErasedEnds();
    m_prog_api_p->SectorSelectCommit();
    TakeMaps();
    if (m_variant.descriptor && !m_BBMarkDesc_p)
        RequireMemory(BuildSettingsDescriptor(*this, m_BBMarkDesc_p, kDescriptorEntries, m_variant.file),
                      *m_prog_api_p, m_variant.file, kNoMemory);
    MapsTaken();
}

void SmpPartitionScheme::ReadPartitions()
{
    const u32 p = m_pages_per_blk;
    const auto read = [this](const char* form, u32 n, u32* value) {
        SFValueGetPrivate(strprintf(form, n).c_str(), value, kLineMissingKey, m_variant.file);
    };
    for (u32 i = 0; i < m_PartCount; ++i) {
        const u32 n = i + 1;
        read("SMP Partition %u Start", n, &m_PartStart[i]);
        read("SMP Partition %u End", n, &m_PartEnd[i]);
        read("SMP Partition %u Length", n, &m_PartLength[i]);
        if (m_variant.good_block_minimum)
            read("SMP Partition %u GoodBlockNum", n, &m_PartGood[i]);
        const u32 end_page = m_PartEnd[i];
        m_PartStart[i] /= p;
        m_PartEnd[i] /= p;
        m_PartLength[i] = m_PartLength[i] / p + (m_PartLength[i] % p != 0 ? 1 : 0);
        const u32 end = m_PartEnd[i];
        if (m_variant.good_block_minimum) {
            dbgprintf("start=%d\t,end=%d\t,length=%d\t,goodblocknum=%d\n", static_cast<int>(m_PartStart[i]),
                      static_cast<int>(end), static_cast<int>(m_PartLength[i]), static_cast<int>(m_PartGood[i]));
            os::delay_ms(kPaceMs);
        }
        m_PartSize[i] = end - m_PartStart[i] + (m_variant.end_exclusive ? 0 : 1);
        const bool past = m_variant.end_exclusive ? end != kNoBlock && end >= m_dev_blocks : end > m_dev_blocks;
        const std::string end_text = std::to_string(end_page) + " (block " + std::to_string(end) + ")";
        if (past) {
            PostEndPastDevice(*m_prog_api_p, n, end_text);
            Refuse(553, kLineEndPastDevice, "Partition End Address exceeds device size.");
        }
        // Every partition is walked up to its End in every socket: an End block at the device's
        // block count would stop every power-up.
        if (end >= m_dev_blocks)
            Refuse(553, kLineEndPastDevice, EndPastDeviceText(n, end_text).c_str());
    }
    if (m_variant.good_block_minimum)
        os::delay_ms(kPaceMs);
}

// The tails count down from End to the data's end and the gap walk jumps from a partition's
// End to the next Start: data that reaches past its partition's last block, or a partition
// that starts at or below the previous one's End, would make them wrap in 32 bits or take
// another partition's data blocks out of list 1. Such layouts are refused.
void SmpPartitionScheme::CheckLayout() const
{
    for (u32 i = 0; i < m_PartCount; ++i) {
        const u64 bound = m_variant.end_exclusive ? u64{m_PartEnd[i]} : u64{m_PartEnd[i]} + 1;
        if (u64{m_PartStart[i]} + m_PartLength[i] > bound)
            Refuse(553, kLineLengthInvalid, "Partition Length is invalid value.");
        // The good blocks a partition must offer lie within it, as its data does: a larger
        // minimum could never be met (and would wrap the socket's spare count).
        if (m_variant.good_block_minimum && u64{m_PartStart[i]} + m_PartGood[i] > bound)
            Refuse(553, kLineGoodInvalid, "Partition GoodBlockNum is invalid value.");
        if (i > 0 && m_PartStart[i] < m_PartStart[i - 1])
            Refuse(553, kLineOverlap,
                   DescendingText(i + 1, "block " + std::to_string(m_PartStart[i]), i,
                                  "block " + std::to_string(m_PartStart[i - 1]))
                       .c_str());
        if (i > 0 && m_PartStart[i] <= m_PartEnd[i - 1]) {
            if (m_prog_api_p)
                m_prog_api_p->EventLogPost(
                    StartNotPastPreviousEndText(i + 1, m_PartStart[i], i, m_PartEnd[i - 1]).c_str());
            Refuse(553, kLineOverlap, "Partition overlap.");
        }
    }
}

void SmpPartitionScheme::DeselectTails()
{
    for (u32 i = m_PartCount; i-- > m_variant.tails_from;) {
        const u64 lo = u64{m_PartStart[i]} + m_PartLength[i];
        const u64 top = m_variant.end_exclusive ? u64{m_PartEnd[i]} : u64{m_PartEnd[i]} + 1;
        m_PartTail[i] = static_cast<u32>(top - lo);
        for (u64 b = std::min<u64>(top, m_dev_blocks); b > lo;)
            m_prog_api_p->SectorSelectSet(kProgramList, static_cast<u32>(--b), false);
    }
}

void SmpPartitionScheme::DeselectGaps()
{
    u32 j = 0;
    for (u64 b = 0; b < m_dev_blocks; ++b) {
        if (j == m_PartCount || m_PartStart[j] > b) {
            m_prog_api_p->SectorSelectSet(kProgramList, static_cast<u32>(b), false);
        } else {
            b = m_PartEnd[j]; // the walk goes on behind the partition
            ++j;
        }
    }
}

void SmpPartitionScheme::TakeMaps()
{
    for (auto& map : m_dwBlockMap) {
        if (!map)
            RequireMemory(map.allocate(m_dev_blocks, kNoBlock), *m_prog_api_p, m_variant.file, kNoMemory);
    }
}

bool SmpPartitionScheme::BadBlocksReadNotify()
{
    const bool stop = BBMgr_Skip::BadBlocksReadNotify();
    if (!stop)
        MapBlocks();
    return stop;
}

void SmpPartitionScheme::MapBlocks()
{
    for (int s = 0; s < 4; ++s)
        MapSocket(s);
}

void SmpPartitionScheme::MapSocket(int s)
{
    const std::span<u32> map = m_dwBlockMap[Socket(s)].span();
    std::fill(map.begin(), map.end(), kNoBlock);
    std::vector<u32>& bad_cnt = m_PartBadCnt[Socket(s)];
    std::fill(bad_cnt.begin(), bad_cnt.end(), 0u);
    const std::span<const bbm::BadBlkTable> list = BadBlockList(s);
    const auto report = [this, s](u32 i) { ReportShortage(*m_prog_api_p, kShortage, i, s); };
    bool failed = false;

    for (u32 i = 0; i < m_PartCount; ++i) {
        const u32 start = m_PartStart[i], end = m_PartEnd[i];
        if (!m_variant.end_exclusive)
            bad_cnt[i] = CountListed(list, start, end);
        else if (end > start)
            bad_cnt[i] = CountListed(list, start, end - 1);
        const u32 size = m_PartSize[i];
        const bool shortage = bad_cnt[i] > size - m_PartLength[i] ||
                              (m_variant.good_block_minimum && bad_cnt[i] > size - m_PartGood[i]);
        if (shortage)
            report(i);
        if (end >= m_dev_blocks)
            ExcErrorMsg(32, kLineAssertEnd, m_variant.file, "assert failed: endPart<m_dev_blocks");
        WalkPartition(i, list, map);
        // A walk that places more than a block per listed block (pairs) can push the data past
        // End into the next partition while the count passes: such a socket is short too.
        const bool pushed = !shortage && m_PartLength[i] > 0 && map[start + m_PartLength[i] - 1] > end;
        if (pushed)
            report(i);
        failed = failed || shortage || pushed;
        if (m_variant.end_exclusive && !failed)
            failed = PlaceEndBlock(s, i, map);
    }
}

// Block End of a partition whose End is its bound stays in program list 1 and takes the next
// good block behind the partition's others: in a socket with bad blocks in the partition that
// lies past End, outside the partition, where a reader of the partition does not look for it
// (and where it may meet the next partition's blocks or lie past the device): the socket fails.
// (An End block whose image is erased left list 1 at Initialize.)
bool SmpPartitionScheme::PlaceEndBlock(int s, u32 i, std::span<u32> map)
{
    const u32 end = m_PartEnd[i];
    if (end >= map.size() || map[end] <= end || !m_prog_api_p->SectorSelectGet(kProgramList, end))
        return false;
    const u32 to = map[end];
    m_prog_api_p->EventLogPost(strprintf("Image block %d of partition %d lands on block %d outside the partition "
                                         "on DUT%d \n",
                                         static_cast<int>(end), static_cast<int>(i), static_cast<int>(to),
                                         static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)))
                                   .c_str());
    m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
    return true;
}

// An End block whose image holds nothing but erased bytes leaves program list 1: an erased
// device block reads the same, and no socket's walk then has to place it.
void SmpPartitionScheme::DeselectErasedEnds()
{
    for (u32 i = 0; i < m_PartCount; ++i) {
        const u32 end = m_PartEnd[i];
        if (end < m_dev_blocks && !bbm::ImageBlockHoldsData(*m_prog_api_p, end, m_pages_per_blk, m_page_sz_bytes))
            m_prog_api_p->SectorSelectSet(kProgramList, end, false);
    }
}

void SmpPartitionScheme::WalkPartition(u32 i, std::span<const bbm::BadBlkTable> list, std::span<u32> map)
{
    WalkBlocks(list, m_PartStart[i], m_PartStart[i], m_PartEnd[i], map);
}

void SmpPartitionScheme::BlockNumTranslate(u32 logical, u32 physical[4])
{
    for (int s = 0; s < 4; ++s) {
        const HostBuffer<u32>& map = Map(s);
        physical[s] = logical < map.size() ? map[logical] : kNoBlock;
    }
}

} // namespace partition::smp
