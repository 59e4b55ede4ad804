/*
 * Adjusts a logical-to-physical block map in place against an ascending bad-block list, and
 * searches such a list for a run of good blocks. Both map steps read entries that must already be
 * laid: a slot's last data block, or the two topmost entries.
 */
#include "schemes/bbt/partitioned_map.h"

#include <algorithm>

namespace vjframe {

u32 CountListed(std::span<const bbm::BadBlkTable> list, u32 lo, u32 hi)
{
    return static_cast<u32>(std::count_if(list.begin(), list.end(), [lo, hi](const bbm::BadBlkTable& e) {
        return lo <= e.dwBadBlock && e.dwBadBlock <= hi;
    }));
}

bool HasSixGoodInARow(std::span<const bbm::BadBlkTable> list, u32 start, u32 end)
{
    constexpr u64 kRun = 6;
    bool any = false;
    u64 below = start; // the first block above the previous listed one
    for (const bbm::BadBlkTable& e : list) {
        const u32 b = e.dwBadBlock;
        if (b < start || b > end)
            continue;
        // With start 0 and blocks 3 and 10 listed, below is 4 at the second entry and 10 >= 4 + 6
        // holds: blocks 4 to 9 are the run.
        if (b >= below + kRun)
            return true;
        below = u64{b} + 1;
        any = true;
    }
    return !any || u64{end} + 1 >= below + kRun;
}

void MapReservesAndTail(std::span<u32> map, const partition::SlotTable& slots, std::span<const bbm::BadBlkTable> list)
{
    const auto n = static_cast<u32>(map.size());
    u32 last_end = partition::kNoBlock;
    for (std::size_t k = 0; k < slots.start.size(); ++k) {
        const u32 start = slots.start[k], end = slots.end[k], length = slots.length[k];
        if (start == partition::kUnusedSlot)
            continue;
        last_end = end;
        const u64 data_end = u64{start} + length;
        // Length 0 would read the entry before the slot; last_end already has the slot's End, so
        // the tail still starts behind it.
        if (length == 0 || data_end > end || end >= n)
            continue;
        const u32 last = map[static_cast<std::size_t>(data_end - 1)];
        // Start 10, length 4, end 19 and last block 15: entries 14 to 17 get 16 to 19, entries 18
        // and 19 get 0.
        for (u64 l = data_end; l <= end; ++l) {
            // A listed bad block is no block for a reserve either: its marker page would go onto
            // the bad block.
            const u64 v = u64{last} + (l - data_end + 1);
            const bool block = v <= end && !CountListed(list, static_cast<u32>(v), static_cast<u32>(v));
            map[static_cast<std::size_t>(l)] = block ? static_cast<u32>(v) : 0;
        }
    }
    if (last_end == partition::kNoBlock || n < 5)
        return;
    for (u64 l = u64{last_end} + 1; l + 5 <= n; ++l) {
        const auto b = static_cast<u32>(l);
        map[b] = CountListed(list, b, b) ? 0 : b;
    }
}

void MapBelowTables(std::span<u32> map, std::span<const bbm::BadBlkTable> list)
{
    const auto n = static_cast<u32>(map.size());
    if (n < 4)
        return;
    // If the tables of 4096 blocks sit on 4094 and 4093, entry 4093 becomes 0.
    for (u32 x : {n - 3, n - 4}) {
        const bool table = x == map[n - 1] || x == map[n - 2];
        map[x] = table || CountListed(list, x, x) ? 0 : x;
    }
}

} // namespace vjframe
