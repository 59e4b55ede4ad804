// The line and column parity engine of the NAND Hamming codes (one-bit correcting parity over
// a block of 2^k bytes), shared by the 512-byte codes and the YAFFS 256-byte code. Each code
// packs the same quantities into its own layout.
#pragma once

#include <bit>
#include <span>

#include "platform/types.h"

namespace ecc {

struct LineColumnParity {
    // XOR of all bytes: column parity c is the parity of the bits `kColumnMask[c]` of it.
    u8 column = 0;
    // Bit k: parity of all bits of the bytes whose index has bit k set (line_set) or clear
    // (line_clear). Bits at and above log2(block size) are 0.
    u32 line_set = 0;
    u32 line_clear = 0;
};

// Column parities CP0 .. CP5: bits 0, 2, 4, 6; 1, 3, 5, 7; 0, 1, 4, 5; 2, 3, 6, 7; 0 .. 3; 4 .. 7.
inline constexpr u8 kColumnMask[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};

inline constexpr bool parity8(u8 v) { return std::popcount(v) & 1; }

// The six column parities of an accumulated byte, CPc in bit c.
inline constexpr u8 column_parities(u8 column)
{
    u8 r = 0;
    for (unsigned c = 0; c < 6; ++c)
        r = static_cast<u8>(r | (parity8(column & kColumnMask[c]) << c));
    return r;
}

// Parities of a block whose size is a power of two. Byte i counts as index i ^ index_xor (a
// code that numbers the bytes of a group differently says so here).
LineColumnParity line_column_parity(std::span<const u8> block, u32 index_xor = 0);

// Parities of a block of any size over the low `address_bits` bits of the byte index; line bits at and above address_bits are 0. A block of 3 bytes has
// 2 address bits.
LineColumnParity line_column_parity_bits(std::span<const u8> block, unsigned address_bits, u32 index_xor = 0);

// Line parities k = first .. first + 3 interleaved: bit 2j the "clear" parity of k = first + j,
// bit 2j + 1 its "set" parity.
inline constexpr u8 interleave_lines(const LineColumnParity& p, unsigned first)
{
    u8 r = 0;
    for (unsigned j = 0; j < 4; ++j) {
        r = static_cast<u8>(r | (((p.line_clear >> (first + j)) & 1) << (2 * j)));
        r = static_cast<u8>(r | (((p.line_set >> (first + j)) & 1) << (2 * j + 1)));
    }
    return r;
}

// The third byte of the 3-byte codes: CP5 .. CP0 in bits 7 .. 2, then the "set" parity of
// line bit k in bit 1 and its "clear" parity in bit 0.
inline constexpr u8 columns_and_line(const LineColumnParity& p, unsigned k)
{
    const unsigned line = ((p.line_clear >> k) & 1) | (((p.line_set >> k) & 1) << 1);
    return static_cast<u8>(line | (column_parities(p.column) << 2));
}

// The parities of every bit address a = 8 i' + b of data bit b of byte i (i' = i ^ index_xor):
// bit k of P is the parity of the bits whose address has bit k set, bit k of Q of those with it
// clear, T of all bits. Address bits 0 to 2 select the bit within a byte (column parities), the
// bits above them the byte (line parities). The block's size is a power of two.
struct BitAddressParity {
    u32 P = 0;
    u32 Q = 0;
    bool T = false;
};
BitAddressParity bit_address_parity(std::span<const u8> block, u32 index_xor = 0);

} // namespace ecc
