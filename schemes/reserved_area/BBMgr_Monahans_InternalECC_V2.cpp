// "Monahans with InternalECC V2": the on-chip ECC is off for the first "OMAP ECC Block Cnt"
// blocks, whose table page then carries the 6-byte Monahans code; otherwise the code's fields
// are cleared as for the on-chip ECC.
#include "bbm/SchemeUnit.h"
#include "schemes/reserved_area/monahans_core.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Monahans_InternalECC_V2";
constexpr int kOnChipEccOff = 0;
constexpr int kOnChipEccOn = 15;
} // namespace

class BBMgr_Monahans_InternalECC_V2 final : public reserved_area::MonahansCore {
public:
    template <class... Args>
    explicit BBMgr_Monahans_InternalECC_V2(Args... args) : MonahansCore(kFile, 16, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    int QueryExpOnChipECCState(int block) override
    {
        return m_omap_ecc_blk_cnt > block ? kOnChipEccOff : kOnChipEccOn;
    }

    int m_omap_ecc_blk_cnt = 1; // blocks from block 0 with the on-chip ECC off

protected:
    void ReadLeadingSettings() override
    {
        m_omap_ecc_blk_cnt = 1;
        u32 value = 0;
        if (m_prog_api_p->SFValueGet("OMAP ECC Block Cnt", &value))
            m_omap_ecc_blk_cnt = static_cast<int>(value);
    }
    bool CodeFits() override { return m_omap_ecc_blk_cnt > 0 ? SectorCodesFit() : OnChipFieldsFit(); }
    // Block 0's answer decides: its own code while the on-chip ECC is off for it.
    void FillTableSpare(std::span<u8> page) override
    {
        if (m_omap_ecc_blk_cnt <= 0) {
            ClearOnChipFields(page);
            return;
        }
        PlaceMonahansCodes(page);
    }
};

BB_SCHEME_UNIT(BBMgr_Monahans_InternalECC_V2, "Monahans with InternalECC V2", kFile, 233)
