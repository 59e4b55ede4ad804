// The host calls the reserved-area schemes share: failing a socket after the bad-block
// evaluation, taking a range of blocks out of the program list, and settling the blocks a
// socket's layout cannot place.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "FlashProgAPI.h"
#include "platform/types.h"

namespace reserved_area {

// Posts `line` to the event log, then fails socket index s (operation 6, mask 1 << s, address
// 0, `data`). True when the host answered 0: the evaluation must stop the power-up.
bool FailSocket(FlashProgAPI& host, int s, const char* line, u32 data = 1);

// Deselects blocks [first, first + count) in the program list, then commits once (also when
// the range is empty). The erase list is not touched.
void DeselectProgramRange(FlashProgAPI& host, u32 first, u32 count);

// Socket s's layout gives the program list's `blocks` no device block (their place lies past
// the device's end, or on a block that cannot take them). The first that holds image data
// fails the socket with the line `line(block)`; blank blocks leave the program list, as there
// is nothing to write and nowhere to write it. True when the host answered the failure with
// stop.
bool SettleUnplacedBlocks(FlashProgAPI& host, int s, std::span<const u32> blocks, u32 pages, u32 page_bytes,
                          const std::function<std::string(u32 block)>& line);

} // namespace reserved_area
