#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/skip/mlc_skip.h"

namespace {
constexpr skip::SkipUnit kUnit{
    .file = "..\\BBMgr_Skip_Monahans_ECC",
};
} // namespace

// An MLC skip without a page rule: every page gets its image data, as with the plain skip.
class BBMgr_Skip_Monahans_ECC final : public skip::MlcSkip {
public:
    template <class... Args>
    explicit BBMgr_Skip_Monahans_ECC(Args... args) : MlcSkip(kUnit, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_Monahans_ECC() override { dbgputs("BBMgr_Skip_Monahans_ECC: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_Skip_Monahans_ECC, "Skip With Monahans ECC", kUnit.file, 192)
