// An independent model of the Kolvaro chunk parity for the tests: the code's six-symbol shift
// register with the generator's coefficients alpha^966, alpha^303, alpha^603, alpha^308,
// alpha^976 and alpha^15, over a field built by shift and add.
#pragma once

#include <array>
#include <span>

#include "tests/ecc/bch_reference.h"

namespace kolvaromodel {

constexpr unsigned kM = 10;
constexpr u32 kPoly = 0x409; // x^10 + x^3 + 1

inline std::array<u8, 8> RegisterParity(std::span<const u8> chunk)
{
    const auto a = [](u64 e) { return bchref::gf_pow(2, e, kM, kPoly); };
    const std::array<u32, 6> g = {a(966), a(303), a(603), a(308), a(976), a(15)};
    std::array<u32, 6> r{};
    for (u8 byte : chunk) {
        u32 s = 0;
        for (unsigned j = 0; j < 8; ++j)
            s |= u32{(byte >> j) & 1u} << (9 - j);
        const u32 f = s ^ r[0];
        for (std::size_t i = 0; i < 5; ++i)
            r[i] = r[i + 1] ^ bchref::gf_mul(f, g[i], kM, kPoly);
        r[5] = bchref::gf_mul(f, g[5], kM, kPoly);
    }
    u64 bits = 0;
    for (u32 v : r)
        for (unsigned j = 0; j < 10; ++j)
            bits = bits << 1 | ((v >> j) & 1u);
    std::array<u8, 8> out;
    for (std::size_t i = 0; i < 8; ++i)
        out[i] = static_cast<u8>(bits >> (56 - 8 * i));
    return out;
}

} // namespace kolvaromodel
