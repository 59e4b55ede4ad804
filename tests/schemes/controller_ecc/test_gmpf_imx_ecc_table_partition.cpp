// Id 173's table partition keeps its image blocks on their own numbers, from its Start on, and
// moves only the table block, down from its End below the socket's top bad blocks. A socket in
// which the table block would land on one of the partition's image blocks, or an image block
// with data would stay on a listed bad block, fails at the bad-block evaluation with a line
// naming both blocks; the others pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/schemes/controller_ecc/gmpf_bench.h"

using namespace gmpftest;

TEST(GmpfImxEccTablePartition, TableOrImageBlockCollisionsFailTheirSocket)
{
    // The table partition 2040 .. 2047 holds image blocks 2040 .. 2043, blank here (the rig has
    // no image). Socket index 0: blocks 2044 .. 2047 bad, the table on 2043, image block 2043's
    // own block; index 1: image block 2041's block bad, which a blank image block leaves out;
    // index 2: a spare block of the partition bad; index 3: none.
    GmpfRig rig(173, {{0, 2039, 2000}, {2040, 2047, 4}});
    rig.init();
    EXPECT_FALSE(rig.power_up({{{2044, 2045, 2046, 2047}, {2041}, {2045}, {}}}));
    EXPECT_TRUE(rig.posted("Image block 2043 lands on block 2043, which holds the bad block table, on SKT 4 \n"));
    EXPECT_FALSE(rig.posted("Image block 2041 lands on bad block 2041 in partition 1 on SKT 3 \n"));
    // The record's address is page 0 of the block named.
    const std::vector<sim::FailRecord> want = {{AlgorithmTypes::READ, 0x1, 2043u << 12, 1}};
    EXPECT_EQ(rig.bench.host().failures(), want);
}

// With one image block at the partition's Start, the table block may move onto any good block
// above it.
TEST(GmpfImxEccTablePartition, TableBlockAloneMovesFreely)
{
    GmpfRig rig(173, {{0, 2039, 2000}, {2040, 2047, 1}});
    rig.init();
    EXPECT_FALSE(rig.power_up({{{2047}, {2047, 2046}, {}, {}}}));
    EXPECT_TRUE(rig.bench.host().failures().empty());
    EXPECT_EQ(rig.at(2047), (std::array<u32, 4>{2046, 2045, 2047, 2047}));
}
