#include "bbm/image_data.h"

#include <algorithm>

#include "ImagePageInfo.h"
#include "core/ProgrammedPages.h"

namespace bbm {

namespace {
// The image offset of page `page` of `block`; false past the host's 32-bit offsets.
bool PageOffset(u32 block, u32 page, u32 pages, u32 page_bytes, u32& offset)
{
    const u64 at = (u64{block} * pages + page) * page_bytes;
    if (at + page_bytes > 0xFFFFFFFFull)
        return false;
    offset = static_cast<u32>(at);
    return true;
}

void ReadPage(FlashProgAPI& host, u32 offset, std::vector<u8>& bytes)
{
    std::fill(bytes.begin(), bytes.end(), u8{0xFF});
    if (bytes.empty())
        return;
    ImagePageInfo destination;
    destination.beg_data_p = bytes.data();
    destination.buf_last = bytes.data() + bytes.size() - 1;
    host.ImageBufGet(offset, &destination, static_cast<u32>(bytes.size()));
}
} // namespace

std::vector<u8> ImagePage(FlashProgAPI& host, u32 block, u32 page, u32 pages, u32 page_bytes)
{
    std::vector<u8> bytes(page_bytes, 0xFF);
    u32 offset = 0;
    if (PageOffset(block, page, pages, page_bytes, offset))
        ReadPage(host, offset, bytes);
    return bytes;
}

bool ImageBlockHoldsData(FlashProgAPI& host, u32 block, u32 pages, u32 page_bytes)
{
    std::vector<u8> bytes(page_bytes);
    for (u32 p = 0; p < pages; ++p) {
        u32 offset = 0;
        if (!PageOffset(block, p, pages, page_bytes, offset))
            return true;
        ReadPage(host, offset, bytes);
        if (HoldsData(bytes.data(), bytes.size()))
            return true;
    }
    return false;
}

} // namespace bbm
