/*
 * Computes the two FCB integrity codes with pure functions that share no state.
 */
#include "ecc/imx_fcb.h"

namespace ecc {

u8 imx_fcb_parity(u8 d)
{
    auto bit = [d](unsigned i) { return (d >> i) & 1u; };
    // Linearity gives a quick check: 0x03 yields 0x1C ^ 0x16 = 0x0A, so only p1 and p3 are set.
    const unsigned p0 = bit(6) ^ bit(5) ^ bit(3) ^ bit(2);
    const unsigned p1 = bit(7) ^ bit(5) ^ bit(4) ^ bit(2) ^ bit(1);
    const unsigned p2 = bit(7) ^ bit(6) ^ bit(5) ^ bit(1) ^ bit(0);
    const unsigned p3 = bit(7) ^ bit(4) ^ bit(3) ^ bit(0);
    const unsigned p4 = bit(6) ^ bit(4) ^ bit(3) ^ bit(2) ^ bit(1) ^ bit(0);
    return static_cast<u8>(p0 | (p1 << 1) | (p2 << 2) | (p3 << 3) | (p4 << 4));
}

u32 imx_checksum32(std::span<const u8> bytes)
{
    u32 sum = 0;
    for (u8 b : bytes)
        sum += b;
    // Bytes 01 02 give 0xFFFFFFFC.
    return ~sum;
}

} // namespace ecc
