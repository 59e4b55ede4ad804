// GF(2^m) with fixed-size tables, the field record that the Reed-Solomon sector code
// (ReedSolomonECC.h) embeds by value in the schemes that use it.
//
// Elements are bit patterns, bit i the coefficient of x^i; the primitive element is x (2).
// The tables have room for fields up to degree 10; the schemes build degree 10 (1024
// elements, x^10 + x^3 + 1). The product is computed bit by bit; the power table is built
// from it once, when the field is constructed.
#pragma once

#include <array>
#include <bit>
#include <stdexcept>

#include "platform/types.h"

class BinaryGaloisField {
public:
    static constexpr unsigned kMaxDegree = 10;
    static constexpr u32 kTableSize = u32{1} << kMaxDegree;
    // One primitive polynomial per degree 0 .. 16 (none for degrees 0 and 1).
    static constexpr u32 kPrimPoly[17] = {0,     0,     0x7,    0xB,    0x13,   0x25,   0x43,   0x89,    0x11D,
                                          0x211, 0x409, 0x805, 0x1053, 0x201B, 0x4443, 0x8003, 0x1100B};

    // The field of degree m, 2 .. kMaxDegree (std::invalid_argument otherwise).
    explicit BinaryGaloisField(unsigned m = kMaxDegree)
    {
        if (m < 2 || m > kMaxDegree)
            throw std::invalid_argument("BinaryGaloisField: degree out of range");
        m_PrimPoly = kPrimPoly[m];
        m_Alpha = 2;
        m_NumElements = u32{1} << m;
        m_Elements.fill(0);
        m_AlphaTable.fill(0);
        m_IndexTable.fill(0);
        for (u32 k = 0; k < m_NumElements; ++k)
            m_Elements[k] = static_cast<u16>(k);
        m_AlphaTable[0] = 1;
        m_IndexTable[0] = 1;
        for (u32 i = 1; i < m_NumElements; ++i) {
            m_AlphaTable[i] = static_cast<u16>(Multiply(m_AlphaTable[i - 1], m_Alpha));
            m_IndexTable[m_AlphaTable[i]] = static_cast<s16>(i);
        }
    }

    // The field product: the carry-less product of the low 16 bits of a with b, reduced by
    // the primitive polynomial from its highest set bit down.
    u32 Multiply(u32 a, u32 b) const
    {
        u32 p = 0;
        for (unsigned j = 0; j < 16; ++j)
            if ((a >> j) & 1)
                p ^= b << j;
        const int deg = Order(m_PrimPoly);
        for (int j = Order(p); j >= deg; --j)
            if ((p >> j) & 1)
                p ^= m_PrimPoly << (j - deg);
        return p;
    }

    // alpha^i. A negative i counts backwards from alpha^0 (alpha^-1 = alpha^(2^m - 2)).
    u32 AlphaFromIndex(int i) const
    {
        const int n = static_cast<int>(m_NumElements - 1);
        const int r = i % n;
        return m_AlphaTable[static_cast<unsigned>(r < 0 ? r + n : r)];
    }

    // Index of the highest set bit of v; 0 for 0 and for 1.
    static int Order(u32 v) { return v == 0 ? 0 : std::bit_width(v) - 1; }

    u32 m_PrimPoly;    // bit i = coefficient of x^i
    u32 m_Alpha;       // the primitive element, x
    u32 m_NumElements; // 2^m
    std::array<u16, kTableSize> m_Elements;   // entry k = k
    std::array<u16, kTableSize> m_AlphaTable; // entry i = alpha^i, i < 2^m (entry 2^m - 1 = 1 again)
    std::array<s16, kTableSize> m_IndexTable; // entry alpha^i = i, i = 1 .. 2^m - 1; entry 0 = 1
};
