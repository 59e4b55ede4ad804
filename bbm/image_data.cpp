/*
 * Fetches image pages through the host and answers whether they hold data, or whether a page read
 * from a device is among them. Block and page become one 32-bit offset, from which ReadPage fills
 * a buffer preset to 0xFF. LaidImagePages needs Reset first; the first Find of a full-size page
 * then lays the image and keeps only sorted hashes with row numbers. Pages with a matching hash
 * are laid again, so image and layout must not change until the next Reset.
 */
#include "bbm/image_data.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "ImagePageInfo.h"
#include "core/ProgrammedPages.h"

namespace bbm {

bool JobUsesImage(FlashProgAPI& host)
{
    const int* op = host.CurrentOperationGet();
    // Without an operation pointer the job counts as using the image.
    return !op || *op != CUROP_NONE;
}

namespace {
// The image offset of page `page` of `block`; false past the host's 32-bit offsets.
bool PageOffset(u32 block, u32 page, u32 pages, u32 page_bytes, u32& offset)
{
    const u64 at = (u64{block} * pages + page) * page_bytes;
    // The page's end must fit too: with 64 pages of 4096 bytes, page 63 of block 16383 starts at
    // 0xFFFFF000 and is refused, as its end is 0x100000000.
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
    // buf_last is the last byte itself, not one past it, hence the early return for an empty
    // buffer.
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

namespace {
std::size_t HashOf(std::span<const u8> bytes)
{
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
} // namespace

void LaidImagePages::Reset(u32 blocks, u32 pages, u32 page_bytes, Lay lay, u32 only_page)
{
    m_blocks = blocks;
    m_pages = pages;
    m_page_bytes = page_bytes;
    m_only_page = only_page;
    m_lay = std::move(lay);
    m_read = false;
    m_hashes.clear();
}

std::vector<u8> LaidImagePages::Laid(FlashProgAPI& host, u32 block, u32 page) const
{
    std::vector<u8> bytes = ImagePage(host, block, page, m_pages, m_page_bytes);
    if (m_lay)
        m_lay(block, page, bytes);
    return bytes;
}

bool LaidImagePages::Holds(FlashProgAPI& host, std::span<const u8> device_page)
{
    return !Find(host, device_page).empty();
}

std::vector<std::pair<u32, u32>> LaidImagePages::Find(FlashProgAPI& host, std::span<const u8> device_page)
{
    std::vector<std::pair<u32, u32>> found;
    if (device_page.size() != m_page_bytes || m_pages == 0)
        return found;
    if (!m_read) {
        // Kept apart from m_hashes, so that an image without data is not read again on each
        // question.
        m_read = true;
        for (u32 b = 0; b < m_blocks; ++b)
            for (u32 p = 0; p < m_pages; ++p) {
                if (m_only_page != kAllPages && p != m_only_page)
                    continue;
                const std::vector<u8> laid = Laid(host, b, p);
                // Pages without data get no row, so a blank device page matches nothing.
                if (HoldsData(laid.data(), laid.size()))
                    m_hashes.emplace_back(HashOf(laid), b * m_pages + p);
            }
        std::sort(m_hashes.begin(), m_hashes.end());
    }
    const std::size_t hash = HashOf(device_page);
    // Row 0 sorts lowest within a hash, so the walk starts at its first entry. With 64 pages a
    // block, row 130 is block 2, page 2.
    for (auto it = std::lower_bound(m_hashes.begin(), m_hashes.end(), std::make_pair(hash, u32{0}));
         it != m_hashes.end() && it->first == hash; ++it) {
        // Equal hashes do not prove equal bytes. The comparison runs over the laid page's length,
        // so m_lay must not lengthen it.
        const std::vector<u8> laid = Laid(host, it->second / m_pages, it->second % m_pages);
        if (std::equal(laid.begin(), laid.end(), device_page.begin()))
            found.emplace_back(it->second / m_pages, it->second % m_pages);
    }
    return found;
}

} // namespace bbm
