// The FlashFX Pro 3.0 block-map page pieces that do not need a scheme: the parity insertion,
// the block-size code, the page-size class and the entry list of a page.
#include <gtest/gtest.h>

#include <vector>

#include "platform/endian.h"
#include "schemes/ftl/flashfx_bmp.h"

using namespace flashfx;

TEST(FlashfxBmp, InsertParityBit)
{
    struct Case {
        u32 value;
        int odd;
        int position;
        unsigned width;
        u32 result;
    };
    const Case cases[] = {
        {0x0000, 1, 15, 16, 0x8000}, {0x0001, 1, 15, 16, 0x0001}, {0x0003, 1, 15, 16, 0x8003},
        {0x0030, 1, 15, 16, 0x8030}, {2000, 1, 31, 32, 0x800007D0}, {0x0003, 0, 15, 16, 0x0003},
        {0x0002, 0, 15, 16, 0x8002}, {0x8000, 1, 15, 16, 0x8000}, // the bit itself is not counted
        {0x00010000, 1, 15, 32, 0x00010000}, // a 32-bit value counts its high half
        {17, 1, 15, 32, 0x8011},
    };
    for (const Case& c : cases) {
        u32 v = c.value;
        EXPECT_TRUE(insert_parity_bit(v, c.odd, c.position, c.width)) << c.value;
        EXPECT_EQ(v, c.result) << std::hex << c.value << " odd " << c.odd << " bit " << std::dec << c.position;
    }
    for (auto [position, width] : {std::pair{16, 16u}, std::pair{-1, 16u}, std::pair{32, 32u}}) {
        u32 v = 5;
        EXPECT_FALSE(insert_parity_bit(v, 1, position, width)) << position;
        EXPECT_EQ(v, 5u);
    }
}

TEST(FlashfxBmp, BlockSizeCodeAndPageClass)
{
    for (u32 log2 = 15; log2 <= 21; ++log2)
        EXPECT_EQ(block_size_code(u32{1} << log2), log2);
    // Block sizes outside the table keep their byte count.
    EXPECT_EQ(block_size_code(16384), 16384u);
    EXPECT_EQ(block_size_code(4194304), 4194304u);
    EXPECT_EQ(block_size_code(98304), 98304u);
    EXPECT_EQ(bmp_page_size_class(512), 0x0200);
    EXPECT_EQ(bmp_page_size_class(2048), 0x0800);
    EXPECT_EQ(bmp_page_size_class(4096), 0x0800);
    EXPECT_EQ(map_table_limit(512), 118u);
    EXPECT_EQ(map_table_limit(2048), 502u);
    EXPECT_EQ(map_table_limit(4096), 1014u);
    EXPECT_FALSE(map_table_limit(1024));
    EXPECT_EQ(bmp_entries(512), 120u);
    EXPECT_EQ(bmp_entries(2048), 504u);
    EXPECT_EQ(bmp_entries(4096), 1016u);
    EXPECT_EQ(bmp_entries(16), 0u);
}

// A page of 512 + 16 bytes: the list slots past the given entries are free, nothing is written
// past the main area but the 0xFF spare area, and copy 1 differs only in its copy mark.
TEST(FlashfxBmp, PageLayout)
{
    const BmpValues values{0x11223344, 0x5566, 0x7788};
    const std::vector<u32> entries = {BMP_ENTRY_MAP, BMP_ENTRY_MAP, BMP_ENTRY_REPLACES + 7};
    std::vector<u8> page(528, 0x00), copy1(528, 0x00);
    build_bmp_page(page, 512, values, 0, entries, false);
    build_bmp_page(copy1, 512, values, 1, entries, false);
    const std::vector<u8> header = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C, 0x44, 0x33, 0x22,
                                    0x11, 0x66, 0x55, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11, 0x66, 0x55,
                                    0x00, 0x02, 0xFF, 0xFF, 0x88, 0x77, 0x88, 0x77, 0xFF, 0xFF};
    EXPECT_EQ(std::vector<u8>(page.begin(), page.begin() + 32), header);
    EXPECT_EQ(load_le32(&page[32]), BMP_ENTRY_MAP);
    EXPECT_EQ(load_le32(&page[40]), 0x80000007u);
    for (std::size_t i = 44; i < page.size(); ++i)
        ASSERT_EQ(page[i], 0xFF) << i;
    for (std::size_t i = 0; i < page.size(); ++i)
        ASSERT_EQ(copy1[i], i == 14 || i == 15 ? 0xFF : page[i]) << i;

    // Pairs exchanged over the whole page.
    std::vector<u8> wide(528, 0x00);
    build_bmp_page(wide, 512, values, 0, entries, true);
    for (std::size_t i = 0; i < page.size(); ++i)
        ASSERT_EQ(wide[i], page[i ^ 1]) << i;
}
