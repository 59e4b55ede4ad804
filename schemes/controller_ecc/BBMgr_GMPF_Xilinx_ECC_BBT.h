// The GMPF partition scheme with the Xilinx ECC table page (id 289): with "BBT Enabled" 0 page
// 0 of the last two logical blocks carries the socket's table from byte 0, the signature at
// spare byte 8 (page byte 2056) and the Xilinx code of each 512 bytes from spare byte 52 (page
// byte 2100). It announces the table style but never recognises a table at power-up.
#pragma once

#include "schemes/controller_ecc/gmpf_variants.h"

class BBMgr_GMPF_Xilinx_ECC_BBT : public gmpf::GmpfBbtScheme {
public:
    template <class... Args>
    explicit BBMgr_GMPF_Xilinx_ECC_BBT(Args... args)
        : GmpfBbtScheme(gmpf::kGmpfXilinxEccBbt, gmpf::kXilinxPage, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The Xilinx code of page[offset .. offset + 511] into code[0 .. 2].
    static void Compute512_Xil(std::span<const u8> page, std::span<u8, 3> code, u32 offset);

    static constexpr u32 kSignatureAt = 2056; // spare byte 8
    static constexpr u32 kCodesAt = 2100;     // spare byte 52

protected:
    // The page's layout is checked whatever the table flag.
    void CheckGeometry() override;
    void SectorCode(int s, u32 j, std::span<u8> page, bool lines) override;
};
