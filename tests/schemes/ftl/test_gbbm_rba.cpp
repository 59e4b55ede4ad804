// The reserved-area engine of the GBBM schemes on one socket's list: the control blocks and the
// replacement of each listed block, for a 32-block device whose RBA is blocks 20 to 31 and whose
// unlocked area starts at block 10.
#include <gtest/gtest.h>

#include <vector>

#include "schemes/ftl/gbbm_rba.h"

using bbm::BadBlkTable;

namespace {
const gbbm::RbaAreas kAreas{32, 20, 10};
const gbbm::RbaPlan kThreeControlBlocks{2, 1};

struct Case {
    const char* name;
    std::vector<u32> bad; // ascending, as the scan lists them
    std::array<u32, 3> special; // first UPCB, second UPCB, LPCB
    std::vector<u32> replacement; // per listed block
};

const Case kCases[] = {
    {"no bad block", {}, {20, 21, 31}, {}},
    {"bad RBA start and last block", {20, 31}, {21, 22, 30}, {20, 31}},
    {"below UBA, locked, unlocked, RBA", {1, 5, 12, 25}, {20, 21, 31}, {30, 29, 22, 25}},
    {"replacements pass over listed blocks", {5, 6, 12, 22, 29, 30}, {20, 21, 31}, {28, 27, 23, 22, 29, 30}},
    // Nine listed blocks (the RBA less the control blocks): every RBA block is taken.
    {"exactly the maximum", {3, 4, 5, 10, 11, 12, 24, 25, 26}, {20, 21, 31}, {30, 29, 28, 22, 23, 27, 24, 25, 26}},
};
} // namespace

TEST(GbbmRba, ControlBlocksAndReplacementsPerCase)
{
    for (const Case& c : kCases) {
        std::vector<BadBlkTable> list;
        for (u32 b : c.bad)
            list.push_back({b, 0});
        std::array<u32, 3> special{};
        EXPECT_TRUE(gbbm::AssignRba(list, kAreas, kThreeControlBlocks, special)) << c.name;
        EXPECT_EQ(special, c.special) << c.name;
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i].dwReplaceBlock, c.replacement[i]) << c.name << ", block " << list[i].dwBadBlock;
    }
}

TEST(GbbmRba, ReplacementsMeetingIsAnOverflow)
{
    // Ten locked-area blocks for nine free RBA blocks.
    std::vector<BadBlkTable> list;
    for (u32 b = 2; b < 12; ++b)
        list.push_back({b, 0});
    std::array<u32, 3> special{};
    EXPECT_FALSE(gbbm::AssignRba(list, {32, 20, 12}, kThreeControlBlocks, special));
}

TEST(GbbmRba, SixSpecialBlocksTakeFourUpwardAndTwoDownward)
{
    // The GBBM 2.2 layout: empty, empty, UPCB, UPCB from the bottom; LPCB, LPCB from the top.
    std::vector<BadBlkTable> list{{21, 0}, {31, 0}};
    std::array<u32, 6> special{};
    EXPECT_TRUE(gbbm::AssignRba(list, kAreas, {4, 2}, special));
    EXPECT_EQ(special, (std::array<u32, 6>{20, 22, 23, 24, 30, 29}));
}
