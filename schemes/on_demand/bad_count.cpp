/*
 * Counts bad blocks in a bitmap or a list, and finds a device block by repeating the count over
 * the blocks just stepped across until none of them is bad. Nothing is kept between calls.
 */
#include "schemes/on_demand/bad_count.h"

#include <algorithm>

namespace on_demand {

u32 range_bad_count(std::span<const u8> bitmap, int socket, int from, int to)
{
    if (from > to || socket < 0 || socket > 7)
        return 0;
    const long long lo = std::max(0, from);
    // An empty bitmap gives hi = -1, so the loop does not run.
    const long long hi = std::min<long long>(to, static_cast<long long>(bitmap.size()) - 1);
    const u8 bit = static_cast<u8>(1u << socket);
    u32 n = 0;
    for (long long b = lo; b <= hi; ++b)
        if (bitmap[static_cast<std::size_t>(b)] & bit)
            ++n;
    return n;
}

u32 count_up(std::span<const u8> bitmap, int socket, u32 start, u32 logical)
{
    u32 p = logical;
    u32 n = range_bad_count(bitmap, socket, static_cast<int>(start), static_cast<int>(p));
    // With start 10, logical 12 and blocks 11 and 13 bad, p goes 12, 13, 14.
    while (n > 0) {
        const u32 q = p;
        p = q + n;
        n = range_bad_count(bitmap, socket, static_cast<int>(q + 1), static_cast<int>(q + n));
    }
    return p;
}

u32 count_down(std::span<const bbm::BadBlkTable> list, u32 block, u32 last)
{
    u32 c = block;
    u32 top = last;
    for (;;) {
        u32 j = 0;
        for (const bbm::BadBlkTable& e : list)
            if (c <= e.dwBadBlock && e.dwBadBlock <= top)
                ++j;
        if (j == 0)
            return c;
        // Moving top below the old c keeps a listed entry from being counted twice: last 10, block
        // 8, bad 9 and 7 takes c through 8, 7, 6.
        top = c - 1;
        c -= j;
    }
}

int find_partition(std::span<const u32> start, std::span<const u32> end, u32 count, u32 block)
{
    const std::size_t n = std::min<std::size_t>({count, start.size(), end.size()});
    for (std::size_t k = 0; k < n; ++k)
        if (start[k] <= block && block <= end[k])
            return static_cast<int>(k);
    return -1;
}

} // namespace on_demand
