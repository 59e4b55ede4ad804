/*
 * Reads an image block page by page through the host and stops at the first byte that is not
 * erased.
 */
#include "schemes/partition/image_data.h"

#include <algorithm>
#include <vector>

#include "ImagePageInfo.h"

namespace partition {

bool ImageBlockHoldsData(FlashProgAPI& host, u32 block, u32 pages, u32 page_bytes)
{
    // Without page bytes there is nothing to compare, and buf_last would point before the buffer.
    if (page_bytes == 0)
        return false;
    std::vector<u8> page(page_bytes);
    for (u32 p = 0; p < pages; ++p) {
        const u64 offset = (u64{block} * pages + p) * page_bytes;
        if (offset + page_bytes > 0xFFFFFFFFull)
            return true;
        // Refilled for each page, or bytes the host leaves unwritten would still show the previous
        // page.
        std::fill(page.begin(), page.end(), u8{0xFF});
        ImagePageInfo info;
        info.beg_data_p = page.data();
        info.buf_last = page.data() + page.size() - 1;
        host.ImageBufGet(static_cast<u32>(offset), &info, page_bytes);
        if (std::any_of(page.begin(), page.end(), [](u8 b) { return b != 0xFF; }))
            return true;
    }
    return false;
}

} // namespace partition
