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

ImagePageIndex::ImagePageIndex(FlashProgAPI& host, u32 page_bytes, u32 pages, u64 image_bytes,
                               std::vector<bool> mark)
    : m_host(host), m_page_bytes(page_bytes), m_pages(pages), m_mark(std::move(mark))
{
    m_mark.resize(page_bytes, false);
    if (page_bytes == 0 || pages == 0)
        return;
    // The host's image offsets are 32 bits wide: pages past them cannot be read.
    const u64 readable = std::min<u64>(image_bytes, 0xFFFFFFFFull);
    u64 total = (readable + page_bytes - 1) / page_bytes;
    while (total > 0 && total * page_bytes > 0xFFFFFFFFull)
        --total;
    const u32 blocks = static_cast<u32>((total + pages - 1) / pages);
    m_masked.Reset(blocks, pages, page_bytes, [this](u32, u32, std::vector<u8>& bytes) { bytes = Masked(bytes); });
}

std::vector<u8> ImagePageIndex::Masked(std::span<const u8> page) const
{
    std::vector<u8> out(page.begin(), page.end());
    for (std::size_t i = 0; i < out.size() && i < m_mark.size(); ++i)
        if (m_mark[i])
            out[i] = 0xFF;
    return out;
}

ImagePageIndex::Match ImagePageIndex::Find(std::span<const u8> page, u32 in_block)
{
    Match m;
    if (page.size() != m_page_bytes || !HoldsData(page.data(), page.size()))
        return m;
    for (const auto& [block, p] : m_masked.Find(m_host, Masked(page))) {
        if (p != in_block)
            continue;
        const std::vector<u8> image = bbm::ImagePage(m_host, block, p, m_pages, m_page_bytes);
        if (std::equal(image.begin(), image.end(), page.begin())) {
            m.same.push_back(block);
            continue;
        }
        // Equal but at the mark: a mark made there only clears bits the image's page has set.
        bool cleared = true;
        for (std::size_t i = 0; i < image.size() && cleared; ++i)
            if (m_mark[i] && (page[i] & ~image[i]) != 0)
                cleared = false;
        m.markedOver = m.markedOver || cleared;
    }
    return m;
}

} // namespace vuvaraz
