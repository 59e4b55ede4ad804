// The GMPF table scheme for the MPC8313 NAND flash controller (id 291): the table page of a
// 512 + 16-byte page, table bytes 0 .. 511, the signature and version at 523 .. 527 and the
// controller's 3-byte Hamming code of each 512 bytes at 518 + 3 j.
#pragma once

#include "ecc/Hamming512.h"
#include "schemes/controller_ecc/gmpf_variants.h"

class BBMgr_GMPF_MPC8313_ECC_BBT : public gmpf::GmpfBbtScheme {
public:
    template <class... Args>
    explicit BBMgr_GMPF_MPC8313_ECC_BBT(Args... args)
        : GmpfBbtScheme(gmpf::kGmpfMpc8313EccBbt, gmpf::kMpc8313Page, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device) { return PageNeeds(gmpf::kMpc8313Page, device); }

    // The SmartMedia Hamming code of page[offset .. offset + 511], complemented, into parity.
    static void Compute512_MPC8313(std::span<const u8> page, std::span<u8, 3> parity, u32 offset)
    {
        if (offset + kSectorBytes <= page.size())
            EccGen_S(page.data() + offset, parity.data());
    }

    static constexpr u32 kCodesAt = 518;

protected:
    void SectorCode(int, u32 j, std::span<u8> page, bool lines) override
    {
        const u32 at = kCodesAt + 3 * j;
        if (at + 3 > page.size())
            return;
        const std::span<u8, 3> code(page.subspan(at, 3));
        Compute512_MPC8313(page, code, kSectorBytes * j);
        if (lines && m_debug_level >= 1)
            Post("ecc-tbl0Check %X %X %X %X   %X %X %X", page[0], page[1], page[2], page[3], code[0], code[1], code[2]);
    }
};
