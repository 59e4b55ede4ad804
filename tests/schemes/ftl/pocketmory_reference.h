// An independent model of the PocketMory page code for the tests: the 7-byte parity by
// bit-serial division by g = 0x3CF650C4FC8BFD, and the spare area worked out byte by byte.
#pragma once

#include <array>
#include <vector>

#include "tests/ecc/bch_reference.h"

namespace pocketmorytest {

inline std::array<u8, 7> RefParity(const u8* data, std::size_t n)
{
    constexpr u64 kG = 0x3CF650C4FC8BFDull;
    bchref::Bits g;
    for (unsigned i = 0; i <= 53; ++i)
        g.push_back(static_cast<u8>((kG >> i) & 1));
    const bchref::Bits rem = bchref::remainder(bchref::stream_of({data, n}, false), g);
    std::array<u8, 7> out{};
    for (unsigned s = 0; s < 53; ++s) // highest coefficient first
        if (rem[52 - s])
            out[s / 8] = static_cast<u8>(out[s / 8] | (0x80 >> (s % 8)));
    return out;
}

// The spare area of a built page of `main` bytes (2048 or 4096), `spare_bytes` long.
inline std::vector<u8> RefSpare(const std::vector<u8>& page, std::size_t main, std::size_t spare_bytes, bool context)
{
    std::vector<u8> sp(spare_bytes, 0xFF);
    sp[1] = 0x00;
    sp[8] = context ? 0x00 : 0xFF;
    const std::size_t first = main == 2048 ? 16 : 24, own = main == 2048 ? 48 : 88;
    for (std::size_t k = 0; k < main / 512; ++k) {
        const auto p = RefParity(page.data() + 512 * k, 512);
        std::copy(p.begin(), p.end(), sp.begin() + static_cast<std::ptrdiff_t>(first + 8 * k));
        sp[first + 8 * k + 7] = 0x00;
    }
    std::vector<u8> w(512, 0xFF);
    std::copy(sp.begin() + 4, sp.begin() + static_cast<std::ptrdiff_t>(own), w.begin());
    const auto p = RefParity(w.data(), 512);
    for (std::size_t c = 0; c < 2; ++c) {
        std::copy(p.begin(), p.end(), sp.begin() + static_cast<std::ptrdiff_t>(own + 8 * c));
        sp[own + 8 * c + 7] = 0x00;
    }
    return sp;
}

} // namespace pocketmorytest
