// Cutting the image into windows of whole blocks, as the host hands them to the module.
#include <gtest/gtest.h>

#include "tools/job/Windows.h"

using nandjob::Window;

TEST(Windows, BlocksAreCutIntoWindowsWithAShorterLastOne)
{
    const struct {
        u32 total, per_window;
        std::vector<Window> windows;
    } cases[] = {
        {0, 8, {}},
        {1, 8, {{0, 1}}},
        {8, 8, {{0, 8}}},
        {9, 4, {{0, 4}, {4, 4}, {8, 1}}},
        {3, 1, {{0, 1}, {1, 1}, {2, 1}}},
        {2048, 2048, {{0, 2048}}},
        {5, 0, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}}, // a window holds at least one block
    };
    for (const auto& c : cases)
        EXPECT_EQ(nandjob::cut_windows(c.total, c.per_window), c.windows) << c.total << " by " << c.per_window;
}

// Past the image file, windows cover the blocks a pass hands out, those between them riding
// along while they stay within a window's length.
TEST(Windows, BlocksPastTheImageGetWindowsOfTheirOwn)
{
    const struct {
        u32 total;
        std::vector<u32> past;
        u32 per_window;
        std::vector<Window> windows;
    } cases[] = {
        {4, {}, 8, {{0, 4}}},
        {4, {2046, 2047}, 8, {{0, 4}, {2046, 2}}},
        {4, {10, 17, 18, 40}, 8, {{0, 4}, {10, 8}, {18, 1}, {40, 1}}},
        {9, {2000, 2001, 2002}, 2, {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 1}, {2000, 2}, {2002, 1}}},
        {0, {5}, 0, {{5, 1}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nandjob::cut_windows(c.total, c.past, c.per_window), c.windows) << c.total << " by " << c.per_window;
}

TEST(Windows, AnImageCoversTheBlocksItStartsIn)
{
    constexpr u64 kBlock = 64 * 2176;
    EXPECT_EQ(nandjob::blocks_of_image(0, kBlock), 0u);
    EXPECT_EQ(nandjob::blocks_of_image(1, kBlock), 1u);
    EXPECT_EQ(nandjob::blocks_of_image(kBlock, kBlock), 1u);
    EXPECT_EQ(nandjob::blocks_of_image(kBlock + 1, kBlock), 2u);
    EXPECT_EQ(nandjob::blocks_of_image(2048 * kBlock, kBlock), 2048u);
}

TEST(Windows, AWindowHoldsItsPartOfTheImageAndBlankPastTheImageEnd)
{
    constexpr u64 kBlock = 16; // a tiny block keeps the buffers readable
    std::vector<u8> image(40);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<u8>(i);

    std::vector<u8> buffer;
    nandjob::fill_window(buffer, Window{1, 2}, kBlock, image);
    ASSERT_EQ(buffer.size(), 32u);
    for (std::size_t i = 0; i < 24; ++i)
        EXPECT_EQ(buffer[i], 16 + i);
    for (std::size_t i = 24; i < 32; ++i)
        EXPECT_EQ(buffer[i], 0xFF);

    nandjob::fill_window(buffer, Window{3, 1}, kBlock, image); // wholly past the image
    EXPECT_EQ(buffer, std::vector<u8>(16, 0xFF));

    // A window far into a large address space: its offset needs more than 32 bits.
    const ImagePageInfo info = nandjob::window_info(Window{0x200000, 1}, buffer, 0x2200, true);
    EXPECT_EQ(info.img_offset(), 0x200000ull * 0x2200);
    EXPECT_EQ(info.img_offset_hi, 0x4u); // 2^34 + 2^30
    EXPECT_EQ(info.img_offset_lo, 0x40000000u);
}

TEST(Windows, TheWindowRecordDescribesBufferRangeAndSource)
{
    std::vector<u8> buffer(3 * 100);
    const ImagePageInfo info = nandjob::window_info(Window{7, 3}, buffer, 100, false);
    EXPECT_EQ(info.beg_data_p, buffer.data());
    EXPECT_EQ(info.buf_last, buffer.data() + 299); // the last valid byte, inclusive
    EXPECT_EQ(info.img_offset(), 700u);
    EXPECT_EQ(info.start_sector, 7u);
    EXPECT_EQ(info.num_sectors, 3u);
    EXPECT_EQ(info.img_source, 0u);
    EXPECT_EQ(info.ms_addr_hi, 0xFFFFFFFFu); // no stream address: the image offset serves
    EXPECT_EQ(info.ms_addr_lo, 0xFFFFFFFFu);
    EXPECT_EQ(nandjob::window_info(Window{7, 3}, buffer, 100, true).img_source, 4u);
}

// The chip-ID block's own window of one page, in block order: inside a window, at a window's
// edge; a block no window covers gets none.
TEST(Windows, ABlockInAWindowOfItsOwnPage)
{
    const std::vector<Window> cut = nandjob::cut_windows(20, 8);
    const struct {
        u32 block;
        std::vector<Window> windows;
    } cases[] = {
        {10, {{0, 8}, {8, 2}, {10, 1, 16}, {11, 5}, {16, 4}}},
        {8, {{0, 8}, {8, 1, 16}, {9, 7}, {16, 4}}},
        {15, {{0, 8}, {8, 7}, {15, 1, 16}, {16, 4}}},
        {19, {{0, 8}, {8, 8}, {16, 3}, {19, 1, 16}}},
        {100, cut},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nandjob::with_page_window(cut, c.block, 16), c.windows) << c.block;
    EXPECT_EQ(nandjob::with_page_window({}, 3, 16), std::vector<Window>{});
    const std::vector<u32> past = {100};
    EXPECT_EQ(nandjob::with_page_window(nandjob::cut_windows(4, past, 8), 100, 16),
              (std::vector<Window>{{0, 4}, {100, 1, 16}}));

    // The window holds the block's first page of the image, blank past the image's end.
    std::vector<u8> image(40);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<u8>(i);
    std::vector<u8> buffer;
    nandjob::fill_window(buffer, Window{1, 1, 4}, 16, image);
    EXPECT_EQ(buffer, (std::vector<u8>{16, 17, 18, 19}));
    nandjob::fill_window(buffer, Window{3, 1, 4}, 16, image);
    EXPECT_EQ(buffer, (std::vector<u8>(4, 0xFF)));
}
