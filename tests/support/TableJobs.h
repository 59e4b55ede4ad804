// Block choices of the whole jobs of schemes that keep a bad-block table on the device (the two
// jobs themselves: `RunTwice` in JobPages.h).
#pragma once

#include <array>
#include <map>
#include <set>
#include <vector>

#include "support/JobPages.h"

namespace testsupport {

using BadSets = std::array<std::set<u32>, 4>;

// The k-th good block (from 0) at or after `first`.
inline u32 NthGood(u32 first, u32 k, const std::set<u32>& bad)
{
    for (u32 b = first;; ++b)
        if (!bad.count(b) && k-- == 0)
            return b;
}

// The highest and the next-highest good block below `blocks`.
inline std::array<u32, 2> TopTwoGood(const std::set<u32>& bad, u32 blocks)
{
    std::array<u32, 2> top{};
    std::size_t n = 0;
    for (u32 b = blocks; b-- > 0 && n < 2;)
        if (!bad.count(b))
            top[n++] = b;
    return top;
}

} // namespace testsupport
