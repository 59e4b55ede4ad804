/*
 * Remembers which image blocks hold data and tells whether overwriting an image page would lose
 * bytes. Reset must come before HoldsData: until then m_known is empty and any block answers
 * false.
 */
#include "schemes/bbt/image_data.h"

#include "bbm/image_data.h"

namespace bbt {

void ImageData::Reset(u32 blocks, u32 pages, u32 page_bytes)
{
    m_known.assign(blocks, -1);
    m_pages = pages;
    m_page_bytes = page_bytes;
}

bool ImageData::HoldsData(FlashProgAPI& host, u32 b)
{
    if (b >= m_known.size())
        return false;
    // Only the first question about a block reads the image; -1 turns into 0 or 1 and stays so
    // until Reset.
    if (m_known[b] < 0)
        m_known[b] = bbm::ImageBlockHoldsData(host, b, m_pages, m_page_bytes) ? 1 : 0;
    return m_known[b] > 0;
}

bool BytesLost(std::span<const u8> image, std::span<const u8> written)
{
    for (std::size_t i = 0; i < image.size() && i < written.size(); ++i)
        if (image[i] != 0xFF && image[i] != written[i])
            return true;
    return false;
}

bool ImageBytesReplaced(FlashProgAPI& host, u32 block, u32 page, u32 pages, u32 page_bytes, u32 offset,
                        std::span<const u8> own)
{
    const std::vector<u8> image = bbm::ImagePage(host, block, page, pages, page_bytes);
    if (offset >= image.size())
        return false;
    return BytesLost(std::span<const u8>(image).subspan(offset), own);
}

} // namespace bbt
