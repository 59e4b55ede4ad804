// A model of the XSR sector codes that walks a 512-byte sector bit by bit over its bit addresses
// a = 8 i' + b, written from the codes' definitions: the tests judge the codecs and the pages
// built with them against it.
#pragma once

#include <array>

#include "platform/types.h"

namespace xsrmodel {

// Address bits of each code byte, from the high pair to the low pair.
using Arrangement = std::array<std::array<unsigned, 4>, 3>;
inline constexpr Arrangement kGetEcc8{{{8, 7, 6, 5}, {0, 11, 10, 9}, {4, 3, 2, 1}}};
inline constexpr Arrangement kGetEcc16{{{9, 8, 7, 6}, {1, 0, 11, 10}, {5, 4, 3, 2}}};
inline constexpr Arrangement kEccGenM{{{7, 6, 5, 4}, {11, 10, 9, 8}, {3, 2, 1, 0}}};

// The inverted code of d[0..511] with byte i at address i ^ index_xor.
inline std::array<u8, 3> code(const u8* d, unsigned index_xor, const Arrangement& arrangement)
{
    unsigned p1[12] = {}, p0[12] = {};
    for (unsigned i = 0; i < 512; ++i)
        for (unsigned b = 0; b < 8; ++b) {
            if (!((d[i] >> b) & 1u))
                continue;
            const unsigned a = 8 * (i ^ index_xor) + b;
            for (unsigned j = 0; j < 12; ++j)
                ((a >> j) & 1u ? p1 : p0)[j] ^= 1u;
        }
    std::array<u8, 3> out{};
    for (unsigned byte = 0; byte < 3; ++byte) {
        unsigned v = 0;
        for (unsigned n = 0; n < 4; ++n) {
            const unsigned j = arrangement[byte][n];
            v |= p1[j] << (7 - 2 * n);
            v |= p0[j] << (6 - 2 * n);
        }
        out[byte] = static_cast<u8>(~v);
    }
    return out;
}

inline std::array<u8, 3> get_ecc(const u8* d, unsigned word_size)
{
    return code(d, 0, word_size == 1 ? kGetEcc8 : kGetEcc16);
}
inline std::array<u8, 3> ecc_genm(const u8* d) { return code(d, 3, kEccGenM); }

} // namespace xsrmodel
