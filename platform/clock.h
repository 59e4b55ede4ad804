// The controller's millisecond clock: milliseconds since the module's start, 32 bits wide,
// wrapping as the controller's tick counter does. A test can set the time it reads.
#pragma once

#include "platform/types.h"

namespace clock_ms {

u32 now();

// From the next call on, now() answers `ms` plus the real time passed since this call.
void set(u32 ms);

} // namespace clock_ms
