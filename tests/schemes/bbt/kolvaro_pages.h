// Models of the Kolvaro system block and its device pages for the tests, with the chunk parity
// from the code's own shift register.
#pragma once

#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "platform/endian.h"
#include "tests/ecc/kolvaro_model.h"

namespace kolvarotest {

using Page = std::vector<u8>;

// The system block of a socket whose walks met `recorded` (per drive).
inline Page SystemBlock(const std::array<std::vector<u32>, 3>& recorded)
{
    Page s(16384, 0xFF);
    const char version[] = "TIRVA_SYS_FAT_100S";
    std::memcpy(&s[0], version, sizeof version);
    std::memcpy(&s[0x3E00], version, sizeof version);
    const std::pair<u32, u32> constants[] = {{0x200, 3},          {0x204, 13},   {0x208, 11},   {0x210, 0x00010001},
                                             {0x214, 16},         {0x218, 6128}, {0x2B4, 0x00010001},
                                             {0x2B8, 6144},       {0x2BC, 10240}, {0x358, 0x00010001},
                                             {0x35C, 16384},      {0x360, 16384}};
    for (const auto& [at, v] : constants)
        store_le32(&s[at], v);
    for (std::size_t d = 0; d < 3; ++d) {
        u8* list = &s[0x0A00 + 0x800 * d];
        std::memcpy(list, "TIRVA1S0", 8);
        std::memcpy(list + 0x7F8, "TIRVA1S0", 8);
        store_le32(list + 8, static_cast<u32>(recorded[d].size()));
        for (std::size_t k = 0; k < recorded[d].size(); ++k)
            store_le32(list + 12 + 4 * k, 16 * recorded[d][k]);
    }
    return s;
}

// Device page p (of 2176 bytes) of a system block.
inline Page DevicePage(const Page& system, u32 p)
{
    Page staging(2112, 0xFF);
    for (u32 c = 0; c < 4; ++c)
        std::copy_n(&system[2048 * p + 512 * c], 512, &staging[528 * c]);
    if (p < 2) {
        std::copy_n(&system[2048 * p + 2000], 4, &staging[512]);
        std::fill_n(&staging[2048], 4, u8{0xFF});
    }
    Page out(2176, 0xFF);
    for (u32 c = 0; c < 4; ++c) {
        for (u32 i = 0; i < 520; ++i)
            out[528 * c + i] = staging[528 * c + (i / 4 * 4) + 3 - i % 4];
        const auto parity = kolvaromodel::RegisterParity(std::span<const u8>(&out[528 * c], 520));
        std::copy(parity.begin(), parity.end(), &out[528 * c + 520]);
    }
    return out;
}

} // namespace kolvarotest
