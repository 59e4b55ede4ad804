// Multi bad block scheme multi partition style (id 243): 16 partitions in three groups, group 1
// block by block in place, group 2 in place in aligned pairs, group 3 on its partitions' good
// blocks by the skip walk; a bad block of groups 1 and 2 is written in no socket where it is
// bad, and a socket in which such a block holds image data fails at power-up; the special
// bad-block-mark table from the mark settings, one entry per spare byte.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/mbbs_partitions.h"
#include "schemes/partition/slot_partition.h"
#include "schemes/skip/BBMgr_Qualcomm.h"
#include "schemes/skip/bbmark_descriptor.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_MBBS_MPF";
constexpr u16 kLineNoMemory = 262;
constexpr partition::InPlaceRule kBlocks{
    .unit = 1,
    .chunk = 0,
};
constexpr partition::InPlaceRule kPairs{
    .unit = 2,
    .chunk = 0,
};
} // namespace

class BBMgr_MBBS_MPF final : public BBMgr_Qualcomm {
public:
    template <class... Args>
    explicit BBMgr_MBBS_MPF(Args... args)
        : BBMgr_Qualcomm(args...), m_mbbs(m_prog_api_p, kFile), m_special_bb_mark_p(m_prog_api_p)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override { m_mbbs.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        mode = DATA_MODE_GANG;
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        m_mbbs.WithholdUnmapped(block, mode, data);
    }
    bool BadBlocksReadNotify() override
    {
        const bool stop = BadBlockMgr::BadBlocksReadNotify();
        if (!stop)
            MapBlocks();
        return stop;
    }
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_special_bb_mark_p.get(); }
    int BBMDisturbBlankCheck() override { return 1; }
    // A partition of the in-place groups leaves its bad blocks without a device block, and
    // their pages are handed per socket, which the mass-storage engine's stream cannot carry:
    // a job that uses those groups is refused the engine before anything is touched.
    bool StreamedImageSupported() override
    {
        for (u32 k = 0; k < SkipGroupStart() && k < partition::kMbbsSlots; ++k)
            if (IsPartitionUsed(k))
                return false;
        return true;
    }
    ~BBMgr_MBBS_MPF() override
    {
        dbgputs("BBMgr_MBBS_MPF: dtor\n");
        m_mbbs.Release();
        m_special_bb_mark_p.reset();
    }

    bool IsPartitionUsed(u32 k) const { return m_mbbs.IsPartitionUsed(k); }

private:
    void MapBlocks();
    // The first slot of group 3: behind both bounds (a first bound above the second empties
    // group 2).
    u32 SkipGroupStart() const { return std::max(m_bbs_last_part[0], m_bbs_last_part[1]) + 1; }

    partition::MbbsPartitions m_mbbs;
    std::array<u32, 2> m_bbs_last_part{};
    skip::MarkDescriptor m_special_bb_mark_p;
};

BB_SCHEME_UNIT(BBMgr_MBBS_MPF, "Multi bad block scheme multi partition style", kFile, 243)

void BBMgr_MBBS_MPF::Initialize()
{
    BadBlockMgr::Initialize();
    FlashProgAPI& host = *m_prog_api_p;
    m_mbbs.ReadSlots(host, false);
    m_bbs_last_part[0] = m_mbbs.ReadBound(host, 0, 0);
    m_bbs_last_part[1] = m_mbbs.ReadBound(host, 1, 1);
    m_mbbs.CheckInPlace(host, m_dev_blocks, 0, m_bbs_last_part[0], kBlocks.unit);
    m_mbbs.CheckInPlace(host, m_dev_blocks, m_bbs_last_part[0] + 1, m_bbs_last_part[1], kPairs.unit);
    m_mbbs.CheckSkipApart(host, SkipGroupStart());
    m_mbbs.Deselect(host, m_dev_blocks);
    m_mbbs.AllocateSocketMemory(host, m_dev_blocks);
    if (!m_special_bb_mark_p &&
        !partition::BuildSettingsDescriptor(*this, m_special_bb_mark_p, m_dev_word_size * m_spare_words, kFile))
        host.ExceptionThrow(553, kLineNoMemory, kFile, partition::kMbbsNoMemory);
}

void BBMgr_MBBS_MPF::MapBlocks()
{
    FlashProgAPI& host = *m_prog_api_p;
    for (int s = 0; s < 4; ++s) {
        m_mbbs.FlagSocket(s, BadBlockList(s));
        m_mbbs.MapInPlace(host, s, 0, m_bbs_last_part[0], kBlocks);
        m_mbbs.MapInPlace(host, s, m_bbs_last_part[0] + 1, m_bbs_last_part[1], kPairs);
        m_mbbs.MapSkip(host, s, SkipGroupStart(), BadBlockList(s));
        m_mbbs.FailDroppedData(host, s, 0, m_bbs_last_part[0], kBlocks, m_pages_per_blk, m_page_sz_bytes);
        m_mbbs.FailDroppedData(host, s, m_bbs_last_part[0] + 1, m_bbs_last_part[1], kPairs, m_pages_per_blk,
                               m_page_sz_bytes);
    }
}
