// What the image holds, read through the host's image access (ImageBufGet): what a scheme asks
// at power-up where its layout cannot place an image block in some socket, and that socket may
// go on only when the block holds nothing but erased bytes.
#pragma once

#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "FlashProgAPI.h"
#include "platform/types.h"

namespace bbm {

// Whether the host's running operation writes or checks the image's pages: any but CUROP_NONE. A
// job that does neither (an erase) lays no image data.
bool JobUsesImage(FlashProgAPI& host);

// Page `page` of image block `block` (`pages` pages of `page_bytes` bytes a block, main and
// spare area), as the host hands it: 0xFF past the image's end.
std::vector<u8> ImagePage(FlashProgAPI& host, u32 block, u32 page, u32 pages, u32 page_bytes);

// Whether image block `block` holds a byte other than 0xFF in any of its pages. A block past
// the host's 32-bit image offsets counts as holding data: it cannot be shown blank.
bool ImageBlockHoldsData(FlashProgAPI& host, u32 block, u32 pages, u32 page_bytes);

// The image's pages as a layout lays them onto a device: `lay` turns page `page` of image block
// `block` (as the host hands it) into the bytes the device receives. Answers whether a page
// read from a device is one of them, found by its content; the image is read on the first
// question.
class LaidImagePages {
public:
    using Lay = std::function<void(u32 block, u32 page, std::vector<u8>& bytes)>;
    static constexpr u32 kAllPages = 0xFFFFFFFF;

    // Forgets what was read: `blocks` image blocks of `pages` pages of `page_bytes` bytes, only
    // page `only_page` of each unless it is kAllPages.
    void Reset(u32 blocks, u32 pages, u32 page_bytes, Lay lay, u32 only_page = kAllPages);
    bool Holds(FlashProgAPI& host, std::span<const u8> device_page);
    // Every laid page equal to `device_page`, as (image block, page), in the order of the rows.
    std::vector<std::pair<u32, u32>> Find(FlashProgAPI& host, std::span<const u8> device_page);

private:
    std::vector<u8> Laid(FlashProgAPI& host, u32 block, u32 page) const;

    u32 m_blocks = 0, m_pages = 0, m_page_bytes = 0, m_only_page = kAllPages;
    Lay m_lay;
    bool m_read = false;
    std::vector<std::pair<std::size_t, u32>> m_hashes; // (hash of a laid page with data, its row), sorted
};

} // namespace bbm
