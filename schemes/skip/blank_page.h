// Whether image data is blank: every byte 0xFF, as an erased device reads. Schemes that leave
// blank pages unwritten, or write them as the image holds them, judge the page's bytes with
// this one check.
#pragma once

#include <span>

#include "platform/types.h"

class FlashProgAPI;

namespace skip {

// True when every byte is 0xFF (and for no bytes at all).
bool IsBlankData(std::span<const u8> bytes);

// While the host programs (operation 3 only: not program-then-verify, not verify), a page whose
// `page_bytes` bytes at data[0] are blank gets no data in any socket: the four pointers are
// emptied and the debug channel says so. True when the page was withheld.
bool WithholdBlankPageInProgram(FlashProgAPI& host, u32 block, u32 page, u8* data[4], u32 page_bytes);

} // namespace skip
