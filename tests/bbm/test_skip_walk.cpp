// The skip walk over a bad-block list, without a device.
#include <gtest/gtest.h>

#include <vector>

#include "bbm/skip_walk.h"

namespace {

struct WalkCase {
    const char* what;
    std::vector<u32> bad;
    u32 lo;
    u32 start;
    u32 expected;
};

std::vector<bbm::BadBlkTable> list_of(const std::vector<u32>& blocks)
{
    std::vector<bbm::BadBlkTable> list;
    for (u32 b : blocks)
        list.push_back({b, 0});
    return list;
}

} // namespace

TEST(SkipWalk, LandsOnTheKthGoodBlockAtOrAfterTheFirstBlock)
{
    const WalkCase cases[] = {
        {"no bad blocks", {}, 0, 7, 7},
        {"before the bad run", {2, 3}, 0, 1, 1},
        {"onto a bad run", {2, 3}, 0, 2, 4},
        {"after the bad run", {2, 3}, 0, 3, 5},
        {"first block bad", {0}, 0, 0, 1},
        {"last block bad", {2047}, 0, 2047, 2048},
        {"every block up to 3 bad", {0, 1, 2, 3}, 0, 0, 4},
        {"chain: each step uncovers another bad block", {1, 2, 4}, 0, 2, 5},
        {"unsorted list", {5, 3, 4}, 0, 3, 6},
        {"a block listed twice counts twice", {2, 2}, 0, 2, 4},
        {"bad blocks below the first block do not count", {2, 3}, 3, 2, 2},
        {"from the first block on", {2, 3}, 3, 3, 4},
        {"zone walk: start above the zone's first block", {1030}, 1024, 1030, 1031},
        {"zone walk: bad block of an earlier zone", {1000}, 1024, 1030, 1030},
    };
    for (const WalkCase& c : cases) {
        const auto list = list_of(c.bad);
        EXPECT_EQ(bbm::skip_walk(list, c.lo, c.start), c.expected) << c.what;
    }
}

TEST(SkipWalk, SumWrapsAt32Bits)
{
    // Block 0xFFFFFFFF is bad: the walk moves past it to 0 (the caller's range check rejects it).
    const auto list = list_of({0xFFFFFFFFu});
    EXPECT_EQ(bbm::skip_walk(list, 0, 0xFFFFFFFFu), 0u);
}
