// The sector layout of the MTK V310 targets: a page is cut into 528-byte sectors of 512 data
// bytes and 16 spare bytes, and each sector carries 52 bits of BCH parity (t = 4 over
// GF(2^13)) in its spare bytes 8 to 14.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "platform/types.h"

namespace mtk::v310 {

inline constexpr u32 kSectorData = 512;
inline constexpr u32 kSectorSpare = 16;
inline constexpr u32 kSectorBytes = kSectorData + kSectorSpare;
// The message: the data and the first 8 spare bytes.
inline constexpr u32 kMessageBytes = kSectorData + 8;

// Whole sectors of a page of `page_bytes` bytes (main plus spare).
constexpr u32 SectorCount(u32 page_bytes) { return page_bytes / kSectorBytes; }

// An image page (main area of `main_bytes`, then its spare area) into the sector layout:
// sector s takes main bytes 512s .. 512s + 511, then spare bytes 16s .. 16s + 15. Bytes of
// `out` past the last whole sector are left as they are; so are unused image spare bytes.
void ConvertFormat(std::span<u8> out, std::span<const u8> image_page, u32 main_bytes);

// The parity of one sector into its bytes 520 to 525 and bits 0 to 3 of byte 526; the message
// and the rest of the spare bytes are kept.
void make_ecc_512_4bit_v31(std::span<u8, kSectorBytes> sector);

// New parity for every whole sector of a page in the sector layout.
void SectorParity(std::span<u8> page);

// The values that the message bytes at sector offsets `unknown` (one or two, each below
// kMessageBytes) must hold for the parity `sector` carries to be its message's: every such
// pair of values (the second 0 where one byte is unknown), each once. The bytes' values in
// `sector` are not read. The parity is linear in the message, so each byte's part of it is
// worked out from its eight bits.
std::vector<std::array<u8, 2>> MessageBytesOfParity(std::span<const u8, kSectorBytes> sector,
                                                   std::span<const u32> unknown);

} // namespace mtk::v310
