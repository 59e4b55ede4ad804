// The 28 PocketMory partition settings of the tests: one bank of 2048 blocks by default.
//   1: blocks 1-3; 2 (TOC): 4, in [4, 7]; 3: 10-13 on pairs; 4: 20-39; 5: slots 64-71, the
//   context block 64; 6 (reserve): 72-99; 7: 100-1999 of [100, 2047].
#pragma once

#include <array>
#include <string>

#include "sim/Settings.h"

namespace pocketmorytest {

struct Part {
    u32 start, end, length, option;
};
using Parts = std::array<Part, 7>;

inline Parts OneBank()
{
    return {{{1, 3, 3, 0}, {4, 7, 1, 0}, {10, 19, 4, 0}, {20, 59, 20, 0}, {64, 71, 1, 0}, {72, 100, 0, 0},
             {100, 2047, 1900, 0}}};
}

// Two banks of 1024 blocks: partition 7 ends at 1023, the next bank's image starts at 1024.
inline Parts TwoBanks()
{
    Parts p = OneBank();
    p[0].option = 0x0F000000;
    p[6] = {100, 1023, 900, 0};
    return p;
}

inline void SetParts(sim::Settings& settings, const Parts& parts)
{
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string n = "PocketMory " + std::to_string(i + 1) + " ";
        settings.set_number(n + "Start", parts[i].start);
        settings.set_number(n + "End", parts[i].end);
        settings.set_number(n + "Length", parts[i].length);
        settings.set_number(n + "Option", parts[i].option);
    }
}

} // namespace pocketmorytest
