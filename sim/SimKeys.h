// The simulated programmer's own settings (keys beginning with "sim."): which keys exist and
// what values each takes. SimHost and Programmer say what each key does.
#pragma once

#include <string_view>

#include "platform/types.h"

namespace sim {

struct SimKey {
    std::string_view key;
    bool text;    // any text (a number is taken as its text); otherwise a number from 0 to `max`
    u32 max;
};

// The entry of `key`; null when the simulated programmer has no such key.
const SimKey* find_sim_key(std::string_view key);

// True when `key` begins with "sim.".
constexpr bool is_sim_key(std::string_view key) { return key.starts_with("sim."); }

} // namespace sim
