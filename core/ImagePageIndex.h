// The image's pages found by their content: whether a page read from a device is, byte for byte
// (main and spare area), the image's page at the same page of a block, or that page with bits
// cleared at the bad-block mark (a mark made over it). Built on the first question, from the
// host's image access.
#pragma once

#include <span>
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
    // The image's first `image_bytes` bytes, in blocks of `pages` pages of `page_bytes` bytes; a
    // last part page counts as a page, 0xFF past the image's end. `mark[i]`: byte i of a page is
    // a byte a bad-block mark is made at.
    ImagePageIndex(FlashProgAPI& host, u32 page_bytes, u32 pages, u64 image_bytes, std::vector<bool> mark);

    struct Match {
        std::vector<u32> same;    // the image blocks whose page is `page`, byte for byte
        bool markedOver = false;  // an image page that `page` is but for bits cleared at the mark
    };
    // `page` (page_bytes bytes), read from page `in_block` of a device block, against page
    // `in_block` of every image block. An erased page is none.
    Match Find(std::span<const u8> page, u32 in_block);

private:
    std::vector<u8> Masked(std::span<const u8> page) const;

    FlashProgAPI& m_host;
    u32 m_page_bytes, m_pages;
    std::vector<bool> m_mark;
    bbm::LaidImagePages m_masked; // the image's pages with 0xFF at the mark, found by content
};

} // namespace vuvaraz
