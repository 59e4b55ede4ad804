// "MTK_MTD_MP": up to 32 partitions given in bytes, whose data lie back to back in the image.
// A logical block of partition j goes to good-block position (j's physical start + its offset
// in j's data), good blocks counted per socket from device block 0. Blocks outside every
// partition's data leave the program list. Settings that give no partition, positions that
// overlap or run off the device are refused at Initialize; a socket whose bad blocks push a
// partition's data past the device fails at power-up.
#include <algorithm>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "bbm/skip_walk.h"
#include "core/LM_Phapi.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/reserved_area/reserve_host.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_MTK_MTD_MP";
constexpr u16 kLineNoPartition = 118;
constexpr u16 kLineNoUsedPartition = 92;
constexpr u16 kLinePartitionPastDevice = 94;
constexpr u16 kLineOverlap = 96;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kPartitions = 32;
} // namespace

class BBMgr_MTK_MTD_MP final : public BadBlockMgr {
public:
    template <class... Args>
    explicit BBMgr_MTK_MTD_MP(Args... args) : BadBlockMgr(args...)
    {
        dbgputs("BBMgr_MTK_MTD_MP: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // The base evaluation, then each socket whose bad blocks leave a data block of a partition
    // no good block up to the device's end.
    bool BadBlocksReadNotify() override;
    ~BBMgr_MTK_MTD_MP() override { dbgputs("BBMgr_MTK_MTD_MP: dtor\n"); }

    bool IsPartitionUsed(u32 j) const { return m_PhyStartBlock[j] != kNone; }

    u32 m_PhyStartBlock[kPartitions] = {};
    u32 m_DataStartBlock[kPartitions] = {};
    u32 m_DataBlocks[kPartitions] = {};

private:
    // Error 553 for settings no device can serve: no used partition, a partition's positions
    // past the device, two partitions sharing positions.
    void CheckPartitions();
    // The first used partition whose data hold logical block `l`; -1 when none.
    int DataPartition(u32 l) const
    {
        for (u32 j = 0; j < kPartitions; ++j)
            if (IsPartitionUsed(j) && m_DataStartBlock[j] <= l && l - m_DataStartBlock[j] < m_DataBlocks[j])
                return static_cast<int>(j);
        return -1;
    }
};

BB_SCHEME_UNIT(BBMgr_MTK_MTD_MP, "MTK_MTD_MP", kFile, 213)

void BBMgr_MTK_MTD_MP::Initialize()
{
    BadBlockMgr::Initialize();
    dbgputs("BBMgr_MTK_MTD_MP::Initialize()\n");
    const u32 block_bytes = m_mainarea_sz_bytes * m_pages_per_blk;
    for (u32 j = 0; j < kPartitions; ++j) {
        u32 value = 0;
        m_DataStartBlock[j] = 0;
        m_PhyStartBlock[j] = kNone;
        if (m_prog_api_p->SFValueGet(strprintf("Partition %u Physical Start", j).c_str(), &value))
            m_PhyStartBlock[j] = value / block_bytes;
        m_DataBlocks[j] = 0;
        if (m_prog_api_p->SFValueGet(strprintf("Partition %u Data Size", j).c_str(), &value))
            m_DataBlocks[j] = value / block_bytes;
        if (j > 0)
            m_DataStartBlock[j] = m_DataStartBlock[j - 1] + m_DataBlocks[j - 1];
        if (IsPartitionUsed(j))
            m_prog_api_p->EventLogPost(strprintf("Partition #%d: PhyStartBlock#%d, DataStartBlock#%d, DataBlocks#%d\n",
                                                 static_cast<int>(j), static_cast<int>(m_PhyStartBlock[j]),
                                                 static_cast<int>(m_DataStartBlock[j]),
                                                 static_cast<int>(m_DataBlocks[j]))
                                           .c_str());
    }
    CheckPartitions();
    for (u32 l = 0; l < NumBlocksProgGet(); ++l)
        if (m_prog_api_p->SectorSelectGet(1, l) && DataPartition(l) < 0)
            m_prog_api_p->SectorSelectSet(1, l, false);
    m_prog_api_p->SectorSelectCommit();
    m_prog_api_p->EventLogPost("Please note data blocks should be continuously allocated, NO padding data!!!!\n");
    m_prog_api_p->EventLogPost("Please note FW >= 5.35.00 required!!!!\n");
}

void BBMgr_MTK_MTD_MP::CheckPartitions()
{
    bool used = false;
    for (u32 j = 0; j < kPartitions; ++j) {
        if (!IsPartitionUsed(j))
            continue;
        used = true;
        const u64 end = u64{m_PhyStartBlock[j]} + m_DataBlocks[j];
        if (end > m_dev_blocks)
            ThrowError(553, kLinePartitionPastDevice, kFile,
                       strprintf("Partition %u Physical Start and Data Size exceed device size.", j).c_str());
        for (u32 k = 0; k < j; ++k)
            if (IsPartitionUsed(k) && m_DataBlocks[j] != 0 && m_DataBlocks[k] != 0 &&
                m_PhyStartBlock[k] < end && m_PhyStartBlock[j] < u64{m_PhyStartBlock[k]} + m_DataBlocks[k])
                ThrowError(553, kLineOverlap, kFile, strprintf("Partition %u overlaps partition %u.", j, k).c_str());
    }
    if (!used)
        ThrowError(553, kLineNoUsedPartition, kFile, "No partition is used: no \"Partition N Physical Start\".");
}

bool BBMgr_MTK_MTD_MP::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    if (!LM_Phapi::IsInitialized())
        LM_Phapi::Initialize();
    const int active = theLM_Phapi.ActiveDUTMaskGet();
    bool stop = false;
    for (int s = 0; s < 4; ++s) {
        if (!(active & (1 << s)))
            continue;
        // Good-block position p is device block p moved past the socket's bad blocks: it lies on
        // the device while p is below the socket's number of good blocks.
        const auto list = BadBlockList(s);
        const auto on_device = [this](const BadBlkTable& e) { return e.dwBadBlock < m_dev_blocks; };
        const u32 good = m_dev_blocks - static_cast<u32>(std::count_if(list.begin(), list.end(), on_device));
        std::vector<u32> unplaced;
        for (u32 j = 0; j < kPartitions; ++j) {
            if (!IsPartitionUsed(j))
                continue;
            for (u32 k = 0; k < m_DataBlocks[j]; ++k) {
                const u32 l = m_DataStartBlock[j] + k;
                if (l >= NumBlocksProgGet())
                    break;
                if (u64{m_PhyStartBlock[j]} + k >= good && m_prog_api_p->SectorSelectGet(1, l))
                    unplaced.push_back(l);
            }
        }
        stop |= reserved_area::SettleUnplacedBlocks(
            *m_prog_api_p, s, unplaced, m_pages_per_blk, m_page_sz_bytes, [&](u32 l) {
                return strprintf("Partition %d: image block %u has no good block on DUT%d \n", DataPartition(l), l,
                                 static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
            });
    }
    return stop;
}

void BBMgr_MTK_MTD_MP::BlockNumTranslate(u32 logical, u32 physical[4])
{
    std::fill_n(physical, 4, logical);
    const int j = DataPartition(logical);
    if (j < 0) {
        dbgprintf("blk = #%d, doesn't belongs to any partition!\n", static_cast<int>(logical));
        ThrowError(40, kLineNoPartition, kFile, nullptr);
    }
    const u32 k = static_cast<u32>(j);
    // Good-block position counted from device block 0 in each socket. A position past the
    // device's end has no device block in that socket: the power-up has failed a socket whose
    // data would land there and taken blank such blocks out of the program list, and a read
    // leaves the socket out of the block.
    for (int s = 0; s < 4; ++s) {
        physical[s] = bbm::skip_walk(BadBlockList(s), 0, m_PhyStartBlock[k] + logical - m_DataStartBlock[k]);
        if (physical[s] >= m_dev_blocks)
            dbgprintf("blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d blcks\n",
                      static_cast<int>(logical), socket_number(s), static_cast<int>(physical[s]),
                      static_cast<int>(m_dev_blocks));
    }
}
