#include "schemes/reserved_area/reserve_walk.h"

#include <algorithm>

namespace reserved_area {

namespace {
bool below(const bbm::BadBlkTable& e, u32 block) { return e.dwBadBlock < block; }

// Listed blocks in [lo, hi).
u32 listed_in(BadList list, u32 lo, u32 hi)
{
    u32 n = 0;
    for (const bbm::BadBlkTable& e : list)
        if (e.dwBadBlock >= lo && e.dwBadBlock < hi)
            ++n;
    return n;
}
} // namespace

std::optional<std::size_t> find_listed(BadList list, u32 block)
{
    const auto it = std::lower_bound(list.begin(), list.end(), block, below);
    if (it == list.end() || it->dwBadBlock != block)
        return std::nullopt;
    return static_cast<std::size_t>(it - list.begin());
}

u32 rank_of(BadList list, u32 block)
{
    const auto it = std::upper_bound(list.begin(), list.end(), block,
                                     [](u32 b, const bbm::BadBlkTable& e) { return b < e.dwBadBlock; });
    return static_cast<u32>(it - list.begin());
}

std::optional<u32> walk_down(BadList list, u32 top, u32 r, u32 bottom)
{
    if (r == 0 || top < bottom || top - bottom < r)
        return std::nullopt;
    // The candidate moves down by the listed blocks it passed over, until a step passes none.
    u32 hi = top;
    u32 c = top - r;
    for (;;) {
        const u32 n = listed_in(list, c, hi);
        if (n == 0)
            return c;
        if (c - bottom < n)
            return std::nullopt;
        hi = c;
        c -= n;
    }
}

std::optional<u32> walk_up(BadList list, u32 start, u32 r, u32 end)
{
    if (r == 0 || end < start || end - start < r)
        return std::nullopt;
    // The candidate moves up by the listed blocks it passed over, until a step passes none.
    u32 lo = start;
    u32 c = start + (r - 1);
    for (;;) {
        const u32 n = listed_in(list, lo, c + 1);
        if (n == 0)
            return c;
        if (end - 1 - c < n)
            return std::nullopt;
        lo = c + 1;
        c += n;
    }
}

} // namespace reserved_area
