// The skip walk: where a block lands when the bad blocks of a socket are passed over.
// A pure function over a bad-block list, shared by every scheme that skips bad blocks.
#pragma once

#include <span>

#include "bbm/BadBlkTable.h"
#include "platform/types.h"

namespace bbm {

// Starts at device block `start` and moves it up by the number of listed bad blocks that lie
// in [lo, start]; then by those in the blocks just passed over, and so on until a step passes
// no bad block. With lo = first and start = logical, logical block first + k lands on the k-th
// good block (from 0) at or after `first`; a block below `first` keeps its number.
// Bad blocks below `lo` do not count; the order of the entries does not matter and a block
// listed twice counts twice. Arithmetic is 32-bit unsigned, like the device's block numbers.
u32 skip_walk(std::span<const BadBlkTable> list, u32 lo, u32 start);

} // namespace bbm
