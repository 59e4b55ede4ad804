/*
 * Lays a bad-block table and code bytes into a page buffer in the byte order the bus carries.
 * Values are formed in 8-bit order first; a word size of 2 then exchanges the bytes of each pair.
 */
#include "schemes/reserved_area/relocation_table.h"

#include <algorithm>
#include <utility>

#include "ecc/BootRomEcc.h"
#include "platform/endian.h"

namespace reserved_area {

namespace {
constexpr u8 kMagic[2] = {0x4E, 0x52}; // "N", "R"
constexpr u16 kNoReplacement = 0xFFFF;

// A 16-bit field as the bus carries it.
void store_field(u8* p, u32 word_size, u32 value)
{
    const u16 v = static_cast<u16>(value);
    if (word_size == 2)
        store_be16(p, v);
    else
        store_le16(p, v);
}
} // namespace

void write_relocation_table(std::span<u8> page, u32 word_size, BadList list, std::span<const u32> replacements,
                            u32 reserve_start)
{
    std::fill(page.begin(), page.end(), u8{0xFF});
    // The two bytes load as 0x524E, so the page begins 4E 52 with a word size of 1 and 52 4E with
    // 2.
    store_field(page.data(), word_size, load_le16(kMagic));
    store_field(page.data() + 2, word_size, static_cast<u32>(list.size()));
    for (std::size_t j = 0; j < list.size(); ++j) {
        u8* entry = page.data() + 4 + 4 * j;
        const u32 bad = list[j].dwBadBlock;
        store_field(entry, word_size, bad);
        // One index serves both arrays, so `replacements` must keep a slot even for entries
        // written as 0xFFFF.
        store_field(entry + 2, word_size, bad >= reserve_start ? kNoReplacement : replacements[j]);
    }
}

u16 load_field(const u8* at, u32 word_size)
{
    return word_size == 2 ? load_be16(at) : load_le16(at);
}

void exchange_pairs(std::span<u8> bytes)
{
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
}

void place_code6(u8* at, const u8* code, bool exchange)
{
    std::copy_n(code, 6, at);
    if (exchange)
        exchange_pairs({at, 6});
}

void place_boot_rom_parity(u8* spare, const u8* parity, u32 word_size)
{
    u8* at = spare + kBootRomParitySpareOffset;
    // Parity byte 29 lands on spare 32; with a word size of 2 the exchange moves it to 33 and byte
    // 28 to 32.
    std::reverse_copy(parity, parity + kBootRomEccParityBytes, at);
    if (word_size == 2)
        exchange_pairs({at, kBootRomEccParityBytes});
}

} // namespace reserved_area
