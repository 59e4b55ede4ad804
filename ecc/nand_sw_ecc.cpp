/*
 * Merges line and column parities into a 24-bit code, which a second function complements for
 * storage.
 */
#include "ecc/nand_sw_ecc.h"

#include "ecc/hamming.h"

namespace ecc {

namespace {
constexpr unsigned kAddressBits = 9;
constexpr u32 kLineMask = (1u << kAddressBits) - 1;
} // namespace

u32 NANDCalcSwEcc(std::span<const u8> data)
{
    // An empty run gives code 0, stored as FF FF FF.
    if (data.empty())
        return 0;
    const LineColumnParity p = line_column_parity_bits(data, kAddressBits);
    const u8 cp = column_parities(p.column); // CPc in bit c
    const auto bit = [cp](unsigned c) { return u32{(cp >> c) & 1u}; };
    // Bits k and k + 12 form a pair: the same address bit set, then clear.
    return bit(1) | bit(3) << 1 | bit(5) << 2 | (p.line_set & kLineMask) << 3 | bit(0) << 12 | bit(2) << 13 |
           bit(4) << 14 | (p.line_clear & kLineMask) << 15;
}

std::array<u8, 3> NANDSwEccStored(u32 code)
{
    return {static_cast<u8>(~code), static_cast<u8>(~code >> 8), static_cast<u8>(~code >> 16)};
}

} // namespace ecc
