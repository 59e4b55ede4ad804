// The map walk of the FlashFX Pro 3.0 area schemes on a 2048-block device with 48 reserve
// blocks: the map blocks searched from the top, the replacements below them, the entry forms
// and the walks that run out of reserve blocks or of list entries.
#include <gtest/gtest.h>

#include <vector>

#include "schemes/ftl/flashfx3_map.h"
#include "schemes/ftl/flashfx_bmp.h"

using namespace flashfx;

namespace {
constexpr u32 kBlocks = 2048, kReserve = 48;
constexpr u32 kBad = BMP_ENTRY_BAD, kMap = BMP_ENTRY_MAP;

struct Walked {
    MapWalk walk;
    std::vector<u32> entries; // up to the last written one
    std::vector<bbm::BadBlkTable> list;
};

Walked Walk(const std::vector<u32>& bad, ReplacedEntryForm form = {}, std::size_t slots = 504)
{
    Walked w;
    for (u32 b : bad)
        w.list.push_back({b, 0});
    std::vector<u32> entries(slots, 0);
    w.walk = walk_area_map(w.list, kBlocks, kReserve, entries, form);
    while (!entries.empty() && entries.back() == BMP_ENTRY_FREE)
        entries.pop_back();
    w.entries = entries;
    return w;
}
} // namespace

TEST(Flashfx3Map, MapBlocksAndReplacements)
{
    struct Case {
        const char* name;
        std::vector<u32> bad;
        u32 map_block;
        std::vector<u32> entries;
        std::vector<u32> replacements; // per listed bad block below the reserve area, in order
    } cases[] = {
        {"no bad block", {}, 2046, {kMap, kMap}, {}},
        {"top block bad", {2047}, 2045, {kBad, kMap, kMap}, {}},
        {"2046 bad, 2047 passed over", {2046}, 2044, {kBad, kBad, kMap, kMap}, {}},
        {"5, 6, 2045, 2047", {5, 6, 2045, 2047}, 2043,
         {kBad, kBad, kBad, kMap, kMap, 0x80000005, 0x80000006}, {2042, 2041}},
        {"bad candidate", {5, 2045}, 2046, {kMap, kMap, kBad, 0x80000005}, {2044}},
        {"first reserve block: replaced, no entry", {2000}, 2046, {kMap, kMap}, {2045}},
    };
    for (const Case& c : cases) {
        const Walked w = Walk(c.bad);
        EXPECT_EQ(w.walk.fault, MapWalkFault::none) << c.name;
        EXPECT_EQ(w.walk.map_block, c.map_block) << c.name;
        EXPECT_EQ(w.entries, c.entries) << c.name;
        for (std::size_t i = 0; i < c.replacements.size(); ++i)
            EXPECT_EQ(w.list[i].dwReplaceBlock, c.replacements[i]) << c.name << " " << i;
    }
}

// 46 bad user blocks use the reserve area down to its first block; a 47th would lie below it.
TEST(Flashfx3Map, ReserveAreaExhausted)
{
    std::vector<u32> bad;
    for (u32 b = 1; b <= 46; ++b)
        bad.push_back(b);
    Walked w = Walk(bad);
    EXPECT_EQ(w.walk.fault, MapWalkFault::none);
    EXPECT_EQ(w.list.back().dwReplaceBlock, 2000u);
    bad.push_back(47);
    w = Walk(bad);
    EXPECT_EQ(w.walk.fault, MapWalkFault::reserve_too_small);
    EXPECT_EQ(w.list.back().dwReplaceBlock, 0u); // not assigned below the reserve area

    // Bad and good blocks alternating over the whole reserve area push the map blocks below it.
    std::vector<u32> alternate;
    for (u32 b = 2001; b <= 2047; b += 2)
        alternate.push_back(b);
    EXPECT_EQ(Walk(alternate).walk.fault, MapWalkFault::reserve_too_small);
}

TEST(Flashfx3Map, ListEndStopsTheWalk)
{
    const Walked w = Walk({2046}, {}, 3);
    EXPECT_EQ(w.walk.fault, MapWalkFault::list_too_small);
    EXPECT_EQ(w.entries, (std::vector<u32>{kBad, kBad, kMap}));
}

// Entries relative to the area's first block with odd parity in bit 31; bad blocks below it
// are neither replaced nor listed.
TEST(Flashfx3Map, RelativeOddParityEntries)
{
    EXPECT_EQ(replaced_entry(5, {}), 0x80000005u);
    EXPECT_EQ(replaced_entry(168, {165, true}), 0x80000003u); // 3: two 1-bits, bit 31 set
    EXPECT_EQ(replaced_entry(172, {165, true}), 0x00000007u); // 7: three 1-bits
    const Walked w = Walk({10, 168}, {165, true});
    EXPECT_EQ(w.entries, (std::vector<u32>{kMap, kMap, 0x80000003}));
    EXPECT_EQ(w.list[0].dwReplaceBlock, 0u);
    EXPECT_EQ(w.list[1].dwReplaceBlock, 2045u);
}
