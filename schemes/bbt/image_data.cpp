#include "schemes/bbt/image_data.h"

#include <algorithm>

namespace bbt {

void ImageData::Reset(u32 blocks, u32 block_bytes)
{
    m_known.assign(blocks, -1);
    m_block_bytes = block_bytes;
}

bool ImageData::HoldsData(FlashProgAPI& host, u32 b)
{
    if (b >= m_known.size())
        return false;
    if (m_known[b] < 0) {
        m_block.assign(m_block_bytes, 0xFF);
        const u64 offset = u64{m_block_bytes} * b;
        if (offset <= 0xFFFFFFFFu && !m_block.empty()) {
            ImagePageInfo info;
            info.beg_data_p = m_block.data();
            info.buf_last = m_block.data() + m_block.size() - 1;
            host.ImageBufGet(static_cast<u32>(offset), &info, m_block_bytes);
        }
        m_known[b] = std::any_of(m_block.begin(), m_block.end(), [](u8 v) { return v != 0xFF; }) ? 1 : 0;
    }
    return m_known[b] > 0;
}

} // namespace bbt
