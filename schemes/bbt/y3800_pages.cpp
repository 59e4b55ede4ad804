/*
 * Lays out the two pages of a table block and computes their parity. Both builders keep one order:
 * fill the page with 0xFF, write the marker and their own bytes, then call MakeSpare, which reads
 * the finished sectors and the 29-byte area. A byte changed after that leaves the stored parity
 * out of step with the data.
 */
#include "schemes/bbt/y3800_pages.h"

#include <algorithm>
#include <utility>

#include "ecc/bch_engine.h"

namespace bbt::y3800 {

namespace {
constexpr u8 kMarker[] = {0xBB, 0xBB, 0xAC, 0xAC};
constexpr u32 kAreaMarkerAt = kAreaAt + 8;   // the table page's marker in the 29-byte area
constexpr u32 kSignatureZeroAt = 3;          // the signature page's one zero byte
constexpr u32 kSignatureMarkerAt = 28;
constexpr u8 kGoodEntry = 0xFF, kBadEntryHigh = 0x3F;
} // namespace

void CalculateECC(u8* parity, const u8* data, u32 n)
{
    // 52 parity bits, highest power first, flush left in 7 bytes.
    ecc::BchCode::get(13, 4)->encode({data, n}, {parity, kParityBytes}, ecc::BchLayout{});
}

void MakeSpare(std::span<u8> page)
{
    for (u32 c = 0; c < kSectors; ++c)
        CalculateECC(&page[c * kRowBytes + kSectorBytes], &page[c * kRowBytes], kSectorBytes);
    CalculateECC(&page[kAreaParityAt], &page[kAreaAt], kAreaBytes);
}

void BuildSignaturePage(std::span<u8> page)
{
    std::fill(page.begin(), page.end(), u8{0xFF});
    page[kSignatureZeroAt] = 0x00;
    std::copy(std::begin(kMarker), std::end(kMarker), page.begin() + kSignatureMarkerAt);
    MakeSpare(page);
}

void BuildTablePage(std::span<u8> page, std::span<const bbm::BadBlkTable> bad)
{
    std::fill(page.begin(), page.end(), kGoodEntry);
    std::copy(std::begin(kMarker), std::end(kMarker), page.begin() + kAreaMarkerAt);
    // Block 300, for example, is entry 44 of row 1, so its second byte is 519 + 2 * 44 + 1 = 608.
    for (const bbm::BadBlkTable& e : bad)
        if (e.dwBadBlock < kTableEntries)
            page[EntryByte(e.dwBadBlock)] = kBadEntryHigh;
    MakeSpare(page);
}

void SwapEndianBuff(std::span<u8> buffer, u32 length)
{
    // An odd length leaves its last byte alone: 7 becomes 6.
    const std::size_t n = std::min<std::size_t>(length, buffer.size()) / 2 * 2;
    for (std::size_t i = 0; i < n; i += 2)
        std::swap(buffer[i], buffer[i + 1]);
}

} // namespace bbt::y3800
