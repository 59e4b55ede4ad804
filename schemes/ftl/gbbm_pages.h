// The pages of the Samsung GBBM layouts, byte by byte: control pages, block-map sectors, the
// spare bytes of the built pages, the composition of a 2048-byte page from 512-byte sectors and
// 16-byte spare groups, and the byte-pair exchange of 16-bit buses. Pure: no host calls. Every
// multi-byte field is written little-endian through the byte-order helpers.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "bbm/BadBlkTable.h"
#include "platform/types.h"

namespace gbbm {

inline constexpr u32 kSectorBytes = 512;
inline constexpr u32 kMapEntriesPerSector = 127; // 4 header bytes + 127 x 4 = 512
inline constexpr u32 kSpareGroupBytes = 16;
inline constexpr u32 kSpareValueBytes = 16; // what the spare writers below set
inline constexpr u32 kLargeMainBytes = 2048;
inline constexpr u32 kLargeSpareBytes = 4 * kSpareGroupBytes;
inline constexpr u32 kLargePageBytes = kLargeMainBytes + kLargeSpareBytes;

inline constexpr std::string_view kUpcbSignature = "ULOCKPCH";
inline constexpr std::string_view kLpcbSignature = "LOCKPCHD";

// Control page: the 8-byte signature, 1, the low 16 bits of `block`, 8 zero bytes (20 bytes);
// the rest of the main area is left as it is.
void WriteControlPage(u8* main, std::string_view signature, u32 block);

// The entries of a map: those of `list` with lo <= dwBadBlock < hi, in list order.
std::vector<bbm::BadBlkTable> MapEntries(std::span<const bbm::BadBlkTable> list, u32 lo, u32 hi);

// The third header byte of a map sector (FE FC 01 00); some layouts mark their locked area's
// map FE FC 00 00.
inline constexpr u8 kMapHeaderFlag = 0x01;

// One 512-byte map sector: FE FC `flag` 00, then per entry the low 16 bits of the bad block and
// of its replacement's place in the RBA (replacement - rba_start). Bytes after the last entry
// are left as they are. At most kMapEntriesPerSector entries.
void WriteMapSector(u8* sector, std::span<const bbm::BadBlkTable> entries, u32 rba_start, u8 flag = kMapHeaderFlag);

// What the spare bytes of a 512-byte page carry besides its code.
struct SpareNumbers {
    u32 rba_start;
    u32 dev_blocks;
    u32 pages_per_blk;
};

// The 16 spare bytes of a built page of 512 main bytes (page kinds 0 UPCB, 1 empty or partition,
// 2 LPCB, 3 UBMP, 4 LBMP): computes EccGen3(page, false) for every kind; kind 1 writes nothing;
// kinds 0, 2 and 3 start with a 3-byte page number (RBA start x pages, last device block x
// pages, RBA start x pages + 2), other kinds without it; then FE FF FF, the three code bytes,
// 00 00 and 0xFF to the 16th byte.
void SetSpareAreaValues(const u8* page, u8* spare, u8 kind, const SpareNumbers& numbers);

// The spare bytes of a built page of 1024 or 2048 words: FF FF FF FF FF FE FF FF; with `code`,
// its four bytes and FF FF FF FF follow (16 bytes), else the first 8 bytes only are written.
void SetSpareAreaValuesLargeDW(u8* spare, const u8* code = nullptr);

// The spare marks of a 512-word page on a 16-bit bus: bytes 0 to 21 are 0xFF but for FE at
// bytes 5 and 21; no code.
inline constexpr u32 kSpareMarks16Bytes = 22;
void SetSpareMarks16(u8* spare);

// The 4-byte code of data[0..511]: the complemented line and column parities over 11 address
// bits. Bytes 0 to 2 are those of EccGen3(data, true); byte 3 holds LP21..LP18 in bits 7..4,
// complemented, bits 3..0 clear: 0xF0 for data with an even number of one bits, 0xA0 for odd.
void GetECC(const u8* data, u8* ecc);

// A page of 2048 main bytes and at least four 16-byte spare groups. Each part that is not null
// replaces its place: sector i at main byte 512 i (512 bytes), group i at spare byte 16 i.
struct LargePageParts {
    std::array<const u8*, 4> sector{};
    std::array<const u8*, 4> group{};
};
// Puts the parts into `page` (at least kLargePageBytes bytes).
void ComposeLargePage(std::span<u8> page, const LargePageParts& parts);

// The codes of a 1024-word page on a 16-bit bus (at least kLargePageBytes bytes): for each of
// the four sectors, the ECC_GenM code of the sector with every 4-byte group (a, b, c, d) taken
// as (c, d, a, b) goes to bytes 8 to 10 of the sector's spare group, after which group bytes 8
// and 9 and bytes 10 and 11 are exchanged. Over the bytes as they stand, that is the code with
// byte i at address i ^ 1. A uniform sector gets FF FF FF.
void PlaceSectorCodesGenM(std::span<u8> page);

// Exchanges bytes 2i and 2i + 1 of the buffer (an even number of bytes).
void SwapEndianBuff(std::span<u8> buffer);

} // namespace gbbm
