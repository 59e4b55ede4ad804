// An independent model of binary BCH codes for the codec tests: field arithmetic by shift and
// add (no tables), generators as products of minimal polynomials, the remainder by plain
// bit-serial division and syndromes by Horner's rule. Polynomials over GF(2) are vectors of
// 0/1 coefficients, index = power of x; bit streams are vectors of 0/1, highest power first.
#pragma once

#include <set>
#include <span>
#include <vector>

#include "platform/types.h"

namespace bchref {

using Bits = std::vector<u8>;

inline u32 gf_mul(u32 a, u32 b, unsigned m, u32 poly)
{
    u32 r = 0;
    for (; b; b >>= 1) {
        if (b & 1)
            r ^= a;
        a <<= 1;
        if (a >> m)
            a ^= poly;
    }
    return r;
}

inline u32 gf_pow(u32 a, u64 e, unsigned m, u32 poly)
{
    u32 r = 1;
    for (; e; e >>= 1) {
        if (e & 1)
            r = gf_mul(r, a, m, poly);
        a = gf_mul(a, a, m, poly);
    }
    return r;
}

// Minimal polynomial of beta: the product of (x + c) over its distinct conjugates c.
inline Bits minimal_polynomial(u32 beta, unsigned m, u32 poly)
{
    std::vector<u32> p{1};
    u32 c = beta;
    do {
        std::vector<u32> q(p.size() + 1, 0);
        for (std::size_t i = 0; i < p.size(); ++i) {
            q[i + 1] ^= p[i];
            q[i] ^= gf_mul(p[i], c, m, poly);
        }
        p = q;
        c = gf_mul(c, c, m, poly);
    } while (c != beta);
    Bits bits;
    for (u32 v : p)
        bits.push_back(static_cast<u8>(v)); // 0 or 1 for a minimal polynomial
    return bits;
}

inline Bits multiply(const Bits& a, const Bits& b)
{
    Bits r(a.size() + b.size() - 1, 0);
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i])
            for (std::size_t j = 0; j < b.size(); ++j)
                r[i + j] ^= b[j];
    return r;
}

// Product of the distinct minimal polynomials of alpha^1, alpha^3, .., alpha^(2t - 1).
inline Bits generator(unsigned m, u32 poly, unsigned t)
{
    Bits g{1};
    std::set<u32> used; // every conjugate of the minimal polynomials taken so far
    for (unsigned j = 1; j < 2 * t; j += 2) {
        const u32 beta = gf_pow(2, j, m, poly);
        if (used.count(beta))
            continue;
        u32 c = beta;
        do {
            used.insert(c);
            c = gf_mul(c, c, m, poly);
        } while (c != beta);
        g = multiply(g, minimal_polynomial(beta, m, poly));
    }
    return g;
}

// Remainder of (message * x^deg g) by g, coefficient i = power x^i, bit-serial LFSR.
inline Bits remainder(const Bits& message, const Bits& g)
{
    const std::size_t p = g.size() - 1;
    Bits r(p, 0);
    for (u8 bit : message) {
        const u8 feedback = static_cast<u8>(bit ^ r[p - 1]);
        for (std::size_t i = p - 1; i > 0; --i)
            r[i] = static_cast<u8>(r[i - 1] ^ (feedback & g[i]));
        r[0] = static_cast<u8>(feedback & g[0]);
    }
    return r;
}

// Value of a bit stream (highest power first) at x = a.
inline u32 evaluate(const Bits& stream, u32 a, unsigned m, u32 poly)
{
    u32 v = 0;
    for (u8 bit : stream)
        v = gf_mul(v, a, m, poly) ^ bit;
    return v;
}

// The bits of bytes in stream order, each byte most or least significant bit first.
inline Bits stream_of(std::span<const u8> bytes, bool lsb_first)
{
    Bits s;
    for (u8 b : bytes)
        for (int j = 0; j < 8; ++j)
            s.push_back(static_cast<u8>((b >> (lsb_first ? j : 7 - j)) & 1));
    return s;
}

// A code word (message stream, then the remainder highest power first) has zero syndromes at
// alpha^1 .. alpha^(2t).
inline bool syndromes_zero(const Bits& message, const Bits& rem, unsigned m, u32 poly, unsigned t)
{
    Bits word = message;
    for (std::size_t i = rem.size(); i-- > 0;)
        word.push_back(rem[i]);
    for (unsigned i = 1; i <= 2 * t; ++i)
        if (evaluate(word, gf_pow(2, i, m, poly), m, poly) != 0)
            return false;
    return true;
}

// The parity of bytes entered most significant bit first: the remainder highest power first,
// packed most significant bit first into `bytes` bytes, zero bits behind it.
inline std::vector<u8> msb_first_parity(std::span<const u8> data, unsigned m, u32 poly, unsigned t, std::size_t bytes)
{
    const Bits r = remainder(stream_of(data, false), generator(m, poly, t));
    std::vector<u8> out(bytes, 0);
    for (std::size_t i = 0; i < r.size(); ++i) {
        const std::size_t bit = r.size() - 1 - i; // stream position of x^i
        if (r[i] && bit / 8 < bytes)
            out[bit / 8] = static_cast<u8>(out[bit / 8] | 0x80 >> (bit % 8));
    }
    return out;
}

// Pseudo-random bytes, the same for every run.
inline std::vector<u8> pattern(std::size_t n, u32 seed)
{
    std::vector<u8> v(n);
    u32 x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<u8>(x >> 24);
    }
    return v;
}

} // namespace bchref
