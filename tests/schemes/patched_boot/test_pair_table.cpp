// Paired skip partitions and their table pages as functions: the pair walk, the free area, the
// bad-pair count, the table page indexes of a block and the entries a table page receives.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "schemes/patched_boot/pair_table.h"
#include "support/HexBytes.h"
#include "tests/schemes/patched_boot/pair_table_model.h"

using patched_boot::kNoBlock;
using patched_boot::PairCursor;
using patched_boot::TableGeometry;

namespace {
std::vector<bbm::BadBlkTable> List(const std::vector<u32>& blocks)
{
    std::vector<bbm::BadBlkTable> list;
    for (const u32 b : blocks)
        list.push_back({b, 0});
    return list;
}
} // namespace

// A pair with its even or its odd block listed is passed over, whatever blocks lie below it.
TEST(PairWalk, NextGoodPair)
{
    const struct {
        std::vector<u32> bad;
        u32 from, expected;
    } cases[] = {
        {{}, 10, 10},
        {{10}, 10, 12},
        {{11}, 10, 12},
        {{10, 11}, 10, 12},      // one bad pair
        {{11, 12}, 10, 14},      // two bad pairs
        {{10, 11, 13}, 10, 14},  // 13 makes 12/13 bad too, though 11 stands between
        {{2, 5, 9, 20}, 10, 10}, // listed blocks below the pair and far above it
    };
    for (const auto& c : cases) {
        const std::vector<bbm::BadBlkTable> list = List(c.bad);
        std::size_t k = 0;
        EXPECT_EQ(patched_boot::next_good_pair(list, k, c.from), c.expected) << ::testing::PrintToString(c.bad);
    }
}

// Partition walk and free area on a 20-block map: blocks 6 .. 13 form partition 1 (from 6), 14 ..
// 19 the free area; 9 and 14 listed.
TEST(PairWalk, PartitionThenFreeArea)
{
    std::vector<u32> map(20, kNoBlock);
    const std::vector<bbm::BadBlkTable> list = List({9, 14});
    const PairCursor stop = patched_boot::map_pairs(map, list, {6, 6}, 14);
    EXPECT_EQ(stop.logical, 14u);
    EXPECT_EQ(stop.device, 18u);
    EXPECT_EQ(std::vector<u32>(map.begin() + 6, map.begin() + 14), (std::vector<u32>{6, 7, 10, 11, 12, 13, 16, 17}));
    // Free area: logical 14/15 on 18/19, then 16/17 would lie on 20/21, behind the device: the
    // entries are set and the walk ends with one pair.
    EXPECT_EQ(patched_boot::map_free_pairs(map, list, stop), 1u);
    EXPECT_EQ(std::vector<u32>(map.begin() + 14, map.end()), (std::vector<u32>{18, 19, 20, 21, kNoBlock, kNoBlock}));
    EXPECT_EQ(map[0], kNoBlock);
}

// A walk that runs to the end of the map writes nothing behind it; a free area whose last pair
// would straddle the end of an odd map leaves that pair out.
TEST(PairWalk, StaysInTheMap)
{
    std::vector<u32> map(7, kNoBlock);
    patched_boot::map_pairs(map, {}, {4, 4}, 8);
    EXPECT_EQ(std::vector<u32>(map.begin() + 4, map.end()), (std::vector<u32>{4, 5, 6}));
    std::vector<u32> odd(7, kNoBlock);
    EXPECT_EQ(patched_boot::map_free_pairs(odd, {}, {2, 2}), 2u);
    EXPECT_EQ(odd[6], kNoBlock);
}

TEST(PairWalk, BadCount)
{
    const struct {
        std::vector<u32> bad;
        u32 expected;
    } cases[] = {
        {{71}, 2},
        {{100, 101}, 2}, // one pair counts once
        {{101, 102}, 4}, // two pairs
        {{3, 63, 64}, 2}, // below partition 1 not counted
        {{62, 63}, 0},
        {{64, 66, 67, 99}, 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(patched_boot::paired_bad_count(List(c.bad), 64), c.expected) << ::testing::PrintToString(c.bad);
}

// P = 128: the six first blocks carry n = 0 .. 191, the last two n = 192 .. 235 in pages 0 ..
// 87, the even page 86 being the last table page. P = 64: n = 0 .. 127 in all eight blocks, no
// last table page.
TEST(TablePages, IndexesOfTheBlocks)
{
    const TableGeometry p128{64, 128};
    EXPECT_EQ(patched_boot::table_page_index(p128, 63, 0), std::nullopt);
    EXPECT_EQ(patched_boot::table_page_index(p128, 64, 0), 0u);
    EXPECT_EQ(patched_boot::table_page_index(p128, 65, 127), 63u);
    EXPECT_EQ(patched_boot::table_page_index(p128, 66, 0), 64u);
    EXPECT_EQ(patched_boot::table_page_index(p128, 69, 127), 191u);
    EXPECT_EQ(patched_boot::table_page_index(p128, 70, 0), 192u);
    EXPECT_EQ(patched_boot::table_page_index(p128, 71, 87), 235u);
    EXPECT_EQ(patched_boot::table_page_index(p128, 71, 88), std::nullopt);
    EXPECT_EQ(patched_boot::table_page_index(p128, 72, 0), std::nullopt);
    EXPECT_TRUE(patched_boot::is_last_table_page(p128, 70, 86));
    EXPECT_TRUE(patched_boot::is_last_table_page(p128, 71, 86));
    EXPECT_FALSE(patched_boot::is_last_table_page(p128, 71, 87));
    EXPECT_FALSE(patched_boot::is_last_table_page(p128, 68, 86));
    EXPECT_EQ(patched_boot::table_reach(p128).highest_index, 235u);
    EXPECT_TRUE(patched_boot::table_reach(p128).has_last_page);

    const TableGeometry p64{64, 64};
    EXPECT_EQ(patched_boot::table_page_index(p64, 71, 63), 127u);
    EXPECT_EQ(patched_boot::table_reach(p64).highest_index, 127u);
    EXPECT_FALSE(patched_boot::table_reach(p64).has_last_page);

    // P = 256: the last two blocks hold no table page at all.
    const TableGeometry p256{64, 256};
    EXPECT_EQ(patched_boot::table_page_index(p256, 70, 0), std::nullopt);
    EXPECT_EQ(patched_boot::table_reach(p256).highest_index, 383u);
}

TEST(TablePages, SectorsRecomputed)
{
    EXPECT_EQ(patched_boot::table_sectors(0, false, 4096), 0b0100'1101u);
    EXPECT_EQ(patched_boot::table_sectors(1, false, 4096), 0b1u);
    EXPECT_EQ(patched_boot::table_sectors(86, true, 4096), 0xFFu);
    EXPECT_EQ(patched_boot::table_sectors(86, true, 8192), 0xFFFFu);
}

// Entries hold 16 bits, low byte first, then two zero bytes: a device block of 65536 or more is
// written modulo 65536, a block without a device block as FF FF.
TEST(TablePages, EntryBytes)
{
    u8 entry[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    patched_boot::UpdateInfo(entry, 0x12345);
    EXPECT_EQ(std::vector<u8>(entry, entry + 4), (std::vector<u8>{0x45, 0x23, 0, 0}));
    patched_boot::UpdateInfo(entry, kNoBlock);
    EXPECT_EQ(std::vector<u8>(entry, entry + 4), (std::vector<u8>{0xFF, 0xFF, 0, 0}));
}

// The parity of a sector: 515 zero bytes give 13 zero bytes; main byte 0 = FF and spare byte 0 =
// 01 give the codes of the worked examples; on a patterned page each selected sector (here 1 and
// 7) gets the model's code, the others keep their spare bytes, and so do the covered three.
TEST(TablePages, SectorParity)
{
    const struct {
        std::size_t byte;
        u8 value;
        const char* parity;
    } cases[] = {
        {0, 0, "00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {0, 0xFF, "e0 d9 b8 ce e6 8e 70 a6 79 9e e4 72 23"},
        {4096, 0x01, "de be d3 47 6f 94 78 71 a8 fe fe b0 78"},
    };
    for (const auto& c : cases) {
        std::vector<u8> page(4096 + 128, 0);
        page[c.byte] = c.value;
        EXPECT_EQ(pairtest::SectorParity(page, 4096, 0), testsupport::Hex(c.parity));
        patched_boot::stamp_sector_parity(page, 4096, 0b1);
        EXPECT_EQ(std::vector<u8>(page.begin() + 4099, page.begin() + 4112), testsupport::Hex(c.parity)) << c.parity;
    }

    std::vector<u8> page(4096 + 128);
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<u8>(i * 13 + (i >> 8));
    std::vector<u8> expected = page;
    for (const u32 j : {1u, 7u}) {
        const std::vector<u8> parity = pairtest::SectorParity(page, 4096, j);
        std::copy(parity.begin(), parity.end(), expected.begin() + 4096 + 16 * j + 3);
    }
    patched_boot::stamp_sector_parity(page, 4096, 0b1000'0010);
    EXPECT_EQ(page, expected);
}
