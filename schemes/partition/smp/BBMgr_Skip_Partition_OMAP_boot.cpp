// Skip with Partition style (id 120): the SMP core over 16 partitions whose first partition is
// a boot area: every block of it but the last receives a copy of image block 0 (main and spare
// areas), read from the image once at Initialize into the host's work space.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/partition/smp/smp_variants.h"

namespace {
constexpr int kProgramList = 1;
constexpr u16 kLineWorkSpace = 187;
constexpr u16 kLineImageRead = 190;
constexpr u16 kLinePage = 214;
} // namespace

class BBMgr_SkipMPF_OMAP : public partition::smp::SmpPartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_SkipMPF_OMAP(Args... args)
        : SmpPartitionScheme(partition::smp::kSkipPartitionOmapBoot, args...),
          m_PageBytes(m_dev_word_size * (m_page_size + m_spare_words))
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_SkipMPF_OMAP() override { dbgputs("BBMgr_SkipMPF_OMAP: dtor\n"); }
    // The boot area's pages come from the copy of image block 0, per socket, which the
    // mass-storage engine's stream cannot carry.
    bool StreamedImageSupported() override { return false; }

    // The boot area's blocks get page `page` of the copy of image block 0 in every socket.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        if (m_PartCount == 0 || block > m_PartEnd[0]) {
            BBMgr_Skip::PageDataGet(block, page, mode, data, info);
            return;
        }
        // The copy holds the block's pages and nothing behind them.
        if (!m_WorkSpace_p || page >= m_pages_per_blk)
            Refuse(40, kLinePage, nullptr);
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < 4; ++s)
            data[s] = m_WorkSpace_p + std::size_t{page} * m_page_sz_bytes;
    }

    // The boot area's blocks other than image block 0 carry its copy in place of their own
    // image blocks.
    bool ImagePageReplaced(u32 block, u32) override
    {
        return m_PartCount != 0 && m_PartStart[0] <= block && block <= m_PartEnd[0] && block != 0;
    }

protected:
    // The boot area's blocks but its last go into list 1 and its last leaves it; all but one of
    // its blocks carry data.
    void PartitionsRead() override
    {
        for (u32 b = m_PartStart[0]; b < m_PartEnd[0]; ++b)
            m_prog_api_p->SectorSelectSet(kProgramList, b, true);
        m_prog_api_p->SectorSelectSet(kProgramList, m_PartEnd[0], false);
        m_PartLength[0] = m_PartSize[0] - 1;
    }

    void MapsTaken() override
    {
        void* base = nullptr;
        const u32 size = m_prog_api_p->WorkSpaceGet(&base);
        const u64 bytes = u64{m_pages_per_blk} * m_PageBytes;
        if (!base || size < bytes)
            Refuse(545, kLineWorkSpace, "Work Space not large enough, check Database !!!");
        m_WorkSpace_p = static_cast<u8*>(base);
        ImagePageInfo destination;
        destination.beg_data_p = m_WorkSpace_p;
        if (m_prog_api_p->ImageBufGet(0, &destination, static_cast<u32>(bytes)) != bytes)
            Refuse(552, kLineImageRead, "Image Error: block 0 could not be read.");
    }

private:
    u8* m_WorkSpace_p = nullptr;
    u32 m_PageBytes;
};

BB_SCHEME_UNIT(BBMgr_SkipMPF_OMAP, "Skip with Partition style", partition::smp::kSkipPartitionOmapBoot.file, 120)
