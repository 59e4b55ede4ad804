#include <algorithm>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/skip/BBMgr_Skip.h"
#include "schemes/skip/blank_page.h"

namespace {
constexpr int kProgramList = 1;
constexpr u32 kNone = 0xFFFFFFFFu;
} // namespace

// The plain skip mapping; the trailing pages of the last selected block whose main area is
// blank are neither written nor verified.
class BBMgr_SkipEndFreePages final : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // Opens the search for the last selected block.
    void Initialize() override
    {
        m_lastprogblk = kNone;
        m_lastprogpage = kNone;
        BadBlockMgr::Initialize();
    }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        mode = DATA_MODE_GANG;
        if (m_lastprogblk == kNone && IsLastProgBlk(block)) {
            m_lastprogblk = block;
            m_lastprogpage = GetLastProgPage(block, page, mode, data, info);
            dbgprintf("m_lastprogblk = %X, m_lastprogpage = %X\n", m_lastprogblk, m_lastprogpage);
        }
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        if (block >= m_lastprogblk && page > m_lastprogpage)
            std::fill_n(data, 4, nullptr);
    }

    ~BBMgr_SkipEndFreePages() override { dbgputs("BBMgr_SkipEndFreePages: dtor\n"); }

    // True unless a later block of the device is selected in the program list; true at once
    // when the block itself is not selected.
    virtual bool IsLastProgBlk(u32 block)
    {
        if (m_prog_api_p->SectorSelectGet(kProgramList, block) == 0)
            return true;
        for (u32 b = block + 1; b < m_dev_blocks; ++b)
            if (m_prog_api_p->SectorSelectGet(kProgramList, b) != 0)
                return false;
        return true;
    }

    // The last page of the block that carries data when every page after it is free; kNone
    // (no page left out) when the last page carries data or every page is free. The pages are
    // asked in ascending order.
    virtual u32 GetLastProgPage(u32 block, u32, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
    {
        std::vector<bool> free(m_pages_per_blk);
        for (u32 p = 0; p < m_pages_per_blk; ++p)
            free[p] = IsPageFree(block, p, mode, data, info);
        // The first page from which on every page is free; the result is the page before it.
        u32 first_free = m_pages_per_blk;
        while (first_free > 0 && free[first_free - 1])
            --first_free;
        if (first_free == 0 || first_free == m_pages_per_blk)
            return kNone;
        return first_free - 1;
    }

    // True when the page's main area in the image is blank; the spare area is not looked at.
    virtual bool IsPageFree(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
    {
        mode = DATA_MODE_GANG;
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return skip::IsBlankData({data[0], m_mainarea_sz_bytes});
    }

    u32 m_lastprogblk = kNone;  // the last selected block, once found
    u32 m_lastprogpage = kNone; // its last page with data; kNone: no page is left out
};

BB_SCHEME_UNIT(BBMgr_SkipEndFreePages, "Skip End Free Pages", "..\\BBMgr_Skip_EndFreePages", 341)
