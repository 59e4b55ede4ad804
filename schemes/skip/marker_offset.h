// The job setting "Bad Block Marker Offset" as the schemes that honour it read it at
// construction: the value 1 moves the bad-block mark to a fixed byte of the spare area, which
// exists only on pages of 2048 main-area words; any other value, or no setting, leaves the
// mark where the algorithm keeps it.
#pragma once

#include "FlashProgAPI.h"
#include "platform/types.h"

namespace skip {

// The scheme's mark offset after reading the setting: `moved` when the setting is 1, else
// `current`. A setting of 1 on a page of other than 2048 main-area words is error 553
// 'Invalid setting for "BB Marker Offset"' at the scheme's line and file.
u32 MarkerOffsetSetting(FlashProgAPI* host, u32 page_words, u32 current, u32 moved, u16 line, const char* file);

} // namespace skip
