#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/skip/blank_page.h"
#include "schemes/skip/mlc_skip.h"

namespace {
constexpr skip::SkipUnit kUnit{
    .file = "..\\BBMgr_Skip_MLC3",
};
} // namespace

// While the host programs (and only then: not in program-then-verify, not in verify), a page
// whose image data is blank is left unwritten, in every block.
class BBMgr_Skip_MLC3 final : public skip::MlcSkip {
public:
    template <class... Args>
    explicit BBMgr_Skip_MLC3(Args... args) : MlcSkip(kUnit, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        mode = DATA_MODE_GANG;
        // The whole page in bytes, spare area included, whatever the bus width.
        skip::WithholdBlankPageInProgram(*m_prog_api_p, block, page, data, m_page_sz_bytes);
    }

    ~BBMgr_Skip_MLC3() override { dbgputs("BBMgr_Skip_MLC3: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_Skip_MLC3, "Skip bad blocks MLC3", kUnit.file, 139)
