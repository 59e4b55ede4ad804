// "Monahans BBM": the relocation table page carries the 6-byte Monahans code of each sector.
#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/reserved_area/monahans_core.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Monahans";
} // namespace

class BBMgr_Monahans final : public reserved_area::MonahansCore {
public:
    template <class... Args>
    explicit BBMgr_Monahans(Args... args) : MonahansCore(kFile, 16, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Monahans() override { dbgputs("BBMgr_Monahans: dtor\n"); }

protected:
    bool CodeFits() override { return SectorCodesFit(); }
    void FillTableSpare(std::span<u8> page) override { PlaceMonahansCodes(page); }
};

BB_SCHEME_UNIT(BBMgr_Monahans, "Monahans BBM", kFile, 108)
