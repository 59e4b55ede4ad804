// The MTK block placement as pure functions over one socket's bad blocks.
#include <gtest/gtest.h>

#include <vector>

#include "schemes/ftl/mtk_map.h"
#include "support/BadList.h"

using namespace mtk;
using testsupport::listed;

namespace {

// F is both the area's first index in the map and the device block where region 0 starts, so each
// map[F + i] reads against one base.
constexpr u32 F = 100;

// Starts with every map entry kUnmapped, so an entry the placement never reached can be told from
// one it set.
struct Fs {
    std::vector<u32> map = std::vector<u32>(2048, kUnmapped);
    std::vector<u32> counts;
    FsFault fault = FsFault::None;
};

// The position of a value in the list is its logical block relative to F, and the list's length is
// the number of data blocks. The pattern entries follow directly behind these in the map.
Fs place(const std::vector<bbm::BadBlkTable>& bad, u32 regions, const std::vector<u32>& values, bool any_change = true)
{
    Fs r;
    r.counts.assign(regions, 0);
    const FsArea fs{F, regions, static_cast<u32>(values.size()), any_change, std::nullopt};
    r.fault = PlaceFileSystem(bad, fs, [&](u32 l) { return values.at(l); }, r.counts, r.map);
    return r;
}

std::vector<u32> rising(u32 n)
{
    std::vector<u32> v(n);
    for (u32 i = 0; i < n; ++i)
        v[i] = i;
    return v;
}

} // namespace

TEST(MtkMap, CodeBlocksSkipBadBlocksFromBlockZero)
{
    std::vector<u32> map(20, kUnmapped);
    // Good blocks run 0 to 4 and then from 7, so logical 5 lands on 7 and logical 9 on 11. The
    // count of 10 leaves entry 10 alone.
    PlaceSkipped(listed({5, 6}), 0, 10, map);
    EXPECT_EQ(map[4], 4u);
    EXPECT_EQ(map[5], 7u);
    EXPECT_EQ(map[6], 8u);
    EXPECT_EQ(map[9], 11u);
    EXPECT_EQ(map[10], kUnmapped);
}

TEST(MtkMap, FixedBasePassesRunsOfBadBlocksAndIgnoresThoseBelowTheBase)
{
    std::vector<u32> map(64, kUnmapped);
    // Base 40 is itself bad, so logical 10 takes 41, and the run 42, 43 pushes logical 11 to 44.
    // Bad block 3 shifts nothing.
    PlaceFromBase(listed({3, 40, 42, 43}), 40, 10, 4, map);
    EXPECT_EQ((std::vector<u32>(map.begin() + 10, map.begin() + 14)), (std::vector<u32>{41, 44, 45, 46}));
    // A partition past the map's end writes nothing beyond it.
    PlaceFromBase(listed({}), 0, 62, 5, map);
    EXPECT_EQ(map[63], 1u);
}

TEST(MtkMap, RisingPlacementFillsRegionsInOrderBehindTheirPatternBlocks)
{
    // A clean region of 256 blocks takes 256 - 12 = 244 positions. Position 244 therefore opens
    // region 1 behind its pattern block, and position 299 is 55 blocks further, on F + 312.
    const Fs r = place(listed({}), 2, rising(300));
    ASSERT_EQ(r.fault, FsFault::None);
    EXPECT_EQ(r.map[F + 0], F + 1);
    EXPECT_EQ(r.map[F + 243], F + 244);
    EXPECT_EQ(r.map[F + 244], F + 257);
    EXPECT_EQ(r.map[F + 299], F + 312);
    EXPECT_EQ(r.map[F + 300], F);       // pattern of region 0
    EXPECT_EQ(r.map[F + 301], F + 256); // pattern of region 1
    EXPECT_EQ(r.map[F + 302], kUnmapped);
}

TEST(MtkMap, BadLeadingBlocksMoveThePatternAndShrinkTheRegion)
{
    const Fs r = place(listed({F, F + 1}), 2, rising(300));
    ASSERT_EQ(r.fault, FsFault::None);
    EXPECT_EQ(r.counts, (std::vector<u32>{2, 0}));
    EXPECT_EQ(r.map[F + 300], F + 2);
    EXPECT_EQ(r.map[F + 0], F + 3);
    EXPECT_EQ(r.map[F + 241], F + 244); // capacity 242
    EXPECT_EQ(r.map[F + 242], F + 257);
}

TEST(MtkMap, ARegionWithTwelveBadBlocksHolds232)
{
    std::vector<bbm::BadBlkTable> bad;
    for (u32 b = 0; b < 12; ++b)
        bad.push_back({F + 200 + b, 0});
    // Capacity is 244 - 12 = 232. The value only selects the region; the block comes from the fill
    // order, so position 231 gets F + 1 and not F + 232.
    const Fs r = place(bad, 2, {231, 232, 0});
    ASSERT_EQ(r.fault, FsFault::None);
    EXPECT_EQ(r.map[F + 0], F + 1);   // position 231: region 0
    EXPECT_EQ(r.map[F + 1], F + 257); // position 232: region 1
}

TEST(MtkMap, EqualValuesTakeConsecutiveBlocksAndEmptyRegionsStillGetTheirPattern)
{
    const Fs r = place(listed({}), 3, {250, 250, 250});
    ASSERT_EQ(r.fault, FsFault::None);
    EXPECT_EQ(r.map[F + 0], F + 257);
    EXPECT_EQ(r.map[F + 1], F + 258);
    EXPECT_EQ(r.map[F + 2], F + 259);
    EXPECT_EQ(r.map[F + 3], F); // region 0 has no data and still its pattern block
    EXPECT_EQ(r.map[F + 5], F + 512);

    // Without data blocks the pattern entries start at F itself, and region 1's pattern moves past
    // its bad first block.
    const Fs none = place(listed({F + 256}), 2, {});
    EXPECT_EQ(none.map[F + 0], F);
    EXPECT_EQ(none.map[F + 1], F + 257);
}

TEST(MtkMap, AFallingRegionRestartsItsFillOnlyWhereTheSchemeSaysSo)
{
    // Both runs go from region 0 to region 1 and back. With true the third block lands on F + 1
    // again, the block already given to the first.
    const Fs any = place(listed({}), 2, {0, 250, 1}, true);
    EXPECT_EQ(any.map[F + 2], F + 1); // the fill of region 0 starts over
    const Fs rise = place(listed({}), 2, {0, 250, 1}, false);
    EXPECT_EQ(rise.map[F + 2], F + 2); // the fill goes on from the previous block's
}

TEST(MtkMap, PlacementsBeyondCapacityOrPastTheRegionStop)
{
    std::vector<u32> beyond = rising(10);
    beyond[5] = 488; // the total capacity of two clean regions
    Fs r = place(listed({}), 2, beyond);
    EXPECT_EQ(r.fault, FsFault::BeyondCapacity);
    EXPECT_EQ(r.map[F + 4], F + 5);
    EXPECT_EQ(r.map[F + 5], kUnmapped);

    // Equal values all stay in region 0, which has 255 blocks behind its pattern block; the 256th
    // would need F + 256, in region 1.
    r = place(listed({}), 2, std::vector<u32>(256, 0));
    EXPECT_EQ(r.fault, FsFault::PastRegion);
    EXPECT_EQ(r.map[F + 254], F + 255); // the region's last block
    EXPECT_EQ(r.map[F + 255], kUnmapped);

    // A map that ends inside the area is not written past its end.
    std::vector<u32> small(F + 3, kUnmapped);
    std::vector<u32> counts(2);
    // Only three of the ten data entries fit in this map, and running out of map is not reported
    // as a fault.
    EXPECT_EQ(PlaceFileSystem(listed({}), FsArea{F, 2, 10, true, std::nullopt}, [](u32 l) { return l; }, counts, small),
              FsFault::None);
    EXPECT_EQ(small[F + 2], F + 3);
}
