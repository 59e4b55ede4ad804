// What the table schemes ask of the image's content: which image blocks hold data, asked once
// per block and kept (what a scheme asks again and again when its map lays several logical
// blocks on one device block, and only the one that holds data may be written), and whether
// the bytes a layout writes its own bytes over hold data.
#pragma once

#include <span>
#include <vector>

#include "FlashProgAPI.h"
#include "platform/types.h"

namespace bbt {

class ImageData {
public:
    // Forgets what was read: `blocks` image blocks of `pages` pages of `page_bytes` bytes.
    void Reset(u32 blocks, u32 pages, u32 page_bytes);
    // Whether image block b holds data (bbm::ImageBlockHoldsData); a block past the image's
    // range holds none.
    bool HoldsData(FlashProgAPI& host, u32 b);

private:
    std::vector<s8> m_known; // per block: -1 not read yet, else whether it holds data
    u32 m_pages = 0;
    u32 m_page_bytes = 0;
};

// Whether a page written as `written` in place of the image's page `image` loses image data: a
// byte of the image's page that is neither 0xFF nor the byte written in its place.
bool BytesLost(std::span<const u8> image, std::span<const u8> written);

// Whether a layout that writes `own` over bytes [offset, offset + own.size()) of page `page` of
// image block `block` (`pages` pages of `page_bytes` bytes a block) loses image data there
// (BytesLost).
bool ImageBytesReplaced(FlashProgAPI& host, u32 block, u32 page, u32 pages, u32 page_bytes, u32 offset,
                        std::span<const u8> own);

} // namespace bbt
