#include "core/ImagePageIndex.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/ProgrammedPages.h"

namespace vuvaraz {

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
    : m_host(host), m_page_bytes(page_bytes)
{
    if (page_bytes == 0)
        return;
    // The host's image offsets are 32 bits wide: pages past them cannot be read. Each page is
    // laid as the image holds it, one page a "block".
    const u64 readable = std::min<u64>(image_bytes, 0xFFFFFFFFull);
    u32 pages = static_cast<u32>((readable + page_bytes - 1) / page_bytes);
    while (pages > 0 && u64{pages} * page_bytes > 0xFFFFFFFFull)
        --pages;
    m_pages.Reset(pages, 1, page_bytes, nullptr);
}

bool ImagePageIndex::Holds(std::span<const u8> page)
{
    if (page.size() != m_page_bytes || !HoldsData(page.data(), page.size()))
        return false;
    return m_pages.Holds(m_host, page);
}

} // namespace vuvaraz
