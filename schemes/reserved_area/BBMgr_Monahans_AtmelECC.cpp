// "Monahans with AtmelECC": the table page carries two 3-byte codes per sector; on a 16-bit bus
// "ECC Byte Swap Enable" keeps the code bytes in their own order instead of exchanging pairs.
#include "bbm/SchemeUnit.h"
#include "ecc/monahans_ecc.h"
#include "schemes/reserved_area/monahans_core.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Monahans_AtmelECC";
} // namespace

class BBMgr_Monahans_AtmelECC final : public reserved_area::MonahansCore {
public:
    template <class... Args>
    explicit BBMgr_Monahans_AtmelECC(Args... args) : MonahansCore(kFile, 16, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    u8 m_ecc_byte_swap = 0; // 1: on a 16-bit bus the code bytes stand in their own order

protected:
    void ReadCodeSettings() override
    {
        u32 value = 0;
        m_ecc_byte_swap = m_prog_api_p->SFValueGet("ECC Byte Swap Enable", &value) && value != 0 ? 1 : 0;
    }
    bool CodeFits() override { return SectorCodesFit(); }
    void FillTableSpare(std::span<u8> page) override
    {
        PlaceSectorCodes(page, [](const u8* sector, u8* code) { ECC_Monahans_2_3BByte(sector, code); },
                         m_dev_word_size == 2 && !m_ecc_byte_swap);
    }
};

BB_SCHEME_UNIT(BBMgr_Monahans_AtmelECC, "Monahans with AtmelECC", kFile, 201)
