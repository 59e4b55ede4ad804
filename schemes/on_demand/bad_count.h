// Bad-block counting on demand, for the partition schemes that keep no block maps and work out
// each device block from the scan's bad-block bitmap (one byte per device block, bit s set =
// the block is bad in socket index s) when it is asked for. Pure functions: no host calls.
#pragma once

#include <span>

#include "bbm/BadBlkTable.h"
#include "platform/types.h"

namespace on_demand {

// Blocks b with from <= b <= to (compared signed) that are bad in socket index `socket`;
// 0 when from > to. Blocks outside the bitmap are not counted.
u32 range_bad_count(std::span<const u8> bitmap, int socket, int from, int to);

// The device block that lies as many good blocks of `socket` beyond `start` as `logical` lies
// beyond it: the bad blocks in [start, logical] move it up, then those in the blocks just
// passed over, until a step passes none. Bad blocks below `start` do not count.
u32 count_up(std::span<const u8> bitmap, int socket, u32 start, u32 logical);

// The device block of `block` counted down from `last` over a socket's listed bad blocks: the
// block at distance d below `last` lands on the (d + 1)-th good block at or below `last`. The
// listed bad blocks in [block, last] move it down, then those in the blocks just passed over,
// until a step passes none. A result below block 0 wraps (32-bit unsigned).
u32 count_down(std::span<const bbm::BadBlkTable> list, u32 block, u32 last);

// The first of the `count` partitions, in index order, whose start <= block <= end
// (unsigned); -1 when none.
int find_partition(std::span<const u32> start, std::span<const u32> end, u32 count, u32 block);

} // namespace on_demand
