// Which image blocks hold data, asked once per block and kept: what a scheme asks again and
// again when its map lays several logical blocks on one device block, and only the one that
// holds data may be written.
#pragma once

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

} // namespace bbt
