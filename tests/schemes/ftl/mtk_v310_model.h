// The V310 sector layout and parity computed independently for the tests: a bit-serial
// division by the code's generator.
#pragma once

#include <array>
#include <vector>

#include "platform/types.h"

namespace v310model {

// r(x) = m(x) x^52 mod g(x) over sector bytes 0 to 519, each least significant bit first, the
// first bit the highest power; r_51 .. r_0 packed from bit 0 of the first output byte up.
inline std::array<u8, 7> SerialParity(const u8* sector)
{
    constexpr u64 g = 0x14523043AB86ABull;
    constexpr u64 mask = (u64{1} << 52) - 1;
    u64 reg = 0;
    for (u32 j = 0; j < 520; ++j)
        for (int b = 0; b < 8; ++b) {
            const u64 fb = ((reg >> 51) & 1) ^ ((sector[j] >> b) & 1);
            reg = (reg << 1) & mask;
            if (fb)
                reg ^= g & mask;
        }
    std::array<u8, 7> out{};
    for (u32 n = 0; n < 52; ++n)
        if ((reg >> (51 - n)) & 1)
            out[n / 8] |= static_cast<u8>(1 << (n % 8));
    return out;
}

// A page of 2048 + 128 bytes in the sector layout, the last 64 bytes 0xFF; with new parity
// in each sector when `parity`.
inline std::vector<u8> Sectored(const u8* page, bool parity)
{
    std::vector<u8> out(2176, 0xFF);
    for (u32 s = 0; s < 4; ++s) {
        u8* sector = out.data() + 528 * s;
        std::copy_n(page + 512 * s, 512, sector);
        std::copy_n(page + 2048 + 16 * s, 16, sector + 512);
        if (parity) {
            const auto p = SerialParity(sector);
            std::copy_n(p.begin(), 6, sector + 520);
            sector[526] = static_cast<u8>((sector[526] & 0xF0) | p[6]);
        }
    }
    return out;
}

} // namespace v310model
