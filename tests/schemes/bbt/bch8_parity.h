// The 13 parity bytes of the t = 8 BCH code over GF(2^13) (x^13 + x^4 + x^3 + x + 1) from its
// definition, for the table schemes' tests: the data bytes enter least or most significant bit
// first, and the remainder, highest power first, fills the bytes in the same bit order.
#pragma once

#include <vector>

#include "tests/ecc/bch_reference.h"

namespace bbttest {

inline std::vector<u8> Bch8Parity(const std::vector<u8>& bytes, bool lsb_first)
{
    static const bchref::Bits g = bchref::generator(13, 0x201B, 8);
    const bchref::Bits r = bchref::remainder(bchref::stream_of(bytes, lsb_first), g);
    std::vector<u8> p(13, 0);
    for (unsigned s = 0; s < 104; ++s)
        if (r[103 - s])
            p[s / 8] = static_cast<u8>(p[s / 8] | (lsb_first ? 1u << (s % 8) : 0x80u >> (s % 8)));
    return p;
}

} // namespace bbttest
