#include "bbm/SchemeUnit.h"
#include "schemes/ftl/gbbm22_smd_core.h"

namespace {
constexpr gbbm::SmdUnit kUnit{
    .file = "..\\BBMgr_GBBM22_SMDImageFormat",
    .ctor_line = "BBMgr_GBBM22_SMDImageFormat::ctor\n",
};
} // namespace

// GBBM 2.2 for the SMD image format: the pages are built at each power-up.
class BBMgr_GBBM22_SMDImageFormat final : public Gbbm22SmdCore {
public:
    template <class... Args>
    explicit BBMgr_GBBM22_SMDImageFormat(Args... args) : Gbbm22SmdCore(kUnit, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_GBBM22_SMDImageFormat() override { dbgputs("BBMgr_GBBM22_SMDImageFormat: dtor\n"); }
};

BB_SCHEME_UNIT(BBMgr_GBBM22_SMDImageFormat, "GBBM v2.2 for SMD Image Format", kUnit.file, 95)
