// The relocation table page of the Monahans layout ("NR" table), written per socket into the
// last page of logical block 0, and the placement of spare-area codes in that page. Pure
// functions over the page buffer, which holds the page as the bus carries it: on a 16-bit bus
// every 16-bit field stands high byte first (the bytes of each pair exchanged against the
// 8-bit layout, whose fields stand low byte first).
#pragma once

#include <span>

#include "platform/types.h"
#include "schemes/reserved_area/reserve_walk.h"

namespace reserved_area {

// Bytes of a table with `slots` entries: magic, count and 4 bytes an entry.
inline constexpr u64 table_bytes(u32 slots) { return 4 + 4 * u64{slots}; }

// Fills the whole page with 0xFF, then writes the magic "N", "R", the count of `list` and one
// entry {bad block, replacement} per listed block in list order (low 16 bits of each). An entry
// whose bad block is at or above `reserve_start` shows 0xFFFF as its replacement.
// `replacements` holds one block per entry of the list.
void write_relocation_table(std::span<u8> page, u32 word_size, BadList list, std::span<const u32> replacements,
                            u32 reserve_start);

// A 16-bit field of the table as the bus carries it (write_relocation_table's order).
u16 load_field(const u8* at, u32 word_size);

// Exchanges the two bytes of each pair of `bytes` (an odd last byte stays).
void exchange_pairs(std::span<u8> bytes);

// The 6 code bytes at `at`: in their own order, or with the bytes of each pair exchanged
// (1, 0, 3, 2, 5, 4).
void place_code6(u8* at, const u8* code, bool exchange);

// The boot ROM's 30 parity bytes at spare bytes 32 .. 61, in reverse order: spare 32 + k holds
// parity byte 29 - k on an 8-bit bus; on a 16-bit bus the same with each pair exchanged.
inline constexpr u32 kBootRomParitySpareOffset = 32;
void place_boot_rom_parity(u8* spare, const u8* parity, u32 word_size);

} // namespace reserved_area
