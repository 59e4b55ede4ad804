// The discovered-bad-block table (DBBT) of the iMX boot ROM as these schemes write and read it,
// behind the page's metadata bytes (meta: 10 in the BCH-4 pages, 12 in the BCH-8 pages), every
// field 32-bit little-endian:
//
//   DBBT page:  meta + 4   "DBBT"          list page:  meta       0
//               meta + 8   00 00 00 01                 meta + 4   count n
//               meta + 16  list pages                  meta + 8   block of entry j at + 4j
//
// A page that carries the fingerprint without the version is read at fixed places instead: the
// table count in byte meta + 8, and a list page whose byte 4 equals that count, with 16-bit
// entries at 8 + 4j. Pure functions: no host calls.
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
inline constexpr u32 kCountAt = 4;
inline constexpr u32 kEntriesAt = 8;
inline constexpr u32 kFixedCountAt = 4; // fixed places: page bytes
inline constexpr u32 kFixedEntriesAt = 8;

// Entries of a socket's ascending list that the DBBT lists: all of them, or with last_blk not 0
// those up to last_blk.
u32 listed_count(std::span<const bbm::BadBlkTable> list, u32 last_blk);

// List pages a DBBT of count entries announces: ceil(4 count / main_bytes), 32-bit.
u32 list_pages(u32 count, u32 main_bytes);

// Entries a list page holds when its list lies in data_bytes bytes of the page.
u32 list_capacity(u32 data_bytes, u32 meta);

// Writes fingerprint, version and list-page count of a DBBT page whose other bytes are set.
void put_header(std::span<u8> page, u32 meta, u32 list_pages);

// Writes 0, the count and the entries of a list page whose other bytes are set; entries must
// fit (std::length_error if not).
void put_list(std::span<u8> page, u32 meta, std::span<const bbm::BadBlkTable> entries);

// A DBBT page as read back.
struct Header {
    bool own;      // fingerprint and version: the list-page count; else the fixed table count
    u32 count_at;  // page byte of the count
    u32 count;
};

// The header a page carries, if any; in the own layout only where own_place (page 0 of a block
// of the DBBT area), elsewhere at the fixed places.
std::optional<Header> read_header(std::span<const u8> page, u32 meta, bool own_place);

// The version-2 header behind the metadata, whose other bytes the template gives:
//
//   meta       checksum of the 508 bytes from meta + 4   meta + 12  count n
//   meta + 4   "DBBT"                                    meta + 16  list pages, 4 n / 2048 + 1
inline constexpr u32 kV2CountAt = 12;
inline constexpr u32 kV2SummedBytes = 508;

// List pages a version-2 header announces for n entries: one more than whole 2048-byte pages.
u32 v2_list_pages(u32 count);

// Writes count, list pages and checksum of a version-2 header whose other bytes are set.
void put_v2_header(std::span<u8> page, u32 meta, u32 count);

// As read_header, with the own layout a version-2 header whose checksum holds: its count n.
std::optional<Header> read_v2_header(std::span<const u8> page, u32 meta, bool own_place);

// A list entry as read back: the block and the byte it starts at.
struct Entry {
    u32 block;
    u8 first_byte;
};

// The entries of an own list page whose list lies in data: bytes meta .. meta + 3 zero, a count
// of 1 to list_capacity(data.size(), meta), every block below dev_blocks; else none.
std::optional<std::vector<Entry>> read_own_list(std::span<const u8> data, u32 meta, u32 dev_blocks);

// The entries of a list page at the fixed places for table count `count`: byte 4 equal to the
// count, the entries inside the page, every block below dev_blocks; else none.
std::optional<std::vector<Entry>> read_fixed_list(std::span<const u8> page, u32 count, u32 dev_blocks);

} // namespace imx::dbbt
