// The FMD 5 pieces of the JNV schemes as pure functions: a rotated code partition, the data
// and map blocks of a region with their replacement records, and the mapping-table patch.
#include <gtest/gtest.h>

#include <vector>

#include "platform/endian.h"
#include "schemes/ftl/mtk_jnv_map.h"
#include "support/BadList.h"
#include "schemes/ftl/mtk_jnv_pages.h"

using namespace mtk;
using testsupport::listed;

namespace {

// Data blocks 10 (group 0) and 11 (group 1); from index 2 the reserves 20 (group 1), then 21
// .. 25 in group 0. Two groups, map block at logical 100.
Fmd5Region region(u32 reserve_start = 2)
{
    Fmd5Region r;
    r.header = {.header_blocks = 1, .group_num = 2, .physical_blocks = 8, .data_blocks = 2,
                .reserve_start = reserve_start, .mapping_table_size = 64};
    r.table = {10u << 8, 11u << 8 | 1, 20u << 8 | 1, 21u << 8, 22u << 8, 23u << 8, 24u << 8, 25u << 8};
    r.map_block = 100;
    return r;
}

} // namespace

TEST(MtkJnvFmd5, RotatedPartitionTakesItsSuccessorsEntriesAndMovesTheNextStartByOne)
{
    Partitions p;
    p.start = {0, 2, 7};
    p.size = {2, 5, 2};
    p.max_blocks[1] = 10;
    std::vector<u32> table(64);
    for (u32 t = 0; t < 64; ++t)
        table[t] = 100 + t;
    std::vector<u32> map(16, kUnmapped), idx(16, kUnmapped);
    // Partition 0 lands on device blocks 0 and 1; entry 1 names block 1, so partition 1
    // starts at entry t = 2.
    table[1] = 1;
    JnvCodeArea area{1, 0, 3, 9, 0x2};
    ASSERT_TRUE(PlaceJnvFmd5Code(listed({}), area, p, table, map, idx));
    // t = 2: entries t + 1 .. t + 4, t for blocks 2 .. 6.
    EXPECT_EQ(std::vector<u32>(idx.begin() + 2, idx.begin() + 7), (std::vector<u32>{3, 4, 5, 6, 2}));
    EXPECT_EQ(map[6], 102u);
    // The next partition starts Max[1] entries after the rotated first block's entry.
    EXPECT_EQ(idx[7], 2u + 1 + 10);
    EXPECT_EQ(idx[8], 2u + 1 + 11);
}

TEST(MtkJnvFmd5, ReplacementsRecordedInOrderAndMapBlockFromTheEnd)
{
    std::vector<u32> map(128, kUnmapped);
    std::vector<RemapRecord> records;
    // Block 10 is bad and so is its first replacement 21: two records for data block 0.
    const Fmd5RegionPlacement placed = PlaceFmd5Region(listed({10, 21, 25}), region(), 3, map, records, 8);
    EXPECT_FALSE(placed.out_of_blocks);
    EXPECT_EQ(placed.first_data_block, 22u);
    EXPECT_EQ(map[101], 22u);
    EXPECT_EQ(map[102], 11u);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ((std::array<u32, 5>{records[0].region, records[0].data_blk_idx, records[0].group,
                                  records[0].remap_data_idx, records[0].group_next}),
              (std::array<u32, 5>{3, 0, 0, 1, 2})); // entry 3 / 2 groups
    EXPECT_EQ(records[1].remap_data_idx, 2u);       // entry 4
    EXPECT_EQ(records[1].group_next, 3u);
    EXPECT_EQ(map[100], 24u); // 25 is bad
}

TEST(MtkJnvFmd5, MapBlockAndRecordsRunOut)
{
    std::vector<u32> map(128, kUnmapped);
    std::vector<RemapRecord> records;
    // Group 0's reserve position at 4 and the entries above it bad: no map block.
    Fmd5RegionPlacement placed = PlaceFmd5Region(listed({22, 23, 24, 25}), region(4), 0, map, records, 8);
    EXPECT_TRUE(placed.out_of_blocks);
    EXPECT_EQ(map[100], kUnmapped);
    EXPECT_EQ(map[101], 10u);
    // Room for one record, two needed.
    records.clear();
    placed = PlaceFmd5Region(listed({10, 21}), region(), 0, map, records, 1);
    EXPECT_TRUE(placed.out_of_blocks);
    EXPECT_EQ(records.size(), 1u);
}

TEST(MtkJnvFmd5, RegionHeaderSoundness)
{
    EXPECT_TRUE(RegionSound(region()));
    Fmd5Region r = region();
    r.header.group_num = 0;
    EXPECT_FALSE(RegionSound(r));
    r = region();
    r.table[5] |= 2; // group 2 of 2
    EXPECT_FALSE(RegionSound(r));
    r = region();
    r.header.data_blocks = 9; // more data blocks than entries
    EXPECT_FALSE(RegionSound(r));
    r = region();
    r.header.header_blocks = 0xFFFFFFFF - 2; // + 2 data blocks + the map block wraps
    EXPECT_FALSE(RegionSound(r));
}

TEST(MtkJnvFmd5, MappingTablePatchLaterRecordWins)
{
    std::vector<u8> page(512 + 16, 0xEE);
    const std::vector<RemapRecord> records = {{0, 1, 1, 3, 2}, {1, 2, 0, 9, 8}, {0, 1, 1, 5, 4}};
    PatchMappingTable(page, 512, 0, 64, records, 0);
    EXPECT_EQ(load_le16(&page[2]), 4);  // data slot of block 1
    EXPECT_EQ(load_le16(&page[50]), 5); // group slot 1 in the table's last 16 bytes
    EXPECT_EQ(page[4], 0xEE);           // region 1's record is not this table's
    // The next page of a 64-byte table holds no slot.
    std::vector<u8> next(512 + 16, 0xEE);
    PatchMappingTable(next, 512, 1, 64, records, 0);
    EXPECT_EQ(next, std::vector<u8>(512 + 16, 0xEE));
}
