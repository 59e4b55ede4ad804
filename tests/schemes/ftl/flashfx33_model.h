// The FlashFX Pro 3.3 header page data from its field table, with a bit-serial IEEE 802.3
// CRC-32, for the tests of the family: this build's device (2048 blocks of 64 pages, 2048-byte
// main areas).
#pragma once

#include <cstring>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace ffx33test {

using Bytes = std::vector<u8>;
constexpr u32 D = 2048;
constexpr u32 kFlag = 0x10000000;

inline u32 Crc32Ieee(const u8* p, std::size_t n)
{
    u32 r = 0xFFFFFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        r ^= p[i];
        for (int k = 0; k < 8; ++k)
            r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    }
    return ~r;
}

inline void Le(Bytes& b, std::size_t at, u32 v, int n = 4)
{
    for (int k = 0; k < n; ++k)
        b[at + static_cast<std::size_t>(k)] = static_cast<u8>(v >> (8 * k));
}

// The header page data: L bytes (and the map entries behind them in `extra`), from the fields.
inline Bytes ModelHeader(u32 M, u32 serial, u32 next, const std::vector<std::pair<u32, u32>>& entries, u32 extra = 0)
{
    const u32 R = M + 2, L = 4 * R + 48;
    Bytes h(L + extra, 0xFF);
    std::memcpy(h.data(), "dBBM5.00", 8);
    Le(h, 8, serial);
    Le(h, 12, 12);
    Le(h, 16, 64, 2);
    h[18] = 11, h[19] = 0;
    Le(h, 20, R, 2);
    Le(h, 22, 0, 2);
    Le(h, 24, D - R);
    Le(h, 28, R);
    Le(h, 32, 1);
    Le(h, 36, next & 0xFFFFFF);
    Le(h, 40, 0);
    Le(h, 44, 0);
    for (const auto& [k, v] : entries)
        Le(h, 44 + 4 * std::size_t{k}, v);
    Le(h, 44, Crc32Ieee(h.data(), L));
    return h;
}

} // namespace ffx33test
