// An independent model of Reed-Solomon code words for the codec tests: symbols cut from a
// bit stream, and polynomials over GF(2^m) evaluated by Horner's rule with the table-free
// arithmetic of the BCH model. Polynomials are vectors of symbols, highest power first.
#pragma once

#include <span>
#include <vector>

#include "tests/ecc/bch_reference.h"

namespace rsref {

using Symbols = std::vector<u32>;

// `count` symbols of `width` bits from bytes (each XOR flip) read least significant bit
// first; stream bits at and past `bits` count as 0.
inline Symbols symbols_of(std::span<const u8> bytes, std::size_t bits, u8 flip, unsigned width, std::size_t count)
{
    const bchref::Bits stream = bchref::stream_of(std::vector<u8>(bytes.begin(), bytes.end()), true);
    Symbols s(count, 0);
    for (std::size_t j = 0; j < count; ++j)
        for (unsigned b = 0; b < width; ++b) {
            const std::size_t k = width * j + b;
            if (k < bits)
                s[j] |= u32{static_cast<u8>(stream[k] ^ ((flip >> (k % 8)) & 1))} << b;
        }
    return s;
}

// Value of a polynomial (highest power first) at x = a.
inline u32 evaluate(const Symbols& poly_high_first, u32 a, unsigned m, u32 poly)
{
    u32 v = 0;
    for (u32 c : poly_high_first)
        v = bchref::gf_mul(v, a, m, poly) ^ c;
    return v;
}

// Whether the code word vanishes at alpha^1 .. alpha^roots.
inline bool has_roots(const Symbols& word, unsigned roots, unsigned m, u32 poly)
{
    for (unsigned i = 1; i <= roots; ++i)
        if (evaluate(word, bchref::gf_pow(2, i, m, poly), m, poly) != 0)
            return false;
    return true;
}

// Remainder of message(x) * x^roots by (x + alpha)(x + alpha^2) .. (x + alpha^roots) by long
// division; entry k = coefficient of x^k.
inline Symbols remainder(const Symbols& message_high_first, unsigned roots, unsigned m, u32 poly)
{
    Symbols g{1}; // entry k = coefficient of x^k
    for (unsigned i = 1; i <= roots; ++i) {
        const u32 a = bchref::gf_pow(2, i, m, poly);
        Symbols next(g.size() + 1, 0);
        for (std::size_t k = 0; k < g.size(); ++k) {
            next[k + 1] ^= g[k];
            next[k] ^= bchref::gf_mul(g[k], a, m, poly);
        }
        g = next;
    }
    Symbols word = message_high_first;
    word.resize(word.size() + roots, 0);
    for (std::size_t j = 0; j + roots < word.size(); ++j) {
        const u32 c = word[j];
        for (unsigned k = 0; k <= roots; ++k)
            word[j + k] ^= bchref::gf_mul(c, g[roots - k], m, poly);
    }
    return Symbols(word.rbegin(), word.rbegin() + roots);
}

} // namespace rsref
