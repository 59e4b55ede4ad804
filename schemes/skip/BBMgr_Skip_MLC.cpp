/*
 * Hands a fixed page list to the shared MLC base, which does the rest; the class itself adds only
 * a destructor trace.
 */
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/skip/mlc_skip.h"

namespace {
constexpr skip::SkipUnit kUnit{
    .file = "..\\BBMgr_Skip_MLC",
};
// Static storage, so the list outlives the constructor call that passes it on.
constexpr u32 kBlock0Pages[] = {2, 3, 4, 5, 126, 127};
} // namespace

// Pages 2 to 5, 126 and 127 of logical block 0 are left unwritten.
class BBMgr_Skip_MLC final : public skip::MlcBlock0Skip {
public:
    template <class... Args>
    explicit BBMgr_Skip_MLC(Args... args) : MlcBlock0Skip(kUnit, kBlock0Pages, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_MLC() override { dbgputs("BBMgr_Skip_MLC: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_Skip_MLC, "Skip Bad Blocks for MLC", kUnit.file, 98)
