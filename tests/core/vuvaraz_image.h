// Images, image windows and expected device contents for the tests of the NAND algorithm's
// device operations. The expected contents are worked out here from the image and the bad
// blocks alone, without the algorithm's code.
#pragma once

#include <array>
#include <set>
#include <vector>

#include "ImagePageInfo.h"
#include "platform/types.h"
#include "sim/SimNand.h"
#include "sim/TestDevice.h"

namespace vuvtest {

struct Geometry {
    u32 blocks, pages, page_bytes, main_bytes;

    explicit Geometry(const sim::TestDeviceShape& s)
        : blocks(s.blocks), pages(s.pages), page_bytes((s.main_words + s.spare_words) * (s.data_width / 8u)),
          main_bytes(s.main_words * (s.data_width / 8u))
    {
    }
    u64 block_bytes() const { return u64{pages} * page_bytes; }
    u64 page_offset(u32 block, u32 page) const { return (u64{block} * pages + page) * page_bytes; }
};

// An image of `blocks` blocks of bytes from a generator seeded with `seed`; the first spare byte of
// every page, where the device keeps its bad-block mark, is 0xFF.
std::vector<u8> make_image(const Geometry& g, u32 blocks, u32 seed);

// The host's window over blocks [first, first + count) of `image`.
ImagePageInfo window(std::vector<u8>& image, const Geometry& g, u32 first, u32 count);

// One page of an image.
std::vector<u8> image_page(const std::vector<u8>& image, const Geometry& g, u32 block, u32 page);

// Where the image's logical blocks lie in one socket: entry k = device block of logical block k.
// Identity: k itself. Skip: the k-th block that is not bad.
std::vector<u32> identity_places(u32 logical_blocks);
std::vector<u32> skip_places(u32 logical_blocks, u32 device_blocks, const std::set<u32>& bad);

// What a fresh device holds after `image` was programmed at `places` (logical blocks
// [first, first + count)): a page programmed over a page clears bits only, so a bad block keeps
// its mark. Pages not listed are erased except for the factory marks. Answers a mismatch text,
// empty when the device holds exactly that.
std::string compare_device(const sim::SimNand& nand, const Geometry& g, const std::vector<u8>& image,
                           const std::vector<u32>& places, u32 first, u32 count, const std::set<u32>& bad,
                           const std::vector<u32>& mark_pages);

} // namespace vuvtest
