// The ZUR scheme's partition settings for tests: the partitions a test names, then unused slots.
#pragma once

#include <string>
#include <vector>

#include "sim/Settings.h"

namespace zurtest {

struct Partition {
    u32 start, end, size, id;
};

inline constexpr u32 kIdBbt = 0x4D42, kIdReplaced = 0x534F, kIdBeforeSbt = 0x524F;

// Boot [0, 19]; BBT [20, 26] with 5 data blocks; IPL from `ipl`; the replaced region from 50 to
// the SBT area [280, 339) without image data; a last partition [340, 1999].
inline std::vector<Partition> Layout(u32 ipl = 27)
{
    return {{0, 19, 20, 0x424F},        {20, 26, 5, kIdBbt},     {ipl, 49, 20, 0x4950},
            {50, 199, 140, kIdReplaced}, {200, 279, 70, kIdBeforeSbt}, {280, 339, 0, 0x5342},
            {340, 1999, 1600, 0x4653}};
}

inline void SetPartitions(sim::Settings& settings, const std::vector<Partition>& used)
{
    for (u32 k = 0; k < 16; ++k) {
        const Partition p = k < used.size() ? used[k] : Partition{0xFFFFFFFF, 0xFFFFFFFF, 0, 0xFFFFFFFF};
        const std::string n = "ZUR Partition " + std::to_string(k + 1);
        settings.set_number(n + " Start", p.start);
        settings.set_number(n + " End", p.end);
        settings.set_number(n + " Size", p.size);
        settings.set_number(n + " ID", p.id);
    }
}

} // namespace zurtest
