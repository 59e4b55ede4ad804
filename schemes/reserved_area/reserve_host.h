// The host calls the reserved-area schemes share: failing a socket after the bad-block
// evaluation, and taking a range of blocks out of the program list.
#pragma once

#include "FlashProgAPI.h"
#include "platform/types.h"

namespace reserved_area {

// Posts `line` to the event log, then fails socket index s (operation 6, mask 1 << s, address
// 0, `data`). True when the host answered 0: the evaluation must stop the power-up.
bool FailSocket(FlashProgAPI& host, int s, const char* line, u32 data = 1);

// Deselects blocks [first, first + count) in the program list, then commits once (also when
// the range is empty). The erase list is not touched.
void DeselectProgramRange(FlashProgAPI& host, u32 first, u32 count);

} // namespace reserved_area
