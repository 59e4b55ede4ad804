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

ImagePageIndex::ImagePageIndex(FlashProgAPI& host, u32 page_bytes, u32 main_bytes, u32 pages, u64 image_bytes,
                               std::vector<bool> mark)
    : m_host(host), m_page_bytes(page_bytes), m_main_bytes(std::min(main_bytes, page_bytes)), m_pages(pages),
      m_mark(std::move(mark))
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
    m_masked.Reset(blocks, pages, page_bytes, [this](u32 block, u32 page, std::vector<u8>& bytes) {
        if (MainErased(bytes) && HoldsData(bytes.data(), bytes.size()))
            m_spare_only.emplace_back(block, page);
        bytes = Masked(bytes);
    });
}

std::vector<u8> ImagePageIndex::Masked(std::span<const u8> page) const
{
    std::vector<u8> out(page.begin(), page.end());
    std::fill(out.begin() + std::min<std::ptrdiff_t>(m_main_bytes, static_cast<std::ptrdiff_t>(out.size())), out.end(),
              u8{0xFF});
    return out;
}

bool ImagePageIndex::MainErased(std::span<const u8> page) const
{
    const std::span<const u8> main = page.first(std::min<std::size_t>(m_main_bytes, page.size()));
    return std::all_of(main.begin(), main.end(), [](u8 b) { return b == 0xFF; });
}

ImagePageIndex::Match ImagePageIndex::Find(std::span<const u8> page)
{
    Match m;
    if (page.size() != m_page_bytes || !HoldsData(page.data(), page.size()))
        return m;
    const std::vector<std::pair<u32, u32>> candidates = m_masked.Find(m_host, Masked(page)); // reads the image once
    if (MainErased(page)) {
        for (const auto& [block, p] : m_spare_only) {
            const std::vector<u8> image = bbm::ImagePage(m_host, block, p, m_pages, m_page_bytes);
            if (std::equal(image.begin(), image.end(), page.begin()))
                m.same.emplace_back(block, p);
        }
        return m;
    }
    for (const auto& [block, p] : candidates) {
        const std::vector<u8> image = bbm::ImagePage(m_host, block, p, m_pages, m_page_bytes);
        if (std::equal(image.begin(), image.end(), page.begin())) {
            m.same.emplace_back(block, p);
            continue;
        }
        // Equal but in the spare area, where a mark made there only clears bits the image's page
        // has set, at a mark place among others.
        bool cleared = true, marked = false, atMark = false;
        for (std::size_t i = m_main_bytes; i < image.size() && cleared; ++i) {
            cleared = (page[i] & ~image[i]) == 0;
            marked = marked || (m_mark[i] && image[i] == 0xFF && page[i] != 0xFF);
            atMark = atMark || (m_mark[i] && page[i] != image[i]);
        }
        m.markedOver = m.markedOver || (cleared && marked);
        if (cleared && atMark)
            m.markedAt.emplace_back(block, p);
    }
    return m;
}

} // namespace vuvaraz
