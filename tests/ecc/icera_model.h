// Independent models of the ICERA page codes for the tests: the BCH parity's own 64-bit shift
// register with its generator constant, run bit by bit, and the fragment code from its
// definition.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <span>

#include "platform/types.h"

namespace iceramodel {

// Every message bit (bytes taken from bit 0 up) enters at bit 0; at most 8139 bits.
inline std::array<u8, 8> RegisterParity(std::span<const u8> bytes)
{
    constexpr u64 kG = u64{0x00097479} << 32 | 0x8D860000u;
    const std::size_t bits = std::min<std::size_t>(8 * bytes.size(), 8139);
    u64 r = 0;
    for (std::size_t k = 0; k < bits; ++k) {
        const u64 f = ((bytes[k / 8] >> (k % 8)) & 1u) ^ (r & 1u);
        r >>= 1;
        if (f)
            r ^= kG;
    }
    std::array<u8, 8> out{};
    for (std::size_t i = 0; i < 8; ++i)
        out[i] = static_cast<u8>(r >> (8 * i));
    out[6] &= 0x0F;
    out[7] = 0;
    return out;
}

// Position code of the odd-weight bytes times 16, plus the check nibble of their XOR.
inline u16 FragmentCode(std::span<const u8> bytes)
{
    unsigned pos = 0, x = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (std::popcount(bytes[i]) & 1)
            pos ^= static_cast<unsigned>(i);
        x ^= bytes[i];
    }
    const auto c = [x](unsigned k) { return (x >> k) & 1u; };
    const unsigned nib = (c(0) ^ c(1) ^ c(5) ^ c(6) ^ c(7)) | (c(1) ^ c(3) ^ c(4) ^ c(7)) << 1 |
                         (c(0) ^ c(1) ^ c(2) ^ c(4) ^ c(6)) << 2 | (c(0) ^ c(2) ^ c(3) ^ c(5)) << 3;
    return static_cast<u16>(pos * 16 + nib);
}

} // namespace iceramodel
