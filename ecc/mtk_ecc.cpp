/*
 * Packs the bit-address parities from the shared Hamming engine into four spare-area formats,
 * which differ in data length, inversion and the order of P and Q.
 */
#include "ecc/mtk_ecc.h"

#include <span>

#include "ecc/hamming.h"
#include "platform/endian.h"

namespace ecc {

void GetECCVal(const u8* data, u8* ecc)
{
    // 512 bytes hold 4096 bits, hence 12 address bits: eight in one byte, four in the next.
    const BitAddressParity p = bit_address_parity(std::span<const u8>(data, 512));
    ecc[0] = static_cast<u8>(p.Q);
    ecc[1] = static_cast<u8>((p.Q >> 8) & 0x0F);
    ecc[2] = static_cast<u8>(p.P);
    ecc[3] = static_cast<u8>((p.P >> 8) & 0x0F);
}

void make_ecc_256_ECC2(u8* ecc, const u8* data)
{
    constexpr u32 kEleven = 0x7FF;
    const BitAddressParity p = bit_address_parity(std::span<const u8>(data, 256));
    // The complement also sets the bits above bit 10, so each half is masked before merging.
    // All-zero data gives 0x7FF7FF, stored 7F F7 FF.
    const u32 e = (~p.P & kEleven) | ((~p.Q & kEleven) << 12);
    ecc[0] = static_cast<u8>(e >> 16);
    ecc[1] = static_cast<u8>(e >> 8);
    ecc[2] = static_cast<u8>(e);
}

void make_ecc_256_LE(u8* ecc, const u8* data)
{
    const BitAddressParity p = bit_address_parity(std::span<const u8>(data, 256));
    store_le16(ecc, static_cast<u16>(p.P));
    store_le16(ecc + 2, static_cast<u16>(p.Q));
}

void make_ecc_8_ECC2(u8* ecc, const u8* data)
{
    constexpr u32 kSix = 0x3F;
    const BitAddressParity p = bit_address_parity(std::span<const u8>(data, 8));
    // Eight bytes need six address bits; all-zero data gives 7F 7F.
    ecc[0] = static_cast<u8>((~p.Q & kSix) | (p.T ? 0u : 0x40u));
    ecc[1] = static_cast<u8>((~p.P & kSix) | 0x40u);
}

} // namespace ecc
