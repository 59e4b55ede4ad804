// The QMP partition scheme with valid page counts: from the fifth partition of the run of used
// partitions on, a job setting names the last page of the partition's data to be programmed,
// and the pages behind it in the partition's last data block get no data. A 64-entry mark
// descriptor whatever the page, and the host socket number right behind "DUT" in its shortage
// line.
#include <algorithm>
#include <array>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

class BBMgr_OstrelMPF_V2 final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_OstrelMPF_V2(Args... args) : SlotPartitionScheme(partition::kOstrelMPFV2, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // The pages behind a counted partition's last valid page get no data.
    bool ImagePageReplaced(u32 block, u32 page) override { return BehindValidPages(block, page); }
    ~BBMgr_OstrelMPF_V2() override { dbgputs("BBMgr_OstrelMPF_V2: dtor\n"); }

protected:
    void SlotsRead() override;

private:
    // Whether page `page` of `block` lies behind the last valid page of a counted partition's
    // last data block.
    bool BehindValidPages(u32 block, u32 page) const;

    // Partitions before this index have no valid page count.
    static constexpr u32 kFirstCounted = 4;

    std::array<u32, 16> m_PartValidPageCnt{};
    u32 m_UsedPartCnt = 0; // the used partitions from partition 1 up to the first unused one
};

BB_SCHEME_UNIT(BBMgr_OstrelMPF_V2, "Ostrel Multiple Partition V2 style", partition::kOstrelMPFV2.file, 221)

void BBMgr_OstrelMPF_V2::SlotsRead()
{
    constexpr u16 kLineMissingKey = 205;
    m_UsedPartCnt = 0;
    while (m_UsedPartCnt < 16 && m_slots.IsPartitionUsed(m_UsedPartCnt))
        ++m_UsedPartCnt;
    for (u32 i = kFirstCounted; i < m_UsedPartCnt; ++i)
        SFValueGetPrivate(strprintf("QMP Partition %d validpagecnt", static_cast<int>(i + 1)).c_str(),
                          &m_PartValidPageCnt[i], kLineMissingKey, partition::kOstrelMPFV2.file);
}

// A page behind the valid page count in the partition's last data block gets no data in any
// socket. The count is a position within the partition's data; one that lies before the last
// data block wraps around in 32 bits and trims nothing, as does one at or past its last page.
bool BBMgr_OstrelMPF_V2::BehindValidPages(u32 block, u32 page) const
{
    for (u32 i = kFirstCounted; i < m_UsedPartCnt; ++i) {
        const u32 length = m_slots.m_PartLength[i];
        if (block != m_slots.m_PartStart[i] + length - 1)
            continue;
        const u32 last = m_PartValidPageCnt[i] - (length - 1) * m_pages_per_blk;
        if (last < page && page < m_pages_per_blk)
            return true;
    }
    return false;
}

void BBMgr_OstrelMPF_V2::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    mode = DATA_MODE_GANG;
    if (BehindValidPages(block, page)) {
        std::fill_n(data, 4, nullptr);
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
}
