// What the image holds, read through the host's image access (ImageBufGet): what a scheme asks
// at power-up where its layout cannot place an image block in some socket, and that socket may
// go on only when the block holds nothing but erased bytes.
#pragma once

#include <vector>

#include "FlashProgAPI.h"
#include "platform/types.h"

namespace bbm {

// Page `page` of image block `block` (`pages` pages of `page_bytes` bytes a block, main and
// spare area), as the host hands it: 0xFF past the image's end.
std::vector<u8> ImagePage(FlashProgAPI& host, u32 block, u32 page, u32 pages, u32 page_bytes);

// Whether image block `block` holds a byte other than 0xFF in any of its pages. A block past
// the host's 32-bit image offsets counts as holding data: it cannot be shown blank.
bool ImageBlockHoldsData(FlashProgAPI& host, u32 block, u32 pages, u32 page_bytes);

} // namespace bbm
