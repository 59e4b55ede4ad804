// "MTK_MTD_MP": up to 32 partitions given in bytes, whose data lie back to back in the image.
// A logical block of partition j goes to good-block position (j's physical start + its offset
// in j's data), good blocks counted per socket from device block 0. Blocks outside every
// partition's data leave the program list; positions that overlap or run off the device show
// only as error 40 when a block is translated.
#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "platform/strfmt.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_MTK_MTD_MP";
constexpr u16 kLineNoPartition = 118;
constexpr u16 kLineOverRange = 129;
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
    ~BBMgr_MTK_MTD_MP() override { dbgputs("BBMgr_MTK_MTD_MP: dtor\n"); }

    bool IsPartitionUsed(u32 j) const { return m_PhyStartBlock[j] != kNone; }

    u32 m_PhyStartBlock[kPartitions] = {};
    u32 m_DataStartBlock[kPartitions] = {};
    u32 m_DataBlocks[kPartitions] = {};

private:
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
    for (u32 l = 0; l < NumBlocksProgGet(); ++l)
        if (m_prog_api_p->SectorSelectGet(1, l) && DataPartition(l) < 0)
            m_prog_api_p->SectorSelectSet(1, l, false);
    m_prog_api_p->SectorSelectCommit();
    m_prog_api_p->EventLogPost("Please note data blocks should be continuously allocated, NO padding data!!!!\n");
    m_prog_api_p->EventLogPost("Please note FW >= 5.35.00 required!!!!\n");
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
    BlockNumTranslate_Skip(m_PhyStartBlock[k] + logical - m_DataStartBlock[k], physical, 0);
    for (int s = 0; s < 4; ++s)
        if (physical[s] >= m_dev_blocks) {
            dbgprintf("blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d blcks\n",
                      static_cast<int>(logical), s, static_cast<int>(physical[s]), static_cast<int>(m_dev_blocks));
            ThrowError(40, kLineOverRange, kFile, nullptr);
        }
}
