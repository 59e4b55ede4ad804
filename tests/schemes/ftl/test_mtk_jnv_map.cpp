// The JNV code-area placement (FMD 4.x) and its file-system regions on a separate physical base.
#include <gtest/gtest.h>

#include <vector>

#include "schemes/ftl/mtk_jnv_map.h"
#include "support/BadList.h"

using namespace mtk;
using testsupport::listed;

namespace {

Partitions parts(std::initializer_list<u32> starts, std::initializer_list<u32> sizes,
                 std::initializer_list<std::pair<u32, u32>> max = {})
{
    Partitions p;
    std::copy(starts.begin(), starts.end(), p.start.begin());
    std::copy(sizes.begin(), sizes.end(), p.size.begin());
    for (auto [i, m] : max)
        p.max_blocks[i] = m;
    return p;
}

std::vector<u32> slice(const std::vector<u32>& map, u32 first, u32 end)
{
    return {map.begin() + first, map.begin() + end};
}

} // namespace

TEST(MtkJnvMap, Format3SkipsFromTheFirstGoodBlockAndLeavesTheHeaderBlocksUnmapped)
{
    std::vector<u32> map(64, kUnmapped);
    const auto last = PlaceJnvCode(listed({1, 2}), {3, 2, 1, 6}, parts({2}, {4}), map);
    EXPECT_EQ(slice(map, 0, 7), (std::vector<u32>{kUnmapped, kUnmapped, 0, 3, 4, 5, kUnmapped}));
    EXPECT_EQ(last, 5u);
}

TEST(MtkJnvMap, Format1LeavesFiveGoodBlocksFreeBeforePartition3)
{
    std::vector<u32> map(64, kUnmapped);
    const auto last = PlaceJnvCode(listed({}), {1, 2, 6, 20}, parts({2, 4, 6, 8, 12, 14}, {2, 2, 2, 4, 2, 6}), map);
    EXPECT_EQ(slice(map, 2, 8), (std::vector<u32>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(map[8], 11u);  // 8 - 2 + 5
    EXPECT_EQ(map[19], 22u); // no Max span from partition 4 on: skipped up to F
    EXPECT_EQ(map[20], kUnmapped);
    EXPECT_EQ(last, 22u);
}

TEST(MtkJnvMap, FixedBasesFollowTheLastBlockOrTheMaxSpanOfThePredecessor)
{
    // Format 1: partition 4 has no Max span of its predecessor (behind partition 3's last
    // block); partition 5 starts Max[4] = 10 after partition 4's first block.
    std::vector<u32> map(64, kUnmapped);
    const auto p = parts({2, 4, 6, 8, 12, 14}, {2, 2, 2, 4, 2, 3}, {{4, 10}});
    auto last = PlaceJnvCode(listed({26}), {1, 2, 6, 30}, p, map);
    EXPECT_EQ(slice(map, 8, 17), (std::vector<u32>{11, 12, 13, 14, 15, 16, 25, 27, 28}));
    EXPECT_EQ(last, 28u);

    // Format 2: q from 2; a run of bad blocks at the base is passed over.
    std::vector<u32> map2(64, kUnmapped);
    last = PlaceJnvCode(listed({5, 6}), {2, 1, 4, 30}, parts({1, 3, 5, 9}, {2, 2, 4, 3}, {{2, 8}}), map2);
    EXPECT_EQ(slice(map2, 1, 12), (std::vector<u32>{0, 1, 2, 3, 4, 7, 8, 9, 12, 13, 14}));
    EXPECT_EQ(last, 14u);
}

TEST(MtkJnvMap, Format0PlacesNoCodeBlock)
{
    std::vector<u32> map(64, kUnmapped);
    EXPECT_FALSE(PlaceJnvCode(listed({}), {0, 2, 3, 20}, parts({2, 4, 6}, {2, 2, 2}), map).has_value());
    EXPECT_EQ(std::count(map.begin(), map.end(), kUnmapped), 64);
}

TEST(MtkJnvMap, RegionsOnTheirOwnPhysicalBaseAndA12BadRegionHolds232)
{
    std::vector<bbm::BadBlkTable> bad;
    for (u32 b = 300; b < 312; ++b)
        bad.push_back({b, 0});
    FsArea fs{10, 1, 3, false, 300};
    std::vector<u32> map(400, kUnmapped), counts(1);
    std::vector<u32> values{0, 1, 231};
    EXPECT_EQ(PlaceFileSystem(bad, fs, [&](u32 l) { return values[l]; }, counts, map), FsFault::None);
    EXPECT_EQ(counts[0], 12u);
    EXPECT_EQ(map[13], 312u); // the pattern block at F + L: the region's first good block
    EXPECT_EQ(slice(map, 10, 13), (std::vector<u32>{313, 314, 315}));
    EXPECT_EQ(map[300], kUnmapped);

    values[2] = 232;
    EXPECT_EQ(PlaceFileSystem(bad, fs, [&](u32 l) { return values[l]; }, counts, map), FsFault::BeyondCapacity);
}

TEST(MtkJnvMap, Fmd5CodePartitionsTakeTheTableEntriesPassingBadOnesAndFiveAtPartition3)
{
    // Partition 0 (blocks 2, 3) lands on 0, 1; the table names block 1 at index 2, so
    // partition 1 starts at entry 3. Partition 2 ends at Start[3]: five entries passed over.
    const std::vector<u32> table{40, 41, 1, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
    const auto p = parts({2, 4, 5, 7, 9}, {2, 1, 2, 2, 1}, {{3, 4}}); // partition 4: Max[3] after entry 12
    std::vector<u32> map(64, kUnmapped), idx(64, kUnmapped);
    ASSERT_TRUE(PlaceJnvFmd5Code(listed({51}), {1, 2, 5, 30}, p, table, map, idx));
    EXPECT_EQ(slice(map, 2, 10), (std::vector<u32>{0, 1, 50, 52, 53, 59, 60, 63}));
    EXPECT_EQ(slice(idx, 4, 10), (std::vector<u32>{3, 5, 6, 12, 13, 16}));

    // The table ends before partition 4's block found an entry.
    std::vector<u32> map2(64, kUnmapped), idx2(64, kUnmapped);
    EXPECT_FALSE(PlaceJnvFmd5Code(listed({51, 63}), {1, 2, 5, 30}, p, table, map2, idx2));
    EXPECT_EQ(map2[9], kUnmapped);
}

// A partition whose Max span sets the next partition's base: its blocks with the bad blocks
// between them must stay below that base (device blocks with FMD 4.x, table indexes with
// FMD 5).
TEST(MtkJnvMap, PartitionRunningPastItsMaxSpan)
{
    // Format 2: partitions 0-2 skipped, partition 3 behind partition 2, partition 4 Max[3] = 8
    // after partition 3's first block.
    const auto p = parts({2, 5, 7, 11, 16}, {3, 2, 4, 5, 6}, {{3, 8}});
    const JnvCodeArea area{2, 2, 5, 40};
    EXPECT_FALSE(MaxSpanSetsBase(area, p, false, 3));
    EXPECT_TRUE(MaxSpanSetsBase(area, p, false, 4));
    std::vector<u32> map(64, kUnmapped);
    PlaceJnvCode(listed({}), area, p, map);
    EXPECT_FALSE(FirstSpanOverrun(area, p, false, map).has_value());
    std::vector<u32> bad_map(64, kUnmapped);
    PlaceJnvCode(listed({10, 11, 12, 13}), area, p, bad_map);
    EXPECT_EQ(slice(bad_map, 11, 17), (std::vector<u32>{9, 14, 15, 16, 17, 17})); // 15 and 16 on 17
    const auto over = FirstSpanOverrun(area, p, false, bad_map);
    ASSERT_TRUE(over.has_value());
    EXPECT_EQ(over->partition, 3u);
    EXPECT_EQ(over->limit, 17u);
    EXPECT_EQ(over->last, 17u);

    // FMD 5: the same in table indexes from partition 2 on.
    const std::vector<u32> idx = {kUnmapped, kUnmapped, 0, 1, 2, 3, 4, 5, 6};
    const auto f5 = parts({2, 4, 6, 8}, {2, 2, 2, 1}, {{2, 2}});
    const JnvCodeArea area5{1, 2, 4, 30};
    EXPECT_FALSE(FirstSpanOverrun(area5, f5, true, idx).has_value());
    std::vector<u32> pushed = idx;
    pushed[7] = 7; // partition 2's second block took entry 7 past its span of 2 from entry 4
    const auto over5 = FirstSpanOverrun(area5, f5, true, pushed);
    ASSERT_TRUE(over5.has_value());
    EXPECT_EQ(over5->partition, 2u);
    EXPECT_EQ(over5->limit, 6u);
}

TEST(MtkMap, FirstSharedBlockAmongTheProgrammedRuns)
{
    //                      0  1  2  3  4  5  6
    const std::vector<u32> map{7, 3, 4, 9, 4, kUnmapped, 3};
    const std::vector<std::pair<u64, u64>> all{{0, 7}};
    const auto shared = FirstSharedBlock(map, all);
    ASSERT_TRUE(shared.has_value());
    EXPECT_EQ(shared->device, 3u); // the lowest shared device block
    EXPECT_EQ(shared->first, 1u);
    EXPECT_EQ(shared->second, 6u);
    // Blocks outside the runs, and unmapped ones, take part in nothing.
    const std::vector<std::pair<u64, u64>> some{{0, 3}, {3, 4}, {5, 6}};
    EXPECT_FALSE(FirstSharedBlock(map, some).has_value());
    EXPECT_FALSE(FirstSharedBlock(map, std::vector<std::pair<u64, u64>>{{5, 100}}).has_value());
}
