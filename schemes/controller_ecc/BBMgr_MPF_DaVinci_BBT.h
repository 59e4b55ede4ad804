// The DaVinci GMPF table scheme (id 318): the image's own page 0 of the two table blocks with
// the socket's bad blocks cleared in its table bytes, swapped on a 16-bit bus, and the
// Reed-Solomon code of each 512-byte sector at 2054 + 16 c.
#pragma once

#include "ecc/ReedSolomonECC.h"
#include "schemes/controller_ecc/gmpf_variants.h"

class BBMgr_MPF_DaVinci_BBT : public gmpf::GmpfBbtScheme {
public:
    template <class... Args>
    explicit BBMgr_MPF_DaVinci_BBT(Args... args) : GmpfBbtScheme(gmpf::kMpfDaVinciBbt, gmpf::kDaVinciBbtPage, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device) { return PageNeeds(gmpf::kDaVinciBbtPage, device); }

    static constexpr u32 kParityBytes = 10;
    static constexpr u32 kCodesAt = 2054;
    static constexpr u32 kCodeStride = 16;

    // The RS(520, 512) parity over GF(2^10) of data[0 .. 511] into parity[0 .. 9].
    static void Compute512_ReedSolomon(std::span<const u8, kSectorBytes> data, std::span<u8, kParityBytes> parity);

protected:
    void SectorCode(int s, u32 c, std::span<u8> page, bool lines) override;
};
