/*
 * Builds the list page and the status page in a buffer the caller has filled with 0xFF. Both
 * builders work in the same order: header and contents, then the CRC over the bytes before it,
 * then the parity of all four sectors. Bytes not written keep their 0xFF and still count in the
 * parity.
 */
#include "schemes/controller_ecc/wfrn_pages.h"

#include <algorithm>
#include <array>

#include "ecc/bch_engine.h"
#include "ecc/crc16.h"
#include "platform/endian.h"

namespace wfrn {

namespace {
constexpr u16 kCrcPoly = 0x8005;
constexpr u16 kCrcInit = 0x4F4E;
constexpr std::array<u8, 4> kListMagic{0xBA, 0xDD, 0xB1, 0x0C};
constexpr std::array<u8, 4> kStatusMagic{0x53, 0x54, 0x41, 0x54}; // "STAT"
constexpr std::array<u8, 4> kStatusWords{0x00, 0x01, 0x00, 0x01};
constexpr u32 kStatusZerosAt = 10, kStatusZeros = 6;
constexpr u32 kStatusTailAt = 1266, kStatusTail = 4;
constexpr u32 kStatusCrcAt = 2020;

// The sectors' parity into the spare area.
void AddParity(std::span<u8> page)
{
    for (u32 k = 0; k < kMainBytes / kSectorBytes; ++k) {
        // Sector 3's parity starts at spare byte 4 + 3 * 14 = 46 and ends at 58; one byte stays
        // free between neighbours.
        const std::size_t at = kMainBytes + kParityOffset + std::size_t{kParityStride} * k;
        SectorParity(page.subspan(std::size_t{k} * kSectorBytes).first<kSectorBytes>(),
                     page.subspan(at).first<kParityBytes>());
    }
}
} // namespace

u16 PageCrc(std::span<const u8> bytes) { return ecc::crc16_msb_first(bytes, kCrcPoly, kCrcInit); }

void SectorParity(std::span<const u8, kSectorBytes> sector, std::span<u8, kParityBytes> parity)
{
    // Looked up on the first call and then reused; 8 errors times 13 bits give the 104 bits that
    // fill the 13 parity bytes.
    static const ecc::BchCode& code = *ecc::BchCode::get(13, 8, 0x201B);
    code.encode(sector, parity);
}

bool BuildListPage(std::span<u8> page, std::span<const bbm::BadBlkTable> listed)
{
    if (listed.size() > kMaxListed || page.size() < kMainBytes + kMinSpareBytes)
        return false;
    const auto n = static_cast<u32>(listed.size());
    std::copy(kListMagic.begin(), kListMagic.end(), page.begin());
    store_be16(&page[kCountOffset], static_cast<u16>(n));
    for (u32 j = 0; j < n; ++j)
        store_be16(&page[kEntriesOffset + 2 * std::size_t{j}], static_cast<u16>(listed[j].dwBadBlock & 0xFFFF));
    // The CRC follows the last entry directly: 3 entries put it at byte 12, an empty list at 6,
    // and 1020 entries at 2046, the main area's last two bytes.
    const std::size_t crc_at = kEntriesOffset + 2 * std::size_t{n};
    store_le16(&page[crc_at], PageCrc(page.first(crc_at)));
    // Must come last, since the CRC lies inside a sector the parity covers.
    AddParity(page);
    return true;
}

// The size is not checked here: the page must hold the main area and 59 spare bytes.
void BuildStatusPage(std::span<u8> page, u32 count)
{
    std::copy(kStatusMagic.begin(), kStatusMagic.end(), page.begin());
    store_be16(&page[kCountOffset], static_cast<u16>(count));
    std::copy(kStatusWords.begin(), kStatusWords.end(), page.begin() + 6);
    std::fill_n(page.begin() + kStatusZerosAt, kStatusZeros, u8{0x00});
    std::fill_n(page.begin() + kStatusTailAt, kStatusTail, u8{0x00});
    store_le16(&page[kStatusCrcAt], PageCrc(page.first(kStatusCrcAt)));
    AddParity(page);
}

} // namespace wfrn
