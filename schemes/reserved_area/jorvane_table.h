// The Jorvane relocation table: the per-socket table page buffer (identity and geometry words,
// then {bad block, replacement} entries), the byte order of its words, how block 0's pages
// receive it with the sector code in their spare area, and how a table page read back yields
// the listed bad blocks. Pure functions; the scheme owns the buffers.
#pragma once

#include <span>
#include <vector>

#include "platform/types.h"

namespace jorvane {

// Byte orders of the table's 32-bit words ("Jor: Data Swap Mode"): 2 little-endian, 1 the two
// 16-bit halves more significant first (each low byte first), anything else big-endian.
void StoreWord(u8* at, u32 value, u32 swap_mode);
// The word StoreWord put at `at` in that byte order.
u32 LoadWord(const u8* at, u32 swap_mode);

struct TableFields {
    u32 manufactory_id, device_id;
    u32 block_words;  // main-area words of a block
    u32 device_words; // main-area words of the device, kept to 32 bits
    u32 blk_bad_max;
    u32 table_offset;
    u32 main_bytes;
};

inline constexpr u32 kEntriesAt = 176;
// Entries the table's 512-byte sector holds, and the slots a read-back examines: the most
// entries a table is written with.
inline constexpr u32 kSectorEntries = 128, kReadSlots = 64;

// The table page buffer: 0xFF with the fields and entry i = (bad[i] << 16) | replacement[i]
// (each cut to 16 bits); the entries must fit the buffer.
void BuildTablePage(std::span<u8> buffer, const TableFields& f, std::span<const u32> bad,
                    std::span<const u32> replacement, u32 swap_mode);

// The block-0 page that receives table data: page 0, or 30 (512-byte main area) / 63 (2048-byte
// main area), the table page.
u32 TablePageOf(u32 main_bytes);

// Lays socket data into an image page of block 0: the header words on page 0, the `entries`
// entries on the table page followed, when fewer than kReadSlots, by one empty slot (0xFF in
// all four bytes) that ends the table for a read-back; then the sector's code in the spare
// area. Pages that carry no table data are left alone; answers whether the page is one that
// does.
bool LayIntoPage(std::span<u8> page, u32 page_no, std::span<const u8> buffer, u32 entries, u32 main_bytes);

// The sector's code of a block-0 page that receives table data, worked out over the page as it
// stands and put in its place (CodeAt); answers whether the page is one that does.
bool LayCode(std::span<u8> page, u32 page_no, u32 main_bytes);

// The parity word and CRC byte of a 512-byte sector, its 4-byte groups taken in reverse order.
void GenerateECCandCRC_512(std::span<const u8, 512> sector, u32& parity, u8& crc);

// Whether a table page read back (in device byte order) carries a table: its sector's code
// stands in the spare area as LayIntoPage put it there. An erased page, or one that another
// programming left, does not.
bool HoldsTable(std::span<const u8> page, u32 main_bytes);

// The sector code's bytes in a block-0 page that LayIntoPage lays table data into: the code
// begins at byte CodeAt(page_no, main_bytes) of the page and covers kCodeBytes bytes.
inline constexpr u32 kCodeBytes = 16;
u32 CodeAt(u32 page_no, u32 main_bytes);

// Whether a block-0 page read back (in device byte order) is one LayIntoPage laid table data
// into: page 0 with the header bytes of `buffer` (a table page buffer of the job's fields) and
// its sector's code, or the table page with its code (HoldsTable). No other page is.
bool LaidPage(std::span<const u8> page, u32 page_no, std::span<const u8> buffer, u32 main_bytes);

struct Entry {
    u32 bad, replacement;
};
// The entries of a table page read back (in device byte order), each read in the byte order it
// was written in: the slots from the table's place up to the first empty one (the bad block's
// half 0xFFFF), at most kReadSlots. The bytes behind the empty slot that ends a table are the
// image's, not entries.
std::vector<Entry> ReadEntries(std::span<const u8> page, u32 main_bytes, u32 swap_mode);

} // namespace jorvane
