/*
 * Detects blank page data and, during programming, withholds it from all four sockets.
 */
#include "schemes/skip/blank_page.h"

#include <algorithm>

#include "FlashProgAPI.h"
#include "platform/debug.h"

namespace skip {

bool IsBlankData(std::span<const u8> bytes)
{
    return std::ranges::all_of(bytes, [](u8 b) { return b == 0xFF; });
}

bool WithholdBlankPageInProgram(FlashProgAPI& host, u32 block, u32 page, u8* data[4], u32 page_bytes)
{
    constexpr int kCurOpProgram = 3;
    // The operation is tested first, so data[0] is read only while programming; it must then point
    // to page_bytes bytes.
    if (host.CurrentOperationGet()[0] != kCurOpProgram || !IsBlankData({data[0], page_bytes}))
        return false;
    std::fill_n(data, 4, nullptr);
    dbgprintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(block), static_cast<int>(page));
    return true;
}

} // namespace skip
