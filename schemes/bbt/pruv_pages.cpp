/*
 * Builds table and head contents and lays them out as device pages, all in caller buffers. A table
 * goes from BuildTable to LayTablePage, a head from BuildHead in page-sized slices to LayHeadPage.
 * Both layouts fill the page with 0xFF and copy the payload before SetSpareGroups runs, so the
 * parity covers the padding too.
 */
#include "schemes/bbt/pruv_pages.h"

#include <algorithm>
#include <stdexcept>

#include "bbm/two_bit_table.h"
#include "ecc/Hamming512.h"
#include "ecc/crc32.h"
#include "platform/endian.h"

namespace pruv {

namespace {
constexpr std::array<u8, 3> kAfm{0x41, 0x46, 0x4D}; // "AFM"
constexpr unsigned kGroupsReversed = 3;              // byte i counted as byte i ^ 3
} // namespace

void SectorGroup(std::span<const u8, kSectorBytes> sector, bool groups_reversed, std::span<u8, 7> group)
{
    ecc::hamming512(sector, groups_reversed ? kGroupsReversed : 0, false, group.first<3>());
    std::copy(kAfm.begin(), kAfm.end(), group.begin() + 3);
    // Reads the parity's third byte, so it must follow the Hamming step: 0xFE there gives 0x02
    // here.
    group[6] = static_cast<u8>(group[2] & 0x03); // LP16 in bit 0, LP17 in bit 1
}

void SetSpareGroups(std::span<const u8> main, std::span<u8> spare, bool groups_reversed)
{
    const std::size_t sectors = main.size() / kSectorBytes;
    if (sectors == 0)
        return;
    // 2048 main and 64 spare bytes give 4 sectors and g = 16: groups start at 0, 16, 32 and 48,
    // and bytes 7 to 15 stay free for the table signature and version.
    const std::size_t g = spare.size() / sectors;
    if (g < 7)
        throw std::length_error("spare area too small for the parity groups");
    for (std::size_t c = 0; c < sectors; ++c)
        SectorGroup(main.subspan(c * kSectorBytes).first<kSectorBytes>(), groups_reversed,
                    spare.subspan(c * g).first<7>());
}

void LayTablePage(std::span<u8> page, u32 main_bytes, std::span<const u8> table, bool mirror)
{
    std::fill(page.begin(), page.end(), u8{0xFF});
    const std::span<u8> main = page.first(main_bytes), spare = page.subspan(main_bytes);
    // A table longer than the main area is cut off, a shorter one leaves 0xFF behind it.
    std::copy_n(table.begin(), std::min(table.size(), main.size()), main.begin());
    SetSpareGroups(main, spare, true);
    const auto& sig = mirror ? kMirrorSignature : kMainSignature;
    std::copy(sig.begin(), sig.end(), spare.begin() + kSignatureAt);
    spare[kVersionAt] = kTableVersion;
}

void LayHeadPage(std::span<u8> page, u32 main_bytes, std::span<const u8> slice)
{
    std::fill(page.begin(), page.end(), u8{0xFF});
    const std::span<u8> main = page.first(main_bytes);
    std::copy_n(slice.begin(), std::min(slice.size(), main.size()), main.begin());
    SetSpareGroups(main, page.subspan(main_bytes), false);
}

void BuildTable(std::span<u8> table, std::span<const bbm::BadBlkTable> list)
{
    // 0xFF reads as all blocks good, which an empty list leaves; 2048 bytes have room for 8192
    // blocks.
    std::fill(table.begin(), table.end(), u8{0xFF});
    for (const bbm::BadBlkTable& e : list)
        bbm::SetTwoBitMark(table, e.dwBadBlock);
}

u32 BuildHead(std::span<u8, kHeadBytes> head, u32 version, std::span<const u32> entries)
{
    if (entries.size() > kMaxHeadEntries)
        throw std::length_error("more head entries than words");
    std::fill(head.begin(), head.end(), u8{0});
    store_le32(head.data(), version);
    for (std::size_t j = 0; j < entries.size(); ++j)
        store_le32(head.data() + 4 * (j + 1), entries[j]);
    // Taken last, since it also covers the zeros behind the entries; a full head's last entry ends
    // at byte 131067, right before the CRC.
    const u32 crc = ecc::crc32word(head.first(kHeadBytes - 4));
    store_le32(head.data() + kHeadBytes - 4, crc);
    return crc;
}

} // namespace pruv
