/*
 * Chooses between a scheme's current and moved mark offset from one job setting.
 */
#include "schemes/skip/marker_offset.h"

namespace skip {

namespace {
constexpr u32 kMarkerOffsetPageWords = 2048;
} // namespace

u32 MarkerOffsetSetting(FlashProgAPI* host, u32 page_words, u32 current, u32 moved, u16 line, const char* file)
{
    u32 setting = 0;
    if (!host->SFValueGet("Bad Block Marker Offset", &setting) || setting != 1)
        return current;
    // Reached only with the setting at 1, so other page sizes pass without it.
    if (page_words != kMarkerOffsetPageWords)
        host->ExceptionThrow(553, line, file, "Invalid setting for \"BB Marker Offset\"");
    return moved;
}

} // namespace skip
