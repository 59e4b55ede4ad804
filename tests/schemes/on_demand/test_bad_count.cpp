// The on-demand counting helpers: bad blocks of a socket in a range of the scan's bitmap, the
// count up from a partition's first block, and the partition of a block.
#include <gtest/gtest.h>

#include <vector>

#include "schemes/on_demand/bad_count.h"

using on_demand::count_up;
using on_demand::find_partition;
using on_demand::range_bad_count;

namespace {
// A bitmap of `blocks` blocks with the given blocks bad in socket index `socket`.
std::vector<u8> bitmap(u32 blocks, int socket, const std::vector<u32>& bad)
{
    std::vector<u8> m(blocks, 0);
    for (u32 b : bad)
        m[b] |= static_cast<u8>(1u << socket);
    return m;
}
} // namespace

TEST(OnDemandCount, RangeCountsOneSocketInsideTheBitmap)
{
    std::vector<u8> m = bitmap(20, 1, {0, 3, 19});
    m[3] |= 0x08; // bad in socket 3 too
    m[5] = 0x04;  // another socket only
    EXPECT_EQ(range_bad_count(m, 1, 0, 19), 3u);
    EXPECT_EQ(range_bad_count(m, 3, 0, 19), 1u);
    EXPECT_EQ(range_bad_count(m, 2, 0, 19), 1u);
    EXPECT_EQ(range_bad_count(m, 1, 3, 3), 1u);
    EXPECT_EQ(range_bad_count(m, 1, 4, 3), 0u) << "from above to";
    EXPECT_EQ(range_bad_count(m, 1, -5, 2), 1u) << "below the bitmap";
    EXPECT_EQ(range_bad_count(m, 1, 10, 500), 1u) << "past the bitmap";
    EXPECT_EQ(range_bad_count({}, 1, 0, 10), 0u) << "no scan yet";
}

TEST(OnDemandCount, CountUpPassesTheBadBlocksFromTheStart)
{
    // Start 10, bad at 10 and 12: 10 -> 11, 11 -> 13, 12 -> 14; bad 4 below Start does not move.
    const std::vector<u8> m = bitmap(40, 2, {4, 10, 12});
    EXPECT_EQ(count_up(m, 2, 10, 10), 11u);
    EXPECT_EQ(count_up(m, 2, 10, 11), 13u);
    EXPECT_EQ(count_up(m, 2, 10, 12), 14u);
    EXPECT_EQ(count_up(m, 2, 10, 20), 22u);
    EXPECT_EQ(count_up(m, 0, 10, 12), 12u) << "a socket without bad blocks";
    // A run of bad blocks: 79 with 10 .. 34 bad, counted from 0 -> 104.
    std::vector<u32> run;
    for (u32 b = 10; b <= 34; ++b)
        run.push_back(b);
    EXPECT_EQ(count_up(bitmap(200, 0, run), 0, 0, 79), 104u);
    // Past the bitmap nothing more is counted.
    EXPECT_EQ(count_up(bitmap(20, 0, {18, 19}), 0, 0, 19), 21u);
}

TEST(OnDemandCount, FindPartitionTakesTheLowestIndexInUse)
{
    const std::vector<u32> start = {10, 0, 50};
    const std::vector<u32> end = {20, 30, 60};
    EXPECT_EQ(find_partition(start, end, 3, 15), 0) << "overlap: the lower index wins";
    EXPECT_EQ(find_partition(start, end, 3, 5), 1);
    EXPECT_EQ(find_partition(start, end, 3, 60), 2);
    EXPECT_EQ(find_partition(start, end, 2, 55), -1) << "partition 2 is not in use";
    EXPECT_EQ(find_partition(start, end, 3, 40), -1);
}
