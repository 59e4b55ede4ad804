/*
 * Computes two 16-bit CRCs: one a byte at a time through a table built at compile time, the other
 * bit by bit, so it takes a generator chosen at run time.
 */
#include "ecc/crc16.h"

#include <array>

namespace ecc {

namespace {
constexpr std::array<u16, 256> kTable = [] {
    std::array<u16, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned r = v;
        for (int k = 0; k < 8; ++k)
            r = (r & 1) ? (r >> 1) ^ 0x8408u : r >> 1;
        t[v] = static_cast<u16>(r);
    }
    return t;
}();
} // namespace

u16 crc16_mcrf4xx(std::span<const u8> bytes)
{
    u16 r = 0xFFFF;
    for (const u8 b : bytes)
        r = static_cast<u16>((r >> 8) ^ kTable[(r ^ b) & 0xFF]);
    return r;
}

u16 crc16_msb_first(std::span<const u8> bytes, u16 poly, u16 init)
{
    u16 r = init;
    for (const u8 b : bytes) {
        // Lines the byte up with the register's top eight bits, so its bit 7 is tested first.
        r = static_cast<u16>(r ^ (u16{b} << 8));
        for (int k = 0; k < 8; ++k)
            r = static_cast<u16>((r & 0x8000) ? (r << 1) ^ poly : r << 1);
    }
    return r;
}

} // namespace ecc
