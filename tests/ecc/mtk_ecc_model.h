// A model of the MTK spare-area codes that walks the data bit by bit over the bit addresses
// 8i + b, written from the codes' definitions; the tests judge the codecs and the pages built
// with them against it.
#pragma once

#include <array>
#include <cstddef>

#include "platform/types.h"

namespace mtkmodel {

struct Parities {
    u32 P = 0, Q = 0; // bit k: parity of the bits whose address has bit k set (P) or clear (Q)
    unsigned T = 0;
};

inline Parities parities(const u8* d, std::size_t n, unsigned address_bits)
{
    Parities m;
    for (std::size_t i = 0; i < n; ++i)
        for (unsigned b = 0; b < 8; ++b) {
            const unsigned bit = (d[i] >> b) & 1u;
            const std::size_t a = 8 * i + b;
            m.T ^= bit;
            for (unsigned k = 0; k < address_bits; ++k) {
                if ((a >> k) & 1u)
                    m.P ^= bit << k;
                else
                    m.Q ^= bit << k;
            }
        }
    return m;
}

inline std::array<u8, 4> ecc512(const u8* d)
{
    const Parities m = parities(d, 512, 12);
    return {static_cast<u8>(m.Q), static_cast<u8>(m.Q >> 8), static_cast<u8>(m.P), static_cast<u8>(m.P >> 8)};
}

inline std::array<u8, 3> ecc256(const u8* d)
{
    const Parities m = parities(d, 256, 11);
    const u32 e = (~m.P & 0x7FFu) | ((~m.Q & 0x7FFu) << 12);
    return {static_cast<u8>(e >> 16), static_cast<u8>(e >> 8), static_cast<u8>(e)};
}

// The table-page code of the ZQV scheme: P and Q of 256 bytes, each low byte first.
inline std::array<u8, 4> ecc256_le(const u8* d)
{
    const Parities m = parities(d, 256, 11);
    return {static_cast<u8>(m.P), static_cast<u8>(m.P >> 8), static_cast<u8>(m.Q), static_cast<u8>(m.Q >> 8)};
}

inline std::array<u8, 2> ecc8(const u8* d)
{
    const Parities m = parities(d, 8, 6);
    return {static_cast<u8>((~m.Q & 0x3Fu) | ((m.T ^ 1u) << 6)), static_cast<u8>((~m.P & 0x3Fu) | 0x40u)};
}

} // namespace mtkmodel
