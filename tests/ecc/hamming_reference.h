// The line and column parities of the NAND Hamming codes, computed from their definition over
// every data bit (no packing, no complement): LP(2k + 1) is the parity of the bits of the
// bytes whose index has bit k set, LP(2k) of those with it clear; CP0 .. CP5 are the parities
// of the bit positions 0, 2, 4, 6 | 1, 3, 5, 7 | 0, 1, 4, 5 | 2, 3, 6, 7 | 0 .. 3 | 4 .. 7.
#pragma once

#include <array>
#include <span>

#include "platform/types.h"

namespace hamref {

struct Parities {
    u32 lp = 0; // bit n = LPn
    u8 cp = 0;  // bit c = CPc
};

// Byte i counts as index i ^ renumber; `address_bits` line parity pairs.
inline Parities of(std::span<const u8> data, unsigned address_bits, u32 renumber = 0)
{
    const u8 masks[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    Parities p;
    for (std::size_t i = 0; i < data.size(); ++i)
        for (unsigned b = 0; b < 8; ++b) {
            if (((data[i] >> b) & 1) == 0)
                continue;
            const u32 index = static_cast<u32>(i) ^ renumber;
            for (unsigned k = 0; k < address_bits; ++k)
                p.lp ^= u32{1} << (2 * k + ((index >> k) & 1));
            for (unsigned c = 0; c < 6; ++c)
                if ((masks[c] >> b) & 1)
                    p.cp = static_cast<u8>(p.cp ^ (1u << c));
        }
    return p;
}

// The parities of a 512-byte sector in three bytes: byte 0 LP07 .. LP00, byte 1 LP15 .. LP08,
// byte 2 CP5 .. CP0, LP17, LP16 (bit 7 .. bit 0). Byte i counts as index i ^ renumber.
inline std::array<u8, 3> packed512(std::span<const u8> sector, u32 renumber = 0)
{
    const Parities p = of(sector, 9, renumber);
    return {static_cast<u8>(p.lp), static_cast<u8>(p.lp >> 8), static_cast<u8>((p.lp >> 16) | (p.cp << 2))};
}

} // namespace hamref
