/*
 * Builds reproducible test images and works out, from block arithmetic alone, what a simulated
 * device should hold after programming. A test makes an image, passes a window of it to the
 * algorithm, then gives the same image and a list of block places to the comparison. The window
 * points into the image's own memory, so the vector must outlive it and must not be resized
 * meanwhile.
 */
#include "core/vuvaraz_image.h"

#include <algorithm>
#include <random>
#include <string>

#include "platform/strfmt.h"

namespace vuvtest {

std::vector<u8> make_image(const Geometry& g, u32 blocks, u32 seed)
{
    // The standard fixes this generator's sequence, so a seed yields the same image on every
    // platform.
    std::mt19937 gen(seed);
    std::vector<u8> image(static_cast<std::size_t>(g.block_bytes() * blocks));
    for (u8& b : image)
        b = static_cast<u8>(gen());
    for (u32 b = 0; b < blocks; ++b)
        for (u32 p = 0; p < g.pages; ++p)
            image[static_cast<std::size_t>(g.page_offset(b, p) + g.main_bytes)] = 0xFF;
    return image;
}

ImagePageInfo window(std::vector<u8>& image, const Geometry& g, u32 first, u32 count)
{
    ImagePageInfo w;
    const u64 start = g.block_bytes() * first;
    // The end is clipped to the image: with 16 blocks, first 12 and count 8 stop after block 15.
    // Widening first to 64 bits keeps the sum from wrapping.
    const u64 end = std::min<u64>(g.block_bytes() * (u64{first} + count), image.size());
    w.beg_data_p = image.data() + start;
    // The last byte is inclusive, hence the minus one.
    w.buf_last = image.data() + end - 1;
    w.set_img_offset(start);
    w.start_sector = first;
    w.num_sectors = count;
    return w;
}

std::vector<u8> image_page(const std::vector<u8>& image, const Geometry& g, u32 block, u32 page)
{
    const auto at = image.begin() + static_cast<std::ptrdiff_t>(g.page_offset(block, page));
    return std::vector<u8>(at, at + g.page_bytes);
}

std::vector<u32> identity_places(u32 logical_blocks)
{
    std::vector<u32> places(logical_blocks);
    for (u32 k = 0; k < logical_blocks; ++k)
        places[k] = k;
    return places;
}

std::vector<u32> skip_places(u32 logical_blocks, u32 device_blocks, const std::set<u32>& bad)
{
    std::vector<u32> places;
    // With block 1 bad, three logical blocks land on 0, 2 and 3. If good blocks run out, the list
    // is shorter than asked for.
    for (u32 b = 0; b < device_blocks && places.size() < logical_blocks; ++b)
        if (!bad.count(b))
            places.push_back(b);
    return places;
}

std::string compare_device(const sim::SimNand& nand, const Geometry& g, const std::vector<u8>& image,
                           const std::vector<u32>& places, u32 first, u32 count, const std::set<u32>& bad,
                           const std::vector<u32>& mark_pages)
{
    // Start from a fresh device: erased, the factory marks in the spare area of the mark pages.
    std::vector<std::vector<u8>> expected(static_cast<std::size_t>(g.blocks) * g.pages,
                                          std::vector<u8>(g.page_bytes, 0xFF));
    for (u32 b : bad)
        for (u32 p : mark_pages)
            std::fill(expected[b * g.pages + p].begin() + g.main_bytes, expected[b * g.pages + p].end(), u8{0});
    // Logical blocks without a place are passed over, so a short list from skip_places is
    // acceptable here.
    for (u32 k = first; k < first + count && k < places.size(); ++k)
        for (u32 p = 0; p < g.pages; ++p) {
            const std::vector<u8> src = image_page(image, g, k, p);
            auto& dst = expected[places[k] * g.pages + p];
            for (u32 i = 0; i < g.page_bytes; ++i)
                dst[i] &= src[i];
        }
    for (u32 b = 0; b < g.blocks; ++b)
        for (u32 p = 0; p < g.pages; ++p)
            if (nand.page(b, p) != expected[b * g.pages + p])
                return strprintf("block %u page %u differs", b, p);
    return "";
}

} // namespace vuvtest
