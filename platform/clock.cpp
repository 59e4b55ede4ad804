/*
 * Computes the time as a base plus the steady-clock milliseconds since an origin; set() replaces
 * both together.
 */
#include "platform/clock.h"

#include <chrono>

namespace clock_ms {
namespace {
using steady = std::chrono::steady_clock;

struct Origin {
    steady::time_point at = steady::now();
    u32 base = 0;
};
Origin g_origin;
} // namespace

u32 now()
{
    // With base 0xFFFFFFFF, 2 ms passed gives 1.
    const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - g_origin.at).count();
    // The tick counter wraps at 32 bits.
    return static_cast<u32>(g_origin.base + static_cast<u64>(passed));
}

void set(u32 ms) { g_origin = Origin{steady::now(), ms}; }

} // namespace clock_ms
