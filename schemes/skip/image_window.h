// Where an image page lies in the host's image window.
#pragma once

#include "ImagePageInfo.h"
#include "platform/types.h"

namespace skip {

// The place of `bytes` bytes at image offset `offset` in the window, when all of them lie
// within it (both ends checked); nullptr otherwise.
u8* PlaceInWindow(const ImagePageInfo& info, u64 offset, u32 bytes);

} // namespace skip
