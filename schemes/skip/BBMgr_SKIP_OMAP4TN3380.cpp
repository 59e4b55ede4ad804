#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/skip/block0_skip.h"

namespace {
constexpr skip::SkipUnit kUnit{
    .file = "..\\BBMgr_SKIP_OMAP4TN3380",
};
} // namespace

// Logical block 0 on device block 0; the base evaluation still fails a socket whose block 0
// is bad.
class BBMgr_SKIP_OMAP4TN3380 final : public skip::Block0Skip {
public:
    template <class... Args>
    explicit BBMgr_SKIP_OMAP4TN3380(Args... args) : Block0Skip(kUnit, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_SKIP_OMAP4TN3380() override { dbgputs("BBMgr_SKIP_OMAP4TN3380: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_SKIP_OMAP4TN3380, "SKIP OMAP4TN3380", kUnit.file, 228)
