// The pages of the PRUV scheme that it builds itself, as pure functions over caller buffers:
// the spare parity groups of a page (3-byte Hamming parity, "AFM", the two top line parities),
// the flash bad-block table (two bits a block, 00 bad) and the block heads (software version,
// the physical offsets of a partition's blocks, the word CRC).
#pragma once

#include <array>
#include <span>

#include "bbm/BadBlkTable.h"
#include "platform/types.h"

namespace pruv {

inline constexpr u32 kSectorBytes = 512;
inline constexpr u32 kTableBytes = 2048;     // the table buffer: one 2048-byte main area
inline constexpr u32 kHeadBytes = 131072;    // 64 pages of 2048 main-area bytes
inline constexpr u32 kHeadWords = kHeadBytes / 4;
inline constexpr u32 kMaxHeadEntries = kHeadWords - 2; // between the version and the CRC
inline constexpr u32 kHeadCopies = 3;        // BLOCKHEADTOTAL: blocks that carry one head
inline constexpr u32 kSignatureAt = 8;       // spare byte of the table signature
inline constexpr u32 kVersionAt = 12;        // spare byte of the table version
inline constexpr u8 kTableVersion = 0x01;
inline constexpr std::array<u8, 4> kMainSignature{0x42, 0x62, 0x74, 0x30};   // "Bbt0"
inline constexpr std::array<u8, 4> kMirrorSignature{0x31, 0x74, 0x62, 0x42}; // "1tbB"

// Sector c's spare group: bytes 0 .. 2 its parity (line parities LP0 .. LP15, then CP5 .. CP0,
// LP17, LP16; nothing complemented), 3 .. 5 "AFM", 6 LP16 + 2 LP17. With `groups_reversed`
// the parity is that of the sector with the four bytes of every 4-byte group in reverse order
// (as the table sectors are held when their parity is taken).
void SectorGroup(std::span<const u8, kSectorBytes> sector, bool groups_reversed, std::span<u8, 7> group);

// The groups of every sector of `main` into `spare`, group c at spare byte c * G where
// G = spare bytes / sectors; the other spare bytes are left as they are.
void SetSpareGroups(std::span<const u8> main, std::span<u8> spare, bool groups_reversed);

// A table page into `page` (a main area of `main_bytes`, then the spare area): 0xFF but for
// `table` from the main area's first byte, the sectors' groups with their 4-byte groups
// reversed, and the signature of the main table or of its mirror with the version.
void LayTablePage(std::span<u8> page, u32 main_bytes, std::span<const u8> table, bool mirror);

// A head page into `page`: 0xFF but for `slice` (the head's bytes the page carries, at most a
// main area) from the main area's first byte and the sectors' groups.
void LayHeadPage(std::span<u8> page, u32 main_bytes, std::span<const u8> slice);

// The table: every byte 0xFF, then the two bits of each listed block cleared (blocks past the
// table have no entry).
void BuildTable(std::span<u8> table, std::span<const bbm::BadBlkTable> list);

// A head into `head` (kHeadBytes): word 0 the version, word 1 + j the offset entries[j], 0 up to
// the last word, which holds the CRC of the words before it. Every word little-endian. Answers
// the CRC. At most kMaxHeadEntries entries.
u32 BuildHead(std::span<u8, kHeadBytes> head, u32 version, std::span<const u32> entries);

} // namespace pruv
