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
    if (m_known[b] < 0)
        m_known[b] = bbm::ImageBlockHoldsData(host, b, m_pages, m_page_bytes) ? 1 : 0;
    return m_known[b] > 0;
}

} // namespace bbt
