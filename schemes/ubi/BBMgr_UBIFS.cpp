// The UBI partition scheme whose template pages are the header block's pages (one device page
// each) and which cuts a blank range at the end of the image range: the part that does not fit
// is dropped, and one more blank UBI block goes to the device's last block through logical
// block 0, in sockets without a bad block. Image blocks of UBIFS partitions are written as the
// image has them.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/ubi/ubi_core.h"

namespace {
constexpr ubi::UbiVariant kUbifsMpf{.file = "..\\BBMgr_UBIFS",
                                    .template_stride = 0,
                                    .clip_blank_range = true,
                                    .header_deselected = 1,
                                    .tail_deselected = true,
                                    .block0_selected = false};
} // namespace

class BBMgr_UBIFSMPF final : public ubi::UbiPartitionScheme {
public:
    template <class... Args>
    explicit BBMgr_UBIFSMPF(Args... args) : UbiPartitionScheme(kUbifsMpf, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // Every page of a blank-range block, and of logical block 0 where it stands for the block
    // cut from the image range: page 0 carries the template, the others nothing.
    bool ImagePageReplaced(u32 block, u32) override
    {
        if (block == 0)
            return m_BlankRangeClipped;
        return m_tot_real_img_blks <= block && block <= m_tot_img_blks && InBlankRange(block);
    }
    ~BBMgr_UBIFSMPF() override { dbgputs("BBMgr_UBIFSMPF: dtor\n"); }

protected:
    void MapSocketAfter(int s) override;
    // The device's last block too, where a blank block cut from the image range goes.
    bool TemplateBlock(const ubi::UbiPartInfo& p, u32 block) const override
    {
        return UbiPartitionScheme::TemplateBlock(p, block) || (m_BlankRangeClipped && block + 1 == m_dev_blocks);
    }
};

BB_SCHEME_UNIT(BBMgr_UBIFSMPF, "UBIFS Multiple Partition Style", kUbifsMpf.file, 282)

void BBMgr_UBIFSMPF::MapSocketAfter(int s)
{
    if (m_BlankRangeClipped)
        m_dwBlockMap[s][0] = m_bad_blk_cnt[s] == 0 ? m_dev_blocks - 1 : ubi::kNoBlock;
}

void BBMgr_UBIFSMPF::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    mode = DATA_MODE_GANG;
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    // Logical block 0 stands for the block cut from the end of the image range; a blank block
    // holds the template in page 0 only.
    const u32 held = block == 0 ? m_img_blocks - 1 : block;
    if (block != 0 && (block < m_tot_real_img_blks || block > m_tot_img_blks))
        return;
    for (u32 i = 0; i < m_parts_used; ++i) {
        if (!IsUbifs(i) || !m_Blank_info[i].holds(held))
            continue;
        if (page == 0)
            TemplateForSockets(i, block, mode, data, true);
        else
            data[0] = nullptr;
    }
}
