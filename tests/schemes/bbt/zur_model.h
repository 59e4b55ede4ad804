// The ZUR table page worked out from its layout, independent of the scheme's code, with the
// SmartMedia parity of each 512-byte sector worked out bit by bit.
#pragma once

#include <array>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "platform/types.h"
#include "support/SmartMediaModel.h"

namespace zurtest {

inline void Le(std::vector<u8>& p, std::size_t at, u32 v, int n)
{
    for (int i = 0; i < n; ++i)
        p[at + static_cast<std::size_t>(i)] = static_cast<u8>(v >> (8 * i));
}

// The table page of a 2048 + 128-byte page: `bad` the socket's bad blocks below 340 that stay
// 0x00, `replaced` each replaced block with its replacement, `sbt_bad` the SBT area's bad blocks.
inline std::vector<u8> TablePage(const std::set<u32>& bad, const std::map<u32, u32>& replaced,
                                 const std::set<u32>& sbt_bad)
{
    std::vector<u8> p(2176, 0xFF);
    for (u32 b : bad)
        p[32 + b] = 0x00;
    for (u32 b : sbt_bad)
        Le(p, 372 + 2 * b, 0x0000, 2);
    for (const auto& [b, r] : replaced) {
        p[32 + b] = 0x01;
        Le(p, 372 + 2 * b, r, 2);
        Le(p, 372 + 2 * r, b, 2);
    }
    p[0] = 0x42, p[1] = 0x42, p[2] = 0x4D, p[3] = 0x00;
    Le(p, 4, 32, 4);
    Le(p, 8, 372, 4);
    Le(p, 12, 340, 2);
    Le(p, 14, 50, 2);
    Le(p, 16, 260, 2);
    Le(p, 18, 60, 2);
    u32 sum = 0;
    for (std::size_t i = 32; i < 372; ++i)
        sum += p[i];
    Le(p, 20, sum, 4);
    sum = 0;
    for (std::size_t i = 372; i < 1052; ++i)
        sum += p[i];
    Le(p, 24, sum, 4);
    sum = 0;
    for (std::size_t i = 0; i < 28; ++i)
        sum += p[i];
    Le(p, 28, sum, 4);
    p[2048 + 6] = 0x42, p[2048 + 7] = 0x4D, p[2048 + 8] = 0x00, p[2048 + 9] = 0x00;
    Le(p, 2048 + 12, 1052, 4);
    for (std::size_t q = 0; q < 4; ++q) {
        const std::array<u8, 3> code = testsupport::SmartMediaModel({p.data() + 512 * q, 512});
        std::copy(code.begin(), code.end(), p.begin() + 2048 + 32 * q + 2);
    }
    sum = 0;
    for (std::size_t i = 2048; i < 2174; ++i)
        sum += p[i];
    Le(p, 2174, sum, 2);
    return p;
}

} // namespace zurtest
