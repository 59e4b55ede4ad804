/*
 * Finds the image pages whose main area equals that of a page read from a device. The constructor
 * only sizes the index; the first search reads the image, and the callback then blanks each page's
 * spare area and fills the list of pages with data in the spare area alone.
 */
#include "core/ImagePageIndex.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/ProgrammedPages.h"

namespace vuvaraz {

bool ParseImageSize(const char* text, u64& size)
{
    // strtoull would skip blanks and accept a sign, so the text must start with a digit.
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

ImagePageIndex::ImagePageIndex(FlashProgAPI& host, u32 page_bytes, u32 main_bytes, u32 pages, u64 image_bytes)
    : m_host(host), m_page_bytes(page_bytes), m_main_bytes(std::min(main_bytes, page_bytes)), m_pages(pages)
{
    if (page_bytes == 0 || pages == 0)
        return;
    // The host's image offsets are 32 bits wide: pages past them cannot be read.
    const u64 readable = std::min<u64>(image_bytes, 0xFFFFFFFFull);
    // Part pages count: 5000 bytes in pages of 2112 give 3. The loop then drops a last page that
    // would end past 32 bits.
    u64 total = (readable + page_bytes - 1) / page_bytes;
    while (total > 0 && total * page_bytes > 0xFFFFFFFFull)
        --total;
    const u32 blocks = static_cast<u32>((total + pages - 1) / pages);
    m_masked.Reset(blocks, pages, page_bytes, [this](u32 block, u32 page, std::vector<u8>& bytes) {
        // Has to look before the mask erases the spare bytes. The callback holds this, so the
        // object must stay where it was built.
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

std::vector<std::pair<u32, u32>> ImagePageIndex::WithMainArea(std::span<const u8> page)
{
    if (page.size() != m_page_bytes || !HoldsData(page.data(), page.size()))
        return {};
    // Runs for an erased main area too, because the search is what fills m_spare_only.
    const std::vector<std::pair<u32, u32>> found = m_masked.Find(m_host, Masked(page)); // reads the image once
    return MainErased(page) ? m_spare_only : found;
}

} // namespace vuvaraz
