// A plain bit-serial encoder of the Y3800 page parity, written from the code's definition: the
// t = 4 generator over GF(2^13) as its coefficient row (character i = coefficient of x^i), the
// data most significant bit first, the 52-bit remainder highest power first into 7 bytes.
#pragma once

#include <array>
#include <bitset>
#include <span>
#include <string_view>

#include "platform/types.h"

namespace y3800test {

inline std::array<u8, 7> ReferenceParity(std::span<const u8> data)
{
    constexpr std::string_view kRow = "11010101011000011101010111000010000011000100101000101";
    constexpr std::size_t kBits = kRow.size() - 1; // 52
    std::bitset<kBits> g, r;
    for (std::size_t i = 0; i < kBits; ++i)
        g[i] = kRow[i] == '1';
    for (u8 byte : data)
        for (int b = 7; b >= 0; --b) {
            const bool feedback = (((byte >> b) & 1) != 0) != r[kBits - 1];
            r <<= 1;
            if (feedback)
                r ^= g;
        }
    std::array<u8, 7> out{};
    for (std::size_t k = 0; k < kBits; ++k)
        if (r[kBits - 1 - k])
            out[k / 8] = static_cast<u8>(out[k / 8] | (0x80 >> (k % 8)));
    return out;
}

} // namespace y3800test
