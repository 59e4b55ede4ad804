// Replacement walks over a socket's bad-block list: where the r-th block that is not listed
// lies, counting down from the top of a reserve or up from its start. Pure functions; the lists
// stand in ascending block order, as the power-up reports them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "bbm/BadBlkTable.h"
#include "platform/types.h"

namespace reserved_area {

using BadList = std::span<const bbm::BadBlkTable>;

// Index of the first entry that lists `block`; none when it is not listed.
std::optional<std::size_t> find_listed(BadList list, u32 block);
inline bool is_listed(BadList list, u32 block) { return find_listed(list, block).has_value(); }

// Number of entries whose block is at or below `block` (1 for the lowest listed block itself).
u32 rank_of(BadList list, u32 block);

// The r-th block (r >= 1), counting down from top - 1, that is not listed: the skip walk run
// downwards. None when fewer than r unlisted blocks lie in [bottom, top).
std::optional<u32> walk_down(BadList list, u32 top, u32 r, u32 bottom = 0);

// The r-th block (r >= 1), counting up from `start`, that is not listed. None when fewer than r
// unlisted blocks lie in [start, end).
std::optional<u32> walk_up(BadList list, u32 start, u32 r, u32 end);

} // namespace reserved_area
