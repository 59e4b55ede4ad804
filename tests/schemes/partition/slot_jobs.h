// Job settings of the slot-partition schemes for tests: the partitions a test names, and every
// other slot's three keys as an unused slot has them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "sim/Settings.h"
#include "support/HostErrors.h"

namespace slottest {

struct Slot {
    u32 start, end, length;
};

inline constexpr u32 kUnused = 0xFFFFFFFF;

// "QMP Partition N Start/End/Length" (or another prefix's) for N = 1 .. slots: the given
// partitions first, then unused slots (Start and End 0xFFFFFFFF, Length 0).
inline void set_slots(sim::Settings& settings, const std::vector<Slot>& used, u32 slots = 16,
                      const std::string& prefix = "QMP")
{
    for (u32 k = 0; k < slots; ++k) {
        const Slot s = k < used.size() ? used[k] : Slot{kUnused, kUnused, 0};
        const std::string n = prefix + " Partition " + std::to_string(k + 1);
        settings.set_number(n + " Start", s.start);
        settings.set_number(n + " End", s.end);
        settings.set_number(n + " Length", s.length);
    }
}

// "QMP Partition N Attribute" for N = 1 .. slots: the given attributes first, then 0xFFFFFFFF.
inline void set_attributes(sim::Settings& settings, const std::vector<u32>& attributes, u32 slots)
{
    for (u32 k = 0; k < slots; ++k)
        settings.set_number("QMP Partition " + std::to_string(k + 1) + " Attribute",
                            k < attributes.size() ? attributes[k] : kUnused);
}

// Where a scheme translates a logical block, per socket index.
inline std::array<u32, 4> at(BadBlockMgr& scheme, u32 logical)
{
    std::array<u32, 4> p{};
    scheme.BlockNumTranslate(logical, p.data());
    return p;
}

// Initialize of `scheme`: passes when `message` is null, else ends in error 553 with it.
inline void expect_initialize(BadBlockMgr& scheme, const char* message)
{
    if (!message) {
        scheme.Initialize();
        return;
    }
    const sim::HostError e = testsupport::host_error([&] { scheme.Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), message);
}

} // namespace slottest
