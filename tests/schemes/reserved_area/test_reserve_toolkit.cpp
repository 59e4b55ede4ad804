// The reserved-area toolkit as functions: lookups in an ascending bad-block list, the
// replacement walks down from a top and up from a start with their bounds, and the bytes of the
// relocation table page and of the codes placed in it.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

#include "schemes/reserved_area/relocation_table.h"
#include "schemes/reserved_area/reserve_walk.h"

using namespace reserved_area;

namespace {

// Keeps the blocks in the order given, so callers must pass them ascending, as the lookups and
// walks expect.
std::vector<bbm::BadBlkTable> listed(std::initializer_list<u32> blocks)
{
    std::vector<bbm::BadBlkTable> l;
    for (u32 b : blocks)
        l.push_back({b, 0});
    return l;
}

// The r-th block counting down from top - 1 (or up from start) that is not bad, by counting.
std::optional<u32> count_down(const std::set<u32>& bad, u32 top, u32 r, u32 bottom)
{
    // b is lowered before it is tested, so `top` is excluded and `bottom` included. A bad block
    // does not use up a rank, because --r runs only for good ones. Ranks start at 1; 0 would wrap
    // around.
    for (u32 b = top; b > bottom;)
        if (!bad.count(--b) && --r == 0)
            return b;
    return std::nullopt;
}
std::optional<u32> count_up(const std::set<u32>& bad, u32 start, u32 r, u32 end)
{
    // Here `start` is included and `end` excluded, the reverse of the downward walk's bounds.
    for (u32 b = start; b < end; ++b)
        if (!bad.count(b) && --r == 0)
            return b;
    return std::nullopt;
}

} // namespace

// find_listed gives an index from 0, while rank_of counts from 1 and keeps 0 for a block that is
// not listed: 2047 has index 2 and rank 3.
TEST(ReserveToolkit, LookupsInAnAscendingList)
{
    const auto l = listed({5, 700, 2047});
    EXPECT_EQ(find_listed(l, 700), std::optional<std::size_t>(1));
    EXPECT_EQ(find_listed(l, 2047), std::optional<std::size_t>(2));
    EXPECT_FALSE(find_listed(l, 6).has_value());
    EXPECT_FALSE(is_listed({}, 0));
    EXPECT_EQ(rank_of(l, 5), 1u);
    EXPECT_EQ(rank_of(l, 2047), 3u);
    EXPECT_EQ(rank_of(l, 4), 0u);
}

TEST(ReserveToolkit, WalksFindTheRthUnlistedBlock)
{
    struct Case {
        const char* name;
        std::set<u32> bad;
        u32 from, r, bound;
        std::optional<u32> down, up;
    };
    // For "bound above 0", 11 is the first good block, 10 and 9 are bad, and 8 is the second; the
    // walk may not go below 8, so rank 3 has no answer.
    const Case cases[] = {
        // down from 2048: 2047 bad; up from 2008.
        {"reserve top bad", {5, 2047}, 2048, 1, 0, 2046, {}},
        {"second rank", {5, 2047}, 2048, 2, 0, 2045, {}},
        {"a run of bad blocks", {2046, 2047, 2043}, 2048, 2, 0, 2044, {}},
        {"N below the top: blocks above it do not count", {5, 990, 2047}, 1000, 3, 0, 997, {}},
        {"exactly enough", {1, 2, 3}, 8, 5, 0, 0, {}},
        {"one too many", {1, 2, 3}, 8, 6, 0, std::nullopt, {}},
        {"bound above 0", {9, 10}, 12, 3, 8, std::nullopt, {}},
        {"r larger than the range", {}, 3, 4, 0, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        std::vector<bbm::BadBlkTable> l;
        for (u32 b : c.bad)
            l.push_back({b, 0});
        // Checked against a written-out value and then against plain counting, so a mistake shared
        // by the walk and the counting helper would still show.
        EXPECT_EQ(walk_down(l, c.from, c.r, c.bound), c.down) << c.name;
        EXPECT_EQ(walk_down(l, c.from, c.r, c.bound), count_down(c.bad, c.from, c.r, c.bound)) << c.name;
    }
    const auto l = listed({5, 2008, 2047});
    EXPECT_EQ(walk_up(l, 2008, 1, 2048), std::optional<u32>(2009));
    // Block 2008 is bad, so rank 1 is 2009 and rank 38 is 2009 + 37 = 2046.
    EXPECT_EQ(walk_up(l, 2008, 38, 2048), std::optional<u32>(2046));
    EXPECT_EQ(walk_up(l, 2008, 39, 2048), std::nullopt); // 2047 is bad: the end is reached
    EXPECT_EQ(walk_up(l, 2040, 9, 2048), std::nullopt);
    // Every rank over a scattered list, against counting.
    const std::set<u32> bad = {0, 3, 4, 5, 9, 14, 15};
    std::vector<bbm::BadBlkTable> scattered;
    for (u32 b : bad)
        scattered.push_back({b, 0});
    // Nine of blocks 0 to 15 are good, and eight from 2 up, so the higher ranks test running out
    // in both directions. The downward walk is called without a bound here, which must mean 0.
    for (u32 r = 1; r <= 17; ++r) {
        EXPECT_EQ(walk_down(scattered, 16, r), count_down(bad, 16, r, 0)) << r;
        EXPECT_EQ(walk_up(scattered, 2, r, 16), count_up(bad, 2, r, 16)) << r;
    }
}

TEST(ReserveToolkit, TablePageBytes)
{
    // R = 16 on 2048 blocks, N = 2048: 2047 lies in the reserve and shows no replacement.
    const auto l = listed({5, 700, 2047});
    const std::vector<u32> repl = {2046, 2045, 2044};
    // Filled with 0x00 so that the 0xFF expected after the entries must have been written by the
    // call.
    std::vector<u8> page(2112, 0x00);
    // The last argument, 2032, is the first reserved block. Block 2047 is at or above it, so its
    // entry shows 0xFFFF although `repl` holds 2044 for it; it still counts towards the 3.
    write_relocation_table(page, 1, l, repl, 2048 - 16);
    EXPECT_EQ(std::vector<u8>(page.begin(), page.begin() + 16),
              (std::vector<u8>{0x4E, 0x52, 0x03, 0x00, 0x05, 0x00, 0xFE, 0x07, 0xBC, 0x02, 0xFD, 0x07, 0xFF, 0x07,
                               0xFF, 0xFF}));
    EXPECT_TRUE(std::all_of(page.begin() + 16, page.end(), [](u8 b) { return b == 0xFF; }));

    // Unit size 2 exchanges the bytes of every 16-bit value, marker and count included: 700 is BC
    // 02 above and 02 BC here.
    write_relocation_table(page, 2, l, repl, 2048 - 16);
    EXPECT_EQ(std::vector<u8>(page.begin(), page.begin() + 16),
              (std::vector<u8>{0x52, 0x4E, 0x00, 0x03, 0x00, 0x05, 0x07, 0xFE, 0x02, 0xBC, 0x07, 0xFD, 0x07, 0xFF,
                               0xFF, 0xFF}));
    EXPECT_TRUE(std::all_of(page.begin() + 16, page.end(), [](u8 b) { return b == 0xFF; }));
}

TEST(ReserveToolkit, CodePlacement)
{
    const u8 code[6] = {0, 1, 2, 3, 4, 5};
    u8 at[6] = {};
    place_code6(at, code, false);
    EXPECT_EQ(std::vector<u8>(at, at + 6), (std::vector<u8>{0, 1, 2, 3, 4, 5}));
    place_code6(at, code, true);
    EXPECT_EQ(std::vector<u8>(at, at + 6), (std::vector<u8>{1, 0, 3, 2, 5, 4}));

    u8 parity[30];
    for (u8 i = 0; i < 30; ++i)
        parity[i] = i;
    // The 0xEE filler reveals a write outside spare 32 to 61, checked at both neighbours, 31 and
    // 62.
    std::vector<u8> spare(64, 0xEE);
    place_boot_rom_parity(spare.data(), parity, 1);
    for (u32 k = 0; k < 30; ++k)
        EXPECT_EQ(spare[32 + k], 29 - k) << k;
    EXPECT_EQ(spare[31], 0xEE);
    EXPECT_EQ(spare[62], 0xEE);
    place_boot_rom_parity(spare.data(), parity, 2);
    // The parity still runs backwards, but each pair is exchanged: spare 32 and 33 hold bytes 28
    // and 29, and the last pair, 60 and 61, holds 0 and 1.
    for (u32 i = 0; i < 15; ++i) {
        EXPECT_EQ(spare[32 + 2 * i], 28 - 2 * i) << i;
        EXPECT_EQ(spare[33 + 2 * i], 29 - 2 * i) << i;
    }
}
