#include "schemes/on_demand/bitmap_partition.h"

#include <algorithm>
#include <string>

#include "bbm/image_data.h"
#include "core/LM_Phapi.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/on_demand/bad_count.h"
#include "schemes/on_demand/partition_keys.h"
#include "schemes/partition/slot_partition.h"

namespace on_demand {

namespace {
constexpr u16 kLineNoMemory = 92;
constexpr u16 kLineKey = 101;
constexpr u16 kLineLength = 117;
constexpr u16 kLineDataPastDevice = 120;
constexpr u16 kLineEndPastDevice = 121;
constexpr u16 kLineOverlap = 122;
constexpr u16 kLineNoUsedPartition = 124;
constexpr u32 kNone = 0xFFFFFFFF;
} // namespace

void BitmapPartitionScheme::Construct()
{
    dbgputs(std::string(m_variant.cls) + "\n");
    m_pBadBlockInfo = nullptr;
    m_part_count = 0;
    for (u32* a : {m_part_start, m_part_end, m_part_length, m_part_size, m_part_attribute})
        std::fill_n(a, kMaxPartitions, kNone);
}

BitmapPartitionScheme::~BitmapPartitionScheme()
{
    if (m_pBadBlockInfo) {
        m_prog_api_p->MemFree(m_pBadBlockInfo);
        m_pBadBlockInfo = nullptr;
    }
}

std::span<const u8> BitmapPartitionScheme::Bitmap() const
{
    if (!m_pBadBlockInfo)
        return {};
    return {m_pBadBlockInfo, m_dev_blocks};
}

void BitmapPartitionScheme::Initialize()
{
    dbgputs(std::string(m_variant.cls) + "::Initialize\n");
    BadBlockMgr::Initialize();
    if (!m_pBadBlockInfo) {
        m_pBadBlockInfo = static_cast<u8*>(m_prog_api_p->MemAlloc(m_dev_blocks));
        if (!m_pBadBlockInfo)
            ThrowError(553, kLineNoMemory, m_variant.file, "No enough memory for m_pBadBlockInfo");
        // No block counts as bad before the first scan is reported.
        std::fill_n(m_pBadBlockInfo, m_dev_blocks, u8{0});
    }

    const u32 slots = std::min(m_variant.partitions, kMaxPartitions);
    m_part_count = slots;
    for (u32 i = 0; i < slots; ++i) {
        const auto key = [i](const char* what) { return strprintf("QMP Partition %u %s", i + 1, what); };
        SFValueGetPrivate(key("Start").c_str(), &m_part_start[i], kLineKey, m_variant.file);
        SFValueGetPrivate(key("End").c_str(), &m_part_end[i], kLineKey, m_variant.file);
        SFValueGetPrivate(key("Length").c_str(), &m_part_length[i], kLineKey, m_variant.file);
        SFValueGetPrivate(key("Attribute").c_str(), &m_part_attribute[i], kLineKey, m_variant.file);
        if (m_part_start[i] == kNone || m_part_end[i] == kNone) {
            m_part_count = i;
            break;
        }
        // A partition whose End lies below its Start, or whose Length passes its End, leaves data
        // blocks without a device block on every device: refused before anything is erased.
        if (m_part_end[i] < m_part_start[i])
            ThrowError(553, kLineLength, m_variant.file,
                       strprintf("QMP Partition %u End lies below its Start", i + 1).c_str());
        m_part_size[i] = m_part_end[i] - m_part_start[i] + 1;
        const bool past_device = u64{m_part_start[i]} + m_part_length[i] > m_dev_blocks;
        if (m_part_length[i] > m_part_size[i] && (m_variant.length_check || !past_device)) {
            if (m_variant.length_check)
                m_prog_api_p->EventLogPost(strprintf("Partition = %d, size = %08X, length = %08X",
                                                     static_cast<int>(i), m_part_size[i], m_part_length[i])
                                               .c_str());
            ThrowError(553, kLineLength, m_variant.file, "Partition length exceeds the end block");
        }
        // Blocks past the device are in no socket's bitmap: a socket whose bad blocks push the
        // partition's data up to them would find out only when the data has no device block.
        if (m_part_end[i] >= m_dev_blocks)
            ThrowError(553, kLineEndPastDevice, m_variant.file,
                       partition::EndPastDeviceText(i + 1, std::to_string(m_part_end[i])).c_str());
        // The data blocks are selected one by one: data behind the device could never be
        // programmed, and a Length near 2^32 would select for hours.
        if (past_device) {
            m_prog_api_p->EventLogPost(
                partition::LengthPastDeviceText(i + 1, m_part_start[i], m_part_length[i], m_dev_blocks).c_str());
            ThrowError(553, kLineDataPastDevice, m_variant.file, "Partition Length is invalid value.");
        }
    }

    CheckOverlap();

    // Only the partitions' data blocks are programmed: without any, a job that programs or
    // verifies would pass with nothing written. An erase goes on with an empty program list.
    bool data = false;
    for (u32 k = 0; k < m_part_count && !data; ++k)
        data = m_part_length[k] != 0;
    if (!data && bbm::JobUsesImage(*m_prog_api_p))
        ThrowError(553, kLineNoUsedPartition, m_variant.file, kNoUsedPartition);
    for (u32 b = 0; b < m_dev_blocks; ++b)
        m_prog_api_p->SectorSelectSet(1, b, false);
    for (u32 k = 0; k < m_part_count; ++k)
        for (u32 n = 0; n < m_part_length[k]; ++n)
            m_prog_api_p->SectorSelectSet(1, m_part_start[k] + n, true);
    m_prog_api_p->SectorSelectCommit();
}

// A block in two partitions is counted from the lower-numbered partition's Start only: with bad
// blocks in a socket, the other partition's data there and its data past the shared blocks,
// counted from its own Start, can land on one device block. Refused whatever the sockets hold.
void BitmapPartitionScheme::CheckOverlap() const
{
    for (u32 j = 1; j < m_part_count; ++j)
        for (u32 i = 0; i < j; ++i) {
            const u32 lo = std::max(m_part_start[i], m_part_start[j]);
            const u32 hi = std::min(m_part_end[i], m_part_end[j]);
            if (lo <= hi)
                ThrowError(553, kLineOverlap, m_variant.file, partition::OverlapText(j + 1, i + 1, lo, hi).c_str());
        }
}

u32 BitmapPartitionScheme::GetRangeBadBlkCnt(int socket, int from, int to) const
{
    return range_bad_count(Bitmap(), socket, from, to);
}

int BitmapPartitionScheme::GetPartitionIndex(u32 block) const
{
    return find_partition(m_part_start, m_part_end, m_part_count, block);
}

void BitmapPartitionScheme::BlockNumTranslate(u32 logical, u32 physical[4])
{
    const int k = GetPartitionIndex(logical);
    for (int s = 0; s < 4; ++s)
        physical[s] = k < 0 ? kNone : count_up(Bitmap(), s, m_part_start[k], logical);
}

int BitmapPartitionScheme::ReportBackBadBlock(u8* info)
{
    if (info && m_pBadBlockInfo)
        std::copy_n(info, m_dev_blocks, m_pBadBlockInfo);
    return 0;
}

bool BitmapPartitionScheme::BadBlocksReadNotify()
{
    bool r = BadBlockMgr::BadBlocksReadNotify();
    if (!LM_Phapi::IsInitialized())
        LM_Phapi::Initialize();
    const int mask = theLM_Phapi.ActiveDUTMaskGet();
    for (int s = 0; s < 4 && !r; ++s) {
        if (!(mask & (1 << s)))
            continue;
        for (u32 k = 0; k < m_part_count; ++k) {
            const int start = static_cast<int>(m_part_start[k]);
            const bool first_bad = m_variant.first_block_test && GetRangeBadBlkCnt(s, start, start) != 0;
            const u32 bad = GetRangeBadBlkCnt(s, start, static_cast<int>(m_part_end[k]));
            const u32 spare = m_part_size[k] - m_part_length[k];
            if (!first_bad && bad <= spare)
                continue;
            // The line names the socket, the block and the cause.
            const int dut = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
            const std::string line =
                first_bad
                    ? strprintf("Partition %u: its first block %u is bad on DUT%d \n", k + 1, m_part_start[k], dut)
                    : strprintf("Partition %u: image block %u has no good block up to its End %u on DUT%d (%u bad, "
                                "%u spare) \n",
                                k + 1, m_part_start[k] + m_part_length[k] - 1, m_part_end[k], dut, bad, spare);
            m_prog_api_p->EventLogPost(line.c_str());
            if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
                r = true;
            break;
        }
    }
    return r;
}

} // namespace on_demand
