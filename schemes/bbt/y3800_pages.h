// The two pages of the Y3800 table block: a fixed signature page (page 0) and a per-socket
// bad-block table page (page 1). Both are laid out as four 519-byte rows of 512 data bytes and 7
// parity bytes, then a 29-byte area with 7 parity bytes of its own: 2112 bytes from the page's
// first byte over main and spare area alike, the rest of a longer page 0xFF. The parity is the
// BCH code over GF(2^13) that corrects 4 bit errors, data and parity most significant bit first.
#pragma once

#include <span>

#include "bbm/BadBlkTable.h"
#include "platform/types.h"

namespace bbt::y3800 {

inline constexpr u32 kSectors = 4;
inline constexpr u32 kSectorBytes = 512;
inline constexpr u32 kParityBytes = 7;
inline constexpr u32 kRowBytes = kSectorBytes + kParityBytes; // 519
inline constexpr u32 kAreaAt = kSectors * kRowBytes;           // 2076: the 29-byte area
inline constexpr u32 kAreaBytes = 29;
inline constexpr u32 kAreaParityAt = kAreaAt + kAreaBytes;     // 2105
inline constexpr u32 kLaidOutBytes = kAreaParityAt + kParityBytes; // 2112
// The table page has an entry for each of the blocks 0 to 1023 (two bytes of sector data each).
inline constexpr u32 kTableEntries = kSectors * kSectorBytes / 2;

// The 7 parity bytes of data[0 .. n), n from 1 to 512.
void CalculateECC(u8* parity, const u8* data, u32 n);

// The parity of the four sectors and of the 29-byte area, each into its place.
void MakeSpare(std::span<u8> page);

// The signature page, parity included; `page` holds kLaidOutBytes bytes at least.
void BuildSignaturePage(std::span<u8> page);

// A socket's table page from its ascending bad-block list, parity included: FF 3F for each
// listed block below kTableEntries (blocks from there on have no place in the table and are left
// out), FF FF for every other entry.
void BuildTablePage(std::span<u8> page, std::span<const bbm::BadBlkTable> bad);

// Page byte of the second byte of block e's table entry.
constexpr u32 EntryByte(u32 e)
{
    return (e / 256) * kRowBytes + 2 * (e % 256) + 1;
}

// Exchanges the two bytes of every 16-bit unit of the first `length` bytes.
void SwapEndianBuff(std::span<u8> buffer, u32 length);

} // namespace bbt::y3800
