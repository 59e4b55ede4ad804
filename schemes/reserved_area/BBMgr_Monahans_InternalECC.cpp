// "Monahans with InternalECC": the device's on-chip ECC writes the spare-area code; the table
// page clears the code's fields.
#include "bbm/SchemeUnit.h"
#include "schemes/reserved_area/monahans_core.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Monahans_InternalECC";
constexpr int kOnChipEccOn = 15;
} // namespace

class BBMgr_Monahans_InternalECC final : public reserved_area::MonahansCore {
public:
    template <class... Args>
    explicit BBMgr_Monahans_InternalECC(Args... args) : MonahansCore(kFile, 16, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    int QueryExpOnChipECCState(int) override { return kOnChipEccOn; }

protected:
    bool CodeFits() override { return OnChipFieldsFit(); }
    void FillTableSpare(std::span<u8> page) override { ClearOnChipFields(page); }
};

BB_SCHEME_UNIT(BBMgr_Monahans_InternalECC, "Monahans with InternalECC", kFile, 230)
