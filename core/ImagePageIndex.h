// The image's pages found by their main area: which of the image's pages (image block and page)
// carry the main area of a page read from a device, for the mark judge to compare whole. Built
// on the first question, from the host's image access.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "FlashProgAPI.h"
#include "bbm/image_data.h"
#include "platform/types.h"

namespace vuvaraz {

// The host's job information that gives the image size.
inline constexpr int kJobInfoImageSize = 18;

// The image size the host gives as decimal text; false when the text is not such a number.
bool ParseImageSize(const char* text, u64& size);

class ImagePageIndex {
public:
    // The image's first `image_bytes` bytes, in blocks of `pages` pages of `page_bytes` bytes
    // (`main_bytes` of them the main area); a last part page counts as a page, 0xFF past the
    // image's end.
    ImagePageIndex(FlashProgAPI& host, u32 page_bytes, u32 main_bytes, u32 pages, u64 image_bytes);

    // The image's pages (image block, page) whose main area is that of `page` (page_bytes
    // bytes), with data somewhere in them; where that main area is erased, the image's pages
    // with data in the spare area alone. An erased page has none.
    std::vector<std::pair<u32, u32>> WithMainArea(std::span<const u8> page);

private:
    std::vector<u8> Masked(std::span<const u8> page) const;
    bool MainErased(std::span<const u8> page) const;

    FlashProgAPI& m_host;
    u32 m_page_bytes, m_main_bytes, m_pages;
    bbm::LaidImagePages m_masked; // the image's pages with an erased spare area, found by content
    // The image's pages with data in the spare area alone: masked, they read erased, which the
    // index above cannot hold. Listed as the index reads the image.
    std::vector<std::pair<u32, u32>> m_spare_only;
};

} // namespace vuvaraz
