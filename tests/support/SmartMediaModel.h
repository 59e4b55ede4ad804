// The SmartMedia code of a 256-byte run (or of a 512-byte sector) worked out bit by bit,
// independent of the codecs: line parity LP(2k + 1) of the bits in bytes whose index has bit k
// set, LP(2k) of the others, column parities CP0 .. CP5 of bit positions 0,2,4,6 | 1,3,5,7 |
// 0,1,4,5 | 2,3,6,7 | 0..3 | 4..7; all inverted and stored as LP07 .. LP00, LP15 .. LP08,
// CP5 .. CP0 LP17 LP16 (1 1 for a 256-byte run, which has no LP16, LP17).
#pragma once

#include <array>
#include <span>

#include "platform/types.h"

namespace testsupport {

inline std::array<u8, 3> SmartMediaModel(std::span<const u8> run)
{
    unsigned lp[18] = {}, cp[6] = {};
    const unsigned index_bits = run.size() == 512 ? 9 : 8;
    const unsigned column_bits[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    for (unsigned i = 0; i < run.size(); ++i)
        for (unsigned bit = 0; bit < 8; ++bit) {
            if (!((run[i] >> bit) & 1))
                continue;
            for (unsigned k = 0; k < index_bits; ++k)
                lp[2 * k + ((i >> k) & 1)] ^= 1;
            for (unsigned c = 0; c < 6; ++c)
                cp[c] ^= (column_bits[c] >> bit) & 1;
        }
    std::array<u8, 3> code{};
    for (unsigned b = 0; b < 8; ++b) {
        code[0] = static_cast<u8>(code[0] | (!lp[b] << b));
        code[1] = static_cast<u8>(code[1] | (!lp[8 + b] << b));
    }
    code[2] = static_cast<u8>((lp[16] ? 0 : 1) | (lp[17] ? 0 : 2));
    for (unsigned c = 0; c < 6; ++c)
        code[2] = static_cast<u8>(code[2] | (!cp[c] << (c + 2)));
    return code;
}

} // namespace testsupport
