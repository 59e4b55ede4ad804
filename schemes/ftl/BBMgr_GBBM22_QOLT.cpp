#include "bbm/SchemeUnit.h"
#include "schemes/ftl/gbbm22_smd_core.h"

namespace {
constexpr gbbm::SmdUnit kUnit{
    .file = "..\\BBMgr_GBBM22_QOLT",
    .ctor_line = "BBMgr_GBBM22_QOLT::ctor\n",
    .rebuild_at_first_page = true,
};
} // namespace

// QOLT GBBM 2.2: the SMD image format's layout, with the pages, special blocks and replacements
// made again whenever page 0 of logical block 0 is asked for, so that every program or verify pass
// from the first block starts from the current bad-block lists.
class BBMgr_GBBM22_QOLT final : public Gbbm22SmdCore {
public:
    template <class... Args>
    explicit BBMgr_GBBM22_QOLT(Args... args) : Gbbm22SmdCore(kUnit, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_GBBM22_QOLT() override { dbgputs("BBMgr_GBBM22_QOLT: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_GBBM22_QOLT, "QOLT GBBM v2.2", kUnit.file, 112)
