/*
 * Works out which device block each image block of a partition gets, and which image blocks carry
 * partition data. The placement functions share one walk, ForBlocks, which clips the range to the
 * map and stores what the caller's rule returns; the rules differ in how they treat listed blocks.
 * Nothing is kept between calls, so several partitions can be laid into one map in turn.
 */
#include "schemes/partition/v21_place.h"

#include <algorithm>

namespace partition::v21 {

namespace {
constexpr u32 kNoBlock = 0xFFFFFFFF;

// The image blocks from `first` to `last` (signed, inclusive) that lie in the map.
template <class F>
void ForBlocks(std::span<u32> map, s32 first, s32 last, F&& place)
{
    // An empty map gives hi = -1 or less, so the loop does not run.
    const s64 lo = std::max<s64>(first, 0);
    const s64 hi = std::min<s64>(last, static_cast<s64>(map.size()) - 1);
    for (s64 b = lo; b <= hi; ++b)
        map[static_cast<std::size_t>(b)] = place(static_cast<u32>(b));
}
} // namespace

bool KeepsBlock(std::span<const u32> start, std::span<const u32> length, u32 k, u32 b)
{
    if (b < k)
        return false;
    const s32 block = as_signed(b);
    for (std::size_t i = 0; i < start.size() && i < length.size(); ++i) {
        if (start[i] == kNoBlock)
            continue; // a partition not in use, whatever its other keys
        const s32 lo = as_signed(start[i] + k);
        // Start 10, k 2 and Length 5 keep blocks 12 to 16; Length 0 puts hi one below lo.
        const s32 hi = as_signed(start[i] + k + length[i] - 1);
        if (lo <= block && block <= hi)
            return true;
    }
    return false;
}

u32 CountListed(std::span<const bbm::BadBlkTable> list, u32 lo, u32 hi)
{
    return static_cast<u32>(std::count_if(list.begin(), list.end(), [lo, hi](const bbm::BadBlkTable& e) {
        return lo <= e.dwBadBlock && e.dwBadBlock <= hi;
    }));
}

void PlacePartition(std::span<u32> map, std::span<const bbm::BadBlkTable> list, u32 start, u32 end, u32 k)
{
    u32 p = start - k;
    std::size_t j = 0;
    ForBlocks(map, as_signed(start), as_signed(end), [&](u32) {
        while (j < list.size() && list[j].dwBadBlock < start)
            ++j;
        // With k 0, Start 10 and the list 3, 11, 12, image blocks 10, 11 and 12 get 10, 13 and 14.
        // The cursor moves only when p meets its entry, so a duplicate would hold it there and let
        // later listed blocks through.
        while (j < list.size() && list[j].dwBadBlock == p) {
            ++p;
            ++j;
        }
        return p++;
    });
}

void PlacePartitionSearching(std::span<u32> map, std::span<const bbm::BadBlkTable> list, u32 start, u32 end, u32 k)
{
    u32 p = start - k;
    ForBlocks(map, as_signed(start), as_signed(end), [&](u32) {
        while (bbm::listed(list, p))
            ++p;
        return p++;
    });
}

void PlaceOneToOne(std::span<u32> map, std::span<const bbm::BadBlkTable> list, u32 start, u32 end, u32 k)
{
    if (as_signed(end) == INT32_MIN)
        return; // no block below End
    ForBlocks(map, as_signed(start), as_signed(end) - 1, [&](u32 b) {
        const u32 device = b - k;
        return bbm::listed(list, device) ? kNoBlock : device;
    });
}

} // namespace partition::v21
