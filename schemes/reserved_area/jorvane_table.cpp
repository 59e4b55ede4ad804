/*
 * Turns a socket's bad-block pairs into a word table, spreads it over two pages of block 0, and
 * recognises and reads it there again. BuildTablePage fills a buffer, from which LayIntoPage
 * copies the header words or the entries and then has LayCode seal the sector. HoldsTable and
 * LaidPage work out the same code over a page read back and compare, and ReadEntries unpacks the
 * pairs. Writers and readers share TablePlacement and the swap mode, so a change to either must
 * hold for both sides.
 */
#include "schemes/reserved_area/jorvane_table.h"

#include <algorithm>
#include <array>

#include "ecc/crc16.h"
#include "ecc/hamming.h"
#include "platform/endian.h"

namespace jorvane {

namespace {
// These offsets serve both the buffer and page 0. A word added here reaches the page only if
// kHeaderRuns covers it as well.
constexpr u32 kIdentityAt = 68, kBlockWordsAt = 72, kDeviceWordsAt = 76, kMaxBadAt = 104, kOffsetAt = 108,
              kMainBytesAt = 132;
// The header bytes page 0 receives: [first, first + length).
constexpr std::pair<u32, u32> kHeaderRuns[] = {{68, 12}, {104, 8}, {132, 4}};
constexpr u32 kSector = 512;

// Where the table's entries lie in the table page, the sector the code covers there, and where
// the code lies.
struct Placement {
    u32 entries_at, sector_at, code_at;
};
// Any size but 2048 gets the small-page layout, where the code directly follows 512 main bytes.
// With 2048 the table page's code lies 32 bytes into the spare area.
Placement TablePlacement(u32 main_bytes)
{
    return main_bytes == 2048 ? Placement{1024, 1024, 2080} : Placement{0, 0, 512};
}
} // namespace

void StoreWord(u8* at, u32 value, u32 swap_mode)
{
    // 0x11223344 is stored as 44 33 22 11 in mode 2, 22 11 44 33 in mode 1 and 11 22 33 44
    // otherwise.
    if (swap_mode == 2) {
        store_le32(at, value);
    } else if (swap_mode == 1) {
        store_le16(at, static_cast<u16>(value >> 16));
        store_le16(at + 2, static_cast<u16>(value));
    } else {
        store_be32(at, value);
    }
}

u32 LoadWord(const u8* at, u32 swap_mode)
{
    if (swap_mode == 2)
        return load_le32(at);
    if (swap_mode == 1)
        return u32{load_le16(at)} << 16 | load_le16(at + 2);
    return load_be32(at);
}

// `replacement` needs at least as many elements as `bad`. The 0xFF fill makes each unused slot
// read as bad block 0xFFFF, the mark that ends a table.
void BuildTablePage(std::span<u8> buffer, const TableFields& f, std::span<const u32> bad,
                    std::span<const u32> replacement, u32 swap_mode)
{
    std::fill(buffer.begin(), buffer.end(), u8{0xFF});
    StoreWord(&buffer[kIdentityAt], (f.manufactory_id & 0xFF) | (f.device_id & 0xFF) << 8, swap_mode);
    StoreWord(&buffer[kBlockWordsAt], f.block_words, swap_mode);
    StoreWord(&buffer[kDeviceWordsAt], f.device_words, swap_mode);
    StoreWord(&buffer[kMaxBadAt], f.blk_bad_max, swap_mode);
    // The most significant byte of the table offset is written as 0 in every byte order.
    StoreWord(&buffer[kOffsetAt], f.table_offset & 0x00FFFFFF, swap_mode);
    StoreWord(&buffer[kMainBytesAt], f.main_bytes, swap_mode);
    // Bad block 5 with replacement 1023 becomes the word 0x000503FF.
    for (std::size_t i = 0; i < bad.size(); ++i)
        StoreWord(&buffer[kEntriesAt + 4 * i], (bad[i] & 0xFFFF) << 16 | (replacement[i] & 0xFFFF), swap_mode);
}

u32 TablePageOf(u32 main_bytes) { return main_bytes == 2048 ? 63 : 30; }

namespace {
// The sector's code: 0x00, the CRC byte three times, the parity word three times low byte first.
std::array<u8, kCodeBytes> SectorCode(std::span<const u8, kSector> sector)
{
    u32 parity = 0;
    u8 crc = 0;
    GenerateECCandCRC_512(sector, parity, crc);
    std::array<u8, kCodeBytes> code{};
    code[0] = 0x00;
    std::fill_n(code.begin() + 1, 3, crc);
    for (u32 k = 0; k < 3; ++k)
        store_le32(&code[4 + 4 * k], parity);
    return code;
}
} // namespace

bool LayIntoPage(std::span<u8> page, u32 page_no, std::span<const u8> buffer, u32 entries, u32 main_bytes)
{
    if (page_no == 0) {
        for (const auto& [first, length] : kHeaderRuns)
            std::copy_n(&buffer[first], length, &page[first]);
    } else if (page_no == TablePageOf(main_bytes)) {
        const Placement p = TablePlacement(main_bytes);
        std::copy_n(&buffer[kEntriesAt], 4 * entries, &page[p.entries_at]);
        // Three entries on a 2048-byte page put the empty slot at bytes 1036 to 1039. Without it,
        // image bytes behind the table would be read as entries; a table of 64 needs none because
        // ReadEntries stops there.
        if (entries < kReadSlots)
            std::fill_n(&page[p.entries_at + 4 * entries], 4, u8{0xFF});
    }
    // The code comes last because it covers the bytes just copied.
    return LayCode(page, page_no, main_bytes);
}

bool LayCode(std::span<u8> page, u32 page_no, u32 main_bytes)
{
    u32 sector_at = 0, code_at = main_bytes;
    if (page_no == TablePageOf(main_bytes)) {
        const Placement p = TablePlacement(main_bytes);
        sector_at = p.sector_at;
        code_at = p.code_at;
    } else if (page_no != 0) {
        return false;
    }
    // The page must reach 16 bytes past code_at, which is 2096 bytes for the 2048-byte table page;
    // the caller sees to that.
    const auto code = SectorCode(std::span<const u8, kSector>(&page[sector_at], kSector));
    std::copy(code.begin(), code.end(), &page[code_at]);
    return true;
}

bool HoldsTable(std::span<const u8> page, u32 main_bytes)
{
    const Placement p = TablePlacement(main_bytes);
    if (u64{p.code_at} + kCodeBytes > page.size() || u64{p.sector_at} + kSector > page.size())
        return false;
    // An erased page already differs in the first code byte, which is 0x00.
    const auto code = SectorCode(std::span<const u8, kSector>(&page[p.sector_at], kSector));
    return std::equal(code.begin(), code.end(), &page[p.code_at]);
}

u32 CodeAt(u32 page_no, u32 main_bytes)
{
    return page_no == TablePageOf(main_bytes) ? TablePlacement(main_bytes).code_at : main_bytes;
}

bool LaidPage(std::span<const u8> page, u32 page_no, std::span<const u8> buffer, u32 main_bytes)
{
    if (page_no == TablePageOf(main_bytes))
        return HoldsTable(page, main_bytes);
    if (page_no != 0 || u64{main_bytes} + kCodeBytes > page.size() || page.size() < kSector)
        return false;
    // The size test above also bounds these runs in the page, as they end at byte 136.
    for (const auto& [first, length] : kHeaderRuns)
        if (u64{first} + length > buffer.size() || !std::equal(&buffer[first], &buffer[first] + length, &page[first]))
            return false;
    const auto code = SectorCode(std::span<const u8, kSector>(page.data(), kSector));
    return std::equal(code.begin(), code.end(), &page[main_bytes]);
}

void GenerateECCandCRC_512(std::span<const u8, 512> sector, u32& parity, u8& crc)
{
    // Input byte i is sector byte i ^ 3.
    std::array<u8, kSector> input;
    for (u32 i = 0; i < kSector; ++i)
        input[i] = sector[i ^ 3];
    // The index mask 3 gives the parity the same byte order as `input` without reading the copy. A
    // lone 1 in bit 0 of sector byte 3 has address 0 and yields 0x0FFF0000.
    const ecc::LineColumnParity p = ecc::line_column_parity(sector, 3);
    // Address bits 0 .. 2 (the bit within a byte): parity of the bits with address bit k 0 (E)
    // and 1 (O); address bits 3 .. 11: the line parities over the byte index.
    constexpr u8 kEven[3] = {0x55, 0x33, 0x0F}, kOdd[3] = {0xAA, 0xCC, 0xF0};
    u32 w = 0;
    for (unsigned k = 0; k < 3; ++k) {
        w |= u32{ecc::parity8(p.column & kEven[k])} << (16 + k);
        w |= u32{ecc::parity8(p.column & kOdd[k])} << k;
    }
    for (unsigned k = 3; k < 12; ++k) {
        w |= ((p.line_clear >> (k - 3)) & 1u) << (16 + k);
        w |= ((p.line_set >> (k - 3)) & 1u) << k;
    }
    parity = w;
    crc = static_cast<u8>(ecc::crc16_mcrf4xx(input));
}

std::vector<Entry> ReadEntries(std::span<const u8> page, u32 main_bytes, u32 swap_mode)
{
    std::vector<Entry> entries;
    const u32 first = TablePlacement(main_bytes).entries_at;
    for (u32 k = 0; k < kReadSlots && first + 4 * k + 4 <= page.size(); ++k) {
        // The mode must be the one used for writing: 0x000503FF stored in mode 2 but read as
        // big-endian would list block 0xFF03.
        const u32 word = LoadWord(&page[first + 4 * k], swap_mode);
        if (word >> 16 == 0xFFFF)
            break;
        entries.push_back({word >> 16, word & 0xFFFF});
    }
    return entries;
}

} // namespace jorvane
