// The discovered-bad-block table (DBBT) of the iMX boot ROM as these schemes write and read it,
// behind the page's metadata bytes (meta: 10 in the BCH-4 pages, 12 in the BCH-8 pages), every
// field 32-bit little-endian:
//
//   DBBT page:  meta + 4   "DBBT"          list page:  meta       0
//               meta + 8   00 00 00 01                 meta + 4   count n
//               meta + 16  list pages                  meta + 8   block of entry j at + 4j
//
// The version-2 DBBT page keeps the template's bytes at meta + 8 and holds the count n and the
// list-page count (4n / 2048 + 1) instead, under a checksum of its bytes 14 to 521 at meta:
//
//   DBBT page (V2): meta       checksum        list page (V2): as above, on a 0x00 background
//                   meta + 4   "DBBT"          with 0xFF at bytes 1 to 9 and at the byte
//                   meta + 12  count n         numbered by the main area's bus words, built
//                   meta + 16  list pages      for n = 0 too
//
// The read-back takes a DBBT page by its fingerprint alone: the version bytes of a page built
// over the image's template are the template's. Pure functions: no host calls.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "bbm/BadBlkTable.h"
#include "platform/types.h"

namespace imx::dbbt {

inline constexpr u32 kFingerprintAt = 4; // after the metadata
inline constexpr u32 kVersionAt = 8;
inline constexpr u32 kListPagesAt = 16;
inline constexpr u32 kCountV2At = 12; // V2: the entries' count
inline constexpr u32 kCountAt = 4;
inline constexpr u32 kEntriesAt = 8;

// Entries of a socket's ascending list that the DBBT lists: all of them, or with last_blk not 0
// those up to last_blk.
u32 listed_count(std::span<const bbm::BadBlkTable> list, u32 last_blk);

// List pages a DBBT of count entries announces: ceil(4 count / main_bytes), 32-bit.
u32 list_pages(u32 count, u32 main_bytes);

// List pages a version-2 DBBT of count entries announces: 4 count / 2048 + 1, 32-bit.
u32 list_pages_v2(u32 count);

// Entries a list page holds when its list lies in data_bytes bytes of the page.
u32 list_capacity(u32 data_bytes, u32 meta);

// Writes fingerprint, version and list-page count of a DBBT page whose other bytes are set.
void put_header(std::span<u8> page, u32 meta, u32 list_pages);

// Writes the count and the list-page count of a version-2 DBBT page whose other bytes are set
// (the checksum over it is the scheme's).
void put_header_v2(std::span<u8> page, u32 meta, u32 count);

// The version-2 list page's background: 0x00, with 0xFF at bytes 1 to meta - 1 and at byte
// `marker_at` (where the page holds it).
void fill_list_v2(std::span<u8> page, u32 meta, u32 marker_at);

// Writes 0, the count and the entries of a list page whose other bytes are set; entries must
// fit (std::length_error if not).
void put_list(std::span<u8> page, u32 meta, std::span<const bbm::BadBlkTable> entries);

// A DBBT page as read back.
struct Header {
    u32 count_at; // page byte of the count
    u32 count;    // V3: list pages; V2: entries
};

// The DBBT page versions the schemes write.
enum class Version : u8 {
    V3, // version 00 00 00 01 and the list-page count
    V2, // checksum, the count of entries and the list-page count; the template's version
};

// The header of a page read where the scheme puts its DBBT page: any page with the fingerprint
// is one, whatever its version bytes hold.
std::optional<Header> read_header(std::span<const u8> page, u32 meta, Version version = Version::V3);

// A list entry as read back: the block and the byte it starts at.
struct Entry {
    u32 block;
    u8 first_byte;
};

// The entries of an own list page whose list lies in data: bytes meta .. meta + 3 zero, a count
// of 1 to list_capacity(data.size(), meta), every block below dev_blocks; else none.
std::optional<std::vector<Entry>> read_own_list(std::span<const u8> data, u32 meta, u32 dev_blocks);

// Whether a page of an 8-bit device shows a bad-block mark as the check of the pages to program
// reads it: by the special mark descriptor's codes from the spare area's first byte (spare_at),
// a byte of an odd code 0xFF making it good and one of an even code other than 0xFF bad, and
// with no decision bad unless an even code was read; without a descriptor, by the byte
// `mark_offset` into the spare area.
bool shows_mark(std::span<const u8> page, u32 spare_at, const u16* descriptor, u32 mark_offset);

} // namespace imx::dbbt
