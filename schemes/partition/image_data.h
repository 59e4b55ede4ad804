// What the image holds in a block, read through the host's image access: where a layout would
// have to leave an image block unwritten in a socket, the socket may go on only when the block
// holds nothing but erased bytes.
#pragma once

#include "FlashProgAPI.h"
#include "platform/types.h"

namespace partition {

// Whether image block `block` (pages of `page_bytes` bytes, main and spare, `pages` a block)
// holds a byte other than 0xFF. An image shorter than the block reads 0xFF past its end; a
// block the host's 32-bit image offsets cannot reach counts as holding data.
bool ImageBlockHoldsData(FlashProgAPI& host, u32 block, u32 pages, u32 page_bytes);

} // namespace partition
