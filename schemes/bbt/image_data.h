// Which image blocks hold data (a byte other than 0xFF in any page, main or spare area), read
// through the host's ImageBufGet once per block and kept: what a scheme asks when its map lays
// several logical blocks on one device block, and only the one that holds data may be written.
#pragma once

#include <vector>

#include "FlashProgAPI.h"
#include "platform/types.h"

namespace bbt {

class ImageData {
public:
    // Forgets what was read: `blocks` image blocks of `block_bytes` bytes each.
    void Reset(u32 blocks, u32 block_bytes);
    // Whether image block b holds data; a block past the image's range holds none.
    bool HoldsData(FlashProgAPI& host, u32 b);

private:
    std::vector<s8> m_known; // per block: -1 not read yet, else whether it holds data
    std::vector<u8> m_block; // one block as read
    u32 m_block_bytes = 0;
};

} // namespace bbt
