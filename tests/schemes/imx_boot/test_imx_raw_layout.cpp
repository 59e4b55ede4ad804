// The J5 BCH-16 raw chunk layout as a function: the bytes it needs of a page, what each chunk's
// encoding is handed and where its parity lands, the 0xFF tail and the bytes left alone.
#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <stdexcept>
#include <utility>
#include <vector>

#include "schemes/imx_boot/imx_raw_layout.h"

using imx::kBch16J5Layout;

TEST(ImxRawLayout, BytesNeeded)
{
    const struct {
        u32 page;
        u64 needed;
    } cases[] = {{2048 + 128, 2170}, {2048 + 64, 2170}, {4096 + 224, 550 + 538 * 7 + 6}, {512, 556}, {511, 0}};
    for (const auto& c : cases) {
        const u64 want = c.needed != 0 ? c.needed : std::numeric_limits<u64>::max();
        EXPECT_EQ(imx::raw_layout_bytes(kBch16J5Layout, c.page), want) << c.page;
    }
}

// An encoder that records what it is handed and answers 26 bytes of its call number.
TEST(ImxRawLayout, ChunksParityAndTail)
{
    std::vector<u8> source(2176);
    std::iota(source.begin(), source.end(), u8{0});
    std::vector<u8> page = source;
    std::vector<std::vector<u8>> handed;
    imx::raw_layout_parity(kBch16J5Layout, source, page, [&](std::span<const u8> data, std::span<u8> parity) {
        handed.emplace_back(data.begin(), data.end());
        std::fill(parity.begin(), parity.end(), static_cast<u8>(0xA0 + handed.size()));
    });
    ASSERT_EQ(handed.size(), 4u);
    std::vector<u8> first(6 + 524, 0);
    std::copy_n(source.begin(), 524, first.begin() + 6);
    EXPECT_EQ(handed[0], first);
    const std::size_t chunk_at[] = {550, 1088, 1626};
    for (std::size_t k = 1; k < 4; ++k)
        EXPECT_EQ(handed[k], std::vector<u8>(source.begin() + static_cast<long>(chunk_at[k - 1]),
                                             source.begin() + static_cast<long>(chunk_at[k - 1] + 512)))
            << k;
    std::vector<u8> want = source;
    const std::size_t parity_at[] = {524, 1062, 1600, 2138};
    for (std::size_t k = 0; k < 4; ++k)
        std::fill_n(want.begin() + static_cast<long>(parity_at[k]), 26, static_cast<u8>(0xA1 + k));
    std::fill_n(want.begin() + 2164, 6, u8{0xFF});
    EXPECT_EQ(page, want);

    std::vector<u8> small(2112);
    EXPECT_THROW(imx::raw_layout_parity(kBch16J5Layout, small, small, [](std::span<const u8>, std::span<u8>) {}),
                 std::length_error);
}

// The bytes a layout leaves as they are: every chunk's bytes and those after the tail, which a
// page built over a template keeps from it.
TEST(ImxRawLayout, BytesKept)
{
    const auto runs = [](const imx::RawLayout& layout, u32 page) {
        std::vector<std::pair<u32, u32>> r;
        for (const imx::ByteRun& run : imx::raw_layout_kept(layout, page))
            r.emplace_back(run.offset, run.count);
        return r;
    };
    using Runs = std::vector<std::pair<u32, u32>>;
    EXPECT_EQ(runs(kBch16J5Layout, 2176), (Runs{{0, 524}, {550, 512}, {1088, 512}, {1626, 512}, {2170, 6}}));
    // The BCH-8 layout: 522 bytes in chunk 0, 13 parity bytes after each chunk, no tail.
    EXPECT_EQ(runs(imx::kBch8Layout, 2176), (Runs{{0, 522}, {535, 512}, {1060, 512}, {1585, 512}, {2110, 66}}));
    // A page the layout fills to its last byte keeps nothing after it.
    EXPECT_EQ(runs(kBch16J5Layout, 2170), (Runs{{0, 524}, {550, 512}, {1088, 512}, {1626, 512}}));
    EXPECT_THROW(imx::raw_layout_kept(kBch16J5Layout, 2112), std::length_error);
}
