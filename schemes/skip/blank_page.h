// Whether image data is blank: every byte 0xFF, as an erased device reads. Schemes that leave
// blank pages unwritten, or write them as the image holds them, judge the page's bytes with
// this one check.
#pragma once

#include <span>

#include "platform/types.h"

namespace skip {

// True when every byte is 0xFF (and for no bytes at all).
bool IsBlankData(std::span<const u8> bytes);

} // namespace skip
