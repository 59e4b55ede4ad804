// The two-bit table helpers: the mark of a block, the bad blocks of a table read back, and the two
// highest blocks a socket's list leaves free.
#include <gtest/gtest.h>

#include <vector>

#include "bbm/two_bit_table.h"

namespace {
std::vector<bbm::BadBlkTable> list_of(std::initializer_list<u32> blocks)
{
    std::vector<bbm::BadBlkTable> l;
    for (u32 b : blocks)
        l.push_back({b, 0});
    return l;
}
} // namespace

TEST(TwoBitTable, MarksReplaceOnlyTheBlocksBits)
{
    std::vector<u8> t(4, 0xFF);
    EXPECT_TRUE(bbm::SetTwoBitMark(t, 0));
    EXPECT_TRUE(bbm::SetTwoBitMark(t, 7));
    EXPECT_TRUE(bbm::SetTwoBitMark(t, 9, 2));
    EXPECT_FALSE(bbm::SetTwoBitMark(t, 16)); // no byte for it
    EXPECT_EQ(t, (std::vector<u8>{0xFC, 0x3F, 0xFB, 0xFF}));
}

TEST(TwoBitTable, BadBlocksOfATableReadBack)
{
    // Word 0: 11 00 10 01 from block 3 down; word 1 0xFF skipped; word 2's high byte not looked at;
    // word 3 names blocks 12 .. 15 of a device of 14 blocks.
    const std::vector<u32> words = {0x63, 0xFF, 0xFFF3, 0x00};
    std::vector<std::pair<u32, u32>> got;
    bbm::ForEachTwoBitBad(
        4, 14, [&](u32 j) { return words[j]; }, [&](u32 b, u32 j) { got.emplace_back(b, j); });
    EXPECT_EQ(got, (std::vector<std::pair<u32, u32>>{{1, 0}, {9, 2}, {12, 3}, {13, 3}}));
}

TEST(TwoBitTable, TwoHighestUnlistedBlocks)
{
    struct Case {
        std::vector<bbm::BadBlkTable> list;
        std::array<u32, 2> want;
    };
    const Case cases[] = {
        {list_of({}), {2047, 2046}},
        {list_of({2047}), {2046, 2045}},
        {list_of({2046}), {2047, 2045}},
        {list_of({2044, 2046, 2047}), {2045, 2043}},
        {list_of({5, 2047, 2045}), {2046, 2044}}, // any order
    };
    for (const Case& c : cases)
        EXPECT_EQ(bbm::TwoHighestUnlisted(c.list, 2048), c.want);
    EXPECT_EQ(bbm::TwoHighestUnlisted(list_of({1}), 2), (std::array<u32, 2>{0, bbm::kNoTableBlock}));
}
