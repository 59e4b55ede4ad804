// The Fennrick table pages: the bad-block table (two bits per device block, 00 = bad), the
// bad-block map (a 16-bit entry per device block: the replacement's position in the replacement
// area), the 3-byte Hamming parity of each 512-byte part of a page's main area, and the spare
// layout of a table page with the marker that names its block. Pure functions over page buffers.
#pragma once

#include <array>
#include <span>

#include "platform/types.h"

namespace fennrick {

// Page geometry of the tables: main bytes M, whole page bytes S, bus width in bytes (1 or 2).
struct PageShape {
    u32 main, page, width;
};

// Pages of the BBT for d blocks, and of the BBM (page_words: main-area words per page).
u32 BbtPages(u32 d, u32 main);
u32 BbmPages(u32 d, u32 main, u32 page_words);

// Enters block b as bad (00) in the BBT; false when its page lies beyond the table's `pages`.
bool UpdateBbt(std::span<u8> bbt, u32 pages, const PageShape& shape, u32 b);
// Writes block b's BBM entry: value = (replacement - area_start) & 0xFFFF; answers it.
u32 UpdateBbm(std::span<u8> bbm, const PageShape& shape, u32 b, u32 replacement, u32 area_start);

// The three parity bytes of the 512 bytes at `part` (ECC_Hamming_3BYTE).
std::array<u8, 3> Hamming3Byte(std::span<const u8, 512> part, u32 width);

// The parity of every 512-byte part of the page's main area, placed from spare byte 40 on.
void PlaceParity(std::span<u8> page, const PageShape& shape);

// Page 0 of a table block: spare byte 1 = 00 and the four marker characters at the page's end.
void InsertMarker(std::span<u8> page, const PageShape& shape, const char (&marker)[5]);

} // namespace fennrick
