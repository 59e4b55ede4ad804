/*
 * Builds and checks map pages with one definition of the layout: the reader extracts the fields,
 * has the writer rebuild the page from them and compares the two.
 */
#include "schemes/reserved_area/zoffs_map_page.h"

#include <algorithm>
#include <vector>

#include "platform/endian.h"

namespace zoffs {

namespace {
constexpr u8 kSignature[4] = {0x0E, 0xC7, 0xB3, 0x5D};
constexpr u32 kZerosAt = kEntriesAt + 4 * kEntriesPerPage; // 492
constexpr u32 kChecksumAt = 508;
} // namespace

void WriteMapPage(std::span<u8> page, u32 word4, u32 word8, std::span<const u32> entries)
{
    std::ranges::copy(kSignature, page.begin());
    store_le32(&page[4], word4);
    store_le32(&page[8], word8);
    // Entries past the 120th are dropped without an error.
    for (u32 j = 0; j < kEntriesPerPage; ++j)
        store_le32(&page[kEntriesAt + 4 * j], j < entries.size() ? entries[j] : kUnusedEntry);
    std::fill(page.begin() + kZerosAt, page.begin() + kChecksumAt, u8{0});
    // Summed last, because it covers everything written above; the u32 sum wraps modulo 2^32.
    u32 sum = 0;
    for (u32 at = 0; at < kChecksumAt; at += 4)
        sum += load_le32(&page[at]);
    store_le32(&page[kChecksumAt], sum);
}

bool ReadMapPage(std::span<const u8> page, u32& word4, u32& word8, std::array<u32, kEntriesPerPage>& entries)
{
    if (page.size() < kMapPageBytes)
        return false;
    // The outputs are filled before the check, so they hold unverified values when the result is
    // false.
    word4 = load_le32(&page[4]);
    word8 = load_le32(&page[8]);
    for (u32 j = 0; j < kEntriesPerPage; ++j)
        entries[j] = load_le32(&page[kEntriesAt + 4 * j]);
    // Sized to the whole page, so a byte other than 0xFF past the map page fails the comparison.
    std::vector<u8> laid(page.size(), 0xFF);
    WriteMapPage(laid, word4, word8, entries);
    return std::ranges::equal(laid, page);
}

} // namespace zoffs
