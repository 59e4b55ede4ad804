// The image's pages found by their content: whether a page read from a device holds, byte for
// byte (main and spare area), one of the pages of the image the host holds, wherever in the
// image that page lies. Built on the first question, from the host's image access.
#pragma once

#include <span>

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
    // The image's first `image_bytes` bytes, in pages of `page_bytes` bytes; a last part page
    // counts as a page, 0xFF past the image's end.
    ImagePageIndex(FlashProgAPI& host, u32 page_bytes, u64 image_bytes);

    // Whether `page` (page_bytes bytes) is one of the image's pages. An erased page is none.
    bool Holds(std::span<const u8> page);

private:
    FlashProgAPI& m_host;
    u32 m_page_bytes;
    bbm::LaidImagePages m_pages; // the image's pages as they are, found by content
};

} // namespace vuvaraz
