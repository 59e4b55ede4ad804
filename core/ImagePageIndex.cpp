#include "core/ImagePageIndex.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "ImagePageInfo.h"
#include "core/ProgrammedPages.h"

namespace vuvaraz {

namespace {
std::size_t HashOf(std::span<const u8> bytes)
{
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
} // namespace

bool ParseImageSize(const char* text, u64& size)
{
    if (!text || *text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno == ERANGE || *end != '\0')
        return false;
    size = v;
    return true;
}

ImagePageIndex::ImagePageIndex(FlashProgAPI& host, u32 page_bytes, u64 image_bytes)
    : m_host(host), m_page_bytes(page_bytes), m_pages(0)
{
    if (page_bytes == 0)
        return;
    // The host's image offsets are 32 bits wide: pages past them cannot be read.
    const u64 readable = std::min<u64>(image_bytes, 0xFFFFFFFFull);
    m_pages = static_cast<u32>((readable + page_bytes - 1) / page_bytes);
    while (m_pages > 0 && u64{m_pages} * page_bytes > 0xFFFFFFFFull)
        --m_pages;
}

void ImagePageIndex::ReadPage(u32 index, std::vector<u8>& bytes) const
{
    std::fill(bytes.begin(), bytes.end(), u8{0xFF});
    ImagePageInfo destination;
    destination.beg_data_p = bytes.data();
    destination.buf_last = bytes.data() + bytes.size() - 1;
    m_host.ImageBufGet(index * m_page_bytes, &destination, m_page_bytes);
}

void ImagePageIndex::Build()
{
    m_built = true;
    std::vector<u8> bytes(m_page_bytes);
    for (u32 i = 0; i < m_pages; ++i) {
        ReadPage(i, bytes);
        if (HoldsData(bytes.data(), bytes.size()))
            m_hashes.emplace_back(HashOf(bytes), i);
    }
    std::sort(m_hashes.begin(), m_hashes.end());
}

bool ImagePageIndex::Holds(std::span<const u8> page)
{
    if (page.size() != m_page_bytes || !HoldsData(page.data(), page.size()))
        return false;
    if (!m_built)
        Build();
    const std::size_t hash = HashOf(page);
    auto it = std::lower_bound(m_hashes.begin(), m_hashes.end(), std::make_pair(hash, u32{0}));
    std::vector<u8> bytes(m_page_bytes);
    for (; it != m_hashes.end() && it->first == hash; ++it) {
        ReadPage(it->second, bytes);
        if (std::equal(bytes.begin(), bytes.end(), page.begin()))
            return true;
    }
    return false;
}

} // namespace vuvaraz
