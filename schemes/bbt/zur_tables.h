// The ZUR table page: a header with three byte sums, a bad-block table (BBT, one byte for each of
// the device blocks 0 to 339: 0xFF good, 0x00 bad, 0x01 bad and replaced) and a replacement table
// (SBT, one 16-bit entry for each of the same blocks: 0xFFFF nothing, the partner block of a
// replaced block and of its replacement, 0x0000 for a bad block of the SBT area), all
// little-endian, then in the spare area the 3-byte Hamming parity of each 512-byte sector, the
// "BM" marker, the data length and a 16-bit sum of the spare bytes.
#pragma once

#include <span>
#include <vector>

#include "bbm/BadBlkTable.h"
#include "platform/types.h"

namespace bbt::zur {

inline constexpr u32 kEntries = 340;     // blocks 0 to 339 have a table entry
inline constexpr u32 kBbtAt = 32;        // main-area offsets of the two tables
inline constexpr u32 kSbtAt = 372;
inline constexpr u32 kDataLength = 1052; // header and tables
inline constexpr u32 kSpareBytesUsed = 16; // the spare fields up to the data length
inline constexpr u8 kGood = 0xFF, kBad = 0x00, kReplaced = 0x01;
inline constexpr u16 kNoEntry = 0xFFFF, kBadInSbtArea = 0x0000;

// Where bad blocks are replaced: blocks [replaced_start, sbt_start) by good blocks of the SBT
// area [sbt_start, sbt_end), everything below kEntries.
struct Regions {
    u32 replaced_start;
    u32 sbt_start;
    u32 sbt_end;
};

// The 32-bit sum of data[0 .. count).
u32 CalcCS(const u8* data, u32 count);

// Fills the BBT and SBT of `main` (kDataLength bytes at least) from a socket's ascending
// bad-block list: bad blocks below kEntries, the SBT area's bad blocks, and each bad block of
// the replaced region on the next good block of the SBT area. Answers the bad blocks of the
// replaced region that found no replacement; they stay 0x00 with SBT entry 0xFFFF.
std::vector<u32> MakeTables(std::span<u8> main, std::span<const bbm::BadBlkTable> bad, const Regions& regions);

// BBT byte and SBT entry of block b (b < kEntries).
u8 BbtEntry(std::span<const u8> main, u32 b);
u16 SbtEntry(std::span<const u8> main, u32 b);

// The header over the tables already in the page, then the spare fields: the page is
// main_bytes + spare_bytes long, main_bytes a multiple of 512 of at least kDataLength bytes and
// spare_bytes at least kSpareBytesUsed and large enough for the parity of every sector.
void GenBBTPage(std::span<u8> page, u32 main_bytes, u32 spare_bytes);

} // namespace bbt::zur
