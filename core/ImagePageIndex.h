// The image's pages found by their content: which of the image's pages (image block and page) a
// page read from a device is, byte for byte (main and spare area), or whether it is one of them
// with bits cleared in its spare area and a mark where the image's page has none (a mark made
// over it). Built on the first question, from the host's image access.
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
    // image's end. `mark[i]`: byte i of a page is at a mark place.
    ImagePageIndex(FlashProgAPI& host, u32 page_bytes, u32 main_bytes, u32 pages, u64 image_bytes,
                   std::vector<bool> mark);

    struct Match {
        // The image's pages `page` is, byte for byte, as (image block, page).
        std::vector<std::pair<u32, u32>> same;
        // An image page that `page` is but for bits cleared in the spare area, among them a byte
        // at a mark place where the image's page holds 0xFF.
        bool markedOver = false;
        // The image's pages `page` is but for bits cleared in the spare area, one of them at a
        // mark place, whatever byte the image's page holds there: a mark made over that page as
        // the job writes it, of one byte or several.
        std::vector<std::pair<u32, u32>> markedAt;
    };
    // `page` (page_bytes bytes) against every page of the image. An erased page is none.
    Match Find(std::span<const u8> page);

private:
    std::vector<u8> Masked(std::span<const u8> page) const;
    bool MainErased(std::span<const u8> page) const;

    FlashProgAPI& m_host;
    u32 m_page_bytes, m_main_bytes, m_pages;
    std::vector<bool> m_mark;
    bbm::LaidImagePages m_masked; // the image's pages with an erased spare area, found by content
    // The image's pages with data in the spare area alone: masked, they read erased, which the
    // index above cannot hold. Listed as the index reads the image.
    std::vector<std::pair<u32, u32>> m_spare_only;
};

} // namespace vuvaraz
