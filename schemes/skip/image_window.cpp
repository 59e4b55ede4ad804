/*
 * Rebases an image offset to the window's start.
 */
#include "schemes/skip/image_window.h"


namespace skip {

u8* PlaceInWindow(const ImagePageInfo& info, u64 offset, u32 bytes)
{
    const u64 start = info.img_offset();
    // An offset before the start would wrap in the unsigned subtraction.
    return offset < start ? nullptr : info.window_at(offset - start, bytes);
}

} // namespace skip
