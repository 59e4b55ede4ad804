// The ZoFFS reserved-block map page (first 512 bytes of a page): the signature 0E C7 B3 5D, two
// header words, 120 little-endian 32-bit entries from byte 12, 16 zero bytes from byte 492 and
// at byte 508 the 32-bit sum of the 127 little-endian words before it. Entries carry a replaced
// block's number, or one of the codes below. Pure: no host calls.
#pragma once

#include <array>
#include <span>

#include "platform/types.h"

namespace zoffs {

inline constexpr u32 kMapPageBytes = 512;
inline constexpr u32 kEntriesPerPage = 120;
inline constexpr u32 kEntriesAt = 12; // the first entry
inline constexpr u32 kFreeEntry = 0x00FFFFFF;     // free reserved block
inline constexpr u32 kMapBlockEntry = 0x00FFFFFC; // map block
inline constexpr u32 kBadEntry = 0x00FFFFF9;      // bad reserved block
inline constexpr u32 kUnusedEntry = 0xFFFFFFFF;   // past the reserve

// Writes the page into page[0..511]: `entries` (at most 120) from byte 12, kUnusedEntry after
// them; header words `word4` at byte 4 and `word8` at byte 8.
void WriteMapPage(std::span<u8> page, u32 word4, u32 word8, std::span<const u32> entries);

// The header words and the 120 entries of a map page read back; whether the page, main and
// spare area, is what WriteMapPage writes with them into an erased page: the signature, the
// zeros and the checksum hold, and every byte past the map page is 0xFF.
bool ReadMapPage(std::span<const u8> page, u32& word4, u32& word8, std::array<u32, kEntriesPerPage>& entries);

} // namespace zoffs
