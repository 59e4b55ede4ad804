#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/skip/mlc_skip.h"

namespace {
constexpr skip::SkipUnit kUnit{
    .file = "..\\BBMgr_Skip_MLC5",
};
} // namespace

// The second MLC scheme under another name: pages 4 to 9, 126 and 127 of logical block 0 are
// left unwritten.
class BBMgr_Skip_MLC5 final : public skip::MlcBlock0Skip {
public:
    template <class... Args>
    explicit BBMgr_Skip_MLC5(Args... args) : MlcBlock0Skip(kUnit, skip::kMlc2Block0Pages, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_MLC5() override { dbgputs("BBMgr_Skip_MLC5: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_Skip_MLC5, "Skip bad blocks MLC5", kUnit.file, 186)
