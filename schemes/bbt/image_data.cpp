#include "schemes/bbt/image_data.h"

#include <algorithm>
#include <functional>
#include <string_view>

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

namespace {
std::size_t HashOf(std::span<const u8> bytes)
{
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
} // namespace

void LaidImagePages::Reset(u32 blocks, u32 pages, u32 page_bytes, u32 page, u32 offset, std::span<const u8> own)
{
    m_blocks = blocks;
    m_pages = pages;
    m_page_bytes = page_bytes;
    m_page = page;
    m_offset = offset;
    m_own.assign(own.begin(), own.end());
    m_read = false;
    m_hashes.clear();
}

std::vector<u8> LaidImagePages::Laid(FlashProgAPI& host, u32 block) const
{
    std::vector<u8> bytes = bbm::ImagePage(host, block, m_page, m_pages, m_page_bytes);
    for (std::size_t i = 0; i < m_own.size() && m_offset + i < bytes.size(); ++i)
        bytes[m_offset + i] = m_own[i];
    return bytes;
}

bool LaidImagePages::Holds(FlashProgAPI& host, std::span<const u8> device_page)
{
    if (device_page.size() != m_page_bytes)
        return false;
    if (!m_read) {
        m_read = true;
        for (u32 b = 0; b < m_blocks; ++b)
            m_hashes.emplace_back(HashOf(Laid(host, b)), b);
        std::sort(m_hashes.begin(), m_hashes.end());
    }
    const std::size_t hash = HashOf(device_page);
    for (auto it = std::lower_bound(m_hashes.begin(), m_hashes.end(), std::make_pair(hash, u32{0}));
         it != m_hashes.end() && it->first == hash; ++it) {
        const std::vector<u8> laid = Laid(host, it->second);
        if (std::equal(laid.begin(), laid.end(), device_page.begin()))
            return true;
    }
    return false;
}

bool ImageBytesWritten(FlashProgAPI& host, u32 blocks, u32 pages, u32 page_bytes, u32 page, u32 at, u32 count)
{
    for (u32 b = 0; b < blocks; ++b) {
        const std::vector<u8> bytes = bbm::ImagePage(host, b, page, pages, page_bytes);
        for (u64 i = at; i < u64{at} + count && i < bytes.size(); ++i)
            if (bytes[static_cast<std::size_t>(i)] != 0xFF)
                return true;
    }
    return false;
}

} // namespace bbt
