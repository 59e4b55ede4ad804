// The two pages the WFRN scheme lays into page 0 .. 3 of logical block 0 of every socket: the
// bad-block list page (magic BA DD B1 0C, the count and the blocks' low 16 bits big-endian,
// CRC-16 low byte first) and the status page ("STAT", the count, fixed words, CRC-16), each with
// the BCH-8 parity of its four 512-byte sectors in the spare area. Pure functions over a page
// of a 2048-byte main area and at least 59 spare bytes, all 0xFF when they start.
#pragma once

#include <span>

#include "bbm/BadBlkTable.h"
#include "platform/types.h"

namespace wfrn {

inline constexpr u32 kMainBytes = 2048;
inline constexpr u32 kMinSpareBytes = 59; // the fourth sector's parity ends at spare byte 58
inline constexpr u32 kSectorBytes = 512;
inline constexpr u32 kParityBytes = 13;
inline constexpr u32 kParityOffset = 4;  // spare byte of sector 0's parity
inline constexpr u32 kParityStride = 14; // spare bytes from one sector's parity to the next
// Both pages' count of listed blocks (big-endian 16 bits), and the list page's entries behind it.
inline constexpr u32 kCountOffset = 4;
inline constexpr u32 kEntriesOffset = 6;
// The most list entries the main area holds behind the header and before the CRC.
inline constexpr u32 kMaxListed = (kMainBytes - 8) / 2;

// The CRC-16 of both pages: generator 0x8005, preset 0x4F4E, most significant bit first.
u16 PageCrc(std::span<const u8> bytes);

// The BCH-8 parity (GF(2^13), x^13 + x^4 + x^3 + x + 1, t = 8) of one 512-byte sector.
void SectorParity(std::span<const u8, kSectorBytes> sector, std::span<u8, kParityBytes> parity);

// The list page of `listed` into `page`, parity included. A list of more than kMaxListed
// entries does not fit the main area, nor does any list a page shorter than the main area and
// the parity: nothing is written and the answer is false.
bool BuildListPage(std::span<u8> page, std::span<const bbm::BadBlkTable> listed);
// The status page for a socket of `count` listed bad blocks into `page`, parity included.
void BuildStatusPage(std::span<u8> page, u32 count);

} // namespace wfrn
