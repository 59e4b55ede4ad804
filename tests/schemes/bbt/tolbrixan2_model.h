// An independent model of the Tolbrixan2 parity for the tests, bit by bit from its definition:
// S1(k) and S0(k) the XOR of the bytes whose index has bit k set or clear, their bit parities at
// bits 2k + 1 and 2k (from bit 8 on for k >= 4), the column parities of the XOR of all bytes
// at bits 16 to 21.
#pragma once

#include <bit>
#include <cstddef>

#include "platform/types.h"

namespace tolbrixan2test {

inline u32 RefParity(const u8* data, std::size_t n)
{
    const unsigned bits = n <= 4 ? 2 : 7;
    u32 r = 0;
    u8 x = 0;
    for (std::size_t i = 0; i < n; ++i)
        x ^= data[i];
    for (unsigned k = 0; k < bits; ++k) {
        u8 s1 = 0, s0 = 0;
        for (std::size_t i = 0; i < n; ++i)
            ((i >> k) & 1 ? s1 : s0) ^= data[i];
        const unsigned at = k < 4 ? 2 * k : 8 + 2 * (k - 4);
        r |= u32(std::popcount(s0) & 1) << at;
        r |= u32(std::popcount(s1) & 1) << (at + 1);
    }
    const unsigned masks[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    for (unsigned c = 0; c < 6; ++c)
        r |= u32(std::popcount(unsigned(x & masks[c])) & 1) << (16 + c);
    return r;
}

} // namespace tolbrixan2test
