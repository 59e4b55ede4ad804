// Paired skip partitions and their table pages: pure functions over a socket's block map and
// bad-block list (ascending, as the power-up reports it).
//
// Device blocks are used in pairs, an even block and its odd partner: a bad block costs its whole
// pair. Logical blocks are laid onto device pairs in ascending order, one logical pair per good
// device pair.
//
// The image brings table pages in eight logical blocks from the start of partition 1; each
// socket's copy of such a page receives that socket's device blocks for the table area, for the
// data partition and for the free area and its block counts, as 16-bit little-endian entries
// of four bytes, and the parity of each changed 512-byte sector is computed again.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "bbm/BadBlkTable.h"
#include "platform/types.h"

namespace patched_boot {

inline constexpr u32 kNoBlock = 0xFFFFFFFF; // a map entry without a device block

// Where a walk stands: the next logical block and the device block it tries next.
struct PairCursor {
    u32 logical;
    u32 device;
};

// The first good device pair at or above `device` (even): a pair is bad when its even or its odd
// block is listed. `k` is the list position, moved past every listed block below the answer.
u32 next_good_pair(std::span<const bbm::BadBlkTable> list, std::size_t& k, u32 device);

// Lays the logical pairs from `from.logical` below `end` onto the good device pairs from
// `from.device` on: entries L, L + 1 = d, d + 1. Entries outside the map are not written.
// Answers where the walk stopped.
PairCursor map_pairs(std::span<u32> map, std::span<const bbm::BadBlkTable> list, PairCursor from, u32 end);

// The free area: goes on from `from` to the end of the map (a pair whose odd entry would lie
// behind the map is not mapped), pair by pair as map_pairs; a pair placed at or beyond the end
// of the device (the map's size) ends it. Answers the pairs placed on the device.
u32 map_free_pairs(std::span<u32> map, std::span<const bbm::BadBlkTable> list, PairCursor from);

// 2 for every listed block at or above `from`, a listed even block directly followed by its odd
// partner counted once.
u32 paired_bad_count(std::span<const bbm::BadBlkTable> list, u32 from);

// Entry of logical block `logical`; kNoBlock for one behind the map.
u32 map_entry(std::span<const u32> map, u64 logical);

// --- the table pages ---

// Main-area byte offsets of the table page layout.
inline constexpr u32 kFixedEntries = 12;     // even pages: 24 entries of logical 64, 66, ..., 110
inline constexpr u32 kFixedFirstBlock = 64;
inline constexpr u32 kFixedCount = 24;
inline constexpr u32 kEvenDataEntries = 1208; // even pages: 8 entries of the data partition
inline constexpr u32 kOddDataEntries = 16;    // odd pages: the same 8 entries
inline constexpr u32 kDataCount = 8;
inline constexpr u32 kDataBlocksPerPage = 16; // logical blocks a table page index describes
inline constexpr u32 kOwnPairEntry = 1804;    // even pages: the table block's own pair
inline constexpr u32 kFreePairCount = 2256;   // last table page: pairs of the free area
inline constexpr u32 kFreeEntries = 2260;     // last table page: their entries
inline constexpr u32 kGoodCount = 3284;       // even pages
inline constexpr u32 kBadCount = 3288;        // even pages
inline constexpr u32 kEntryBytes = 4;
inline constexpr u32 kTableBlocks = 8;
inline constexpr u32 kTablePageIndexes = 236; // n = 0 .. 235

// The table's sectors: 512 main bytes each, 16 spare bytes each behind the main area; spare
// bytes 0 .. 2 are covered by the parity, 3 .. 15 receive its 13 bytes.
inline constexpr u32 kSectorBytes = 512;
inline constexpr u32 kSectorSpare = 16;
inline constexpr u32 kCoveredSpare = 3;
inline constexpr u32 kParityBytes = 13;
// Smallest main area the layout fits in (bytes up to 3291 are written).
inline constexpr u32 kTableMainBytes = 4096;

// Writes one entry at `at`: value bits 0 .. 7, bits 8 .. 15, then two zero bytes.
void UpdateInfo(u8* at, u32 value);

// Where the table pages lie: blocks table_start .. table_start + 7, P pages per block.
struct TableGeometry {
    u32 table_start;     // T, the first block of partition 1
    u32 pages_per_block; // P
};

// Table page index n of logical page (block, page), or none when the page is image data.
std::optional<u32> table_page_index(const TableGeometry& g, u32 block, u32 page);
// The even page of blocks T + 6 and T + 7 that ends the table: it carries the free area.
bool is_last_table_page(const TableGeometry& g, u32 block, u32 page);
// The highest table page index of the geometry, and whether a last table page exists.
struct TableReach {
    u32 highest_index;
    bool has_last_page;
};
TableReach table_reach(const TableGeometry& g);

// What one socket's copy of a table page receives.
struct TableSocket {
    std::span<const u32> map; // the socket's map, one entry per device block
    u32 data_start;           // first logical block of the data partition
    u32 free_blocks;          // blocks of the free area at the end of the device
    u32 free_pairs;
    u32 good_blocks;
    u32 bad_blocks;
};

// Writes the entries of table page `n` of logical (block, page) into the main area of `page`
// (at least kTableMainBytes bytes); `last`: the last table page.
void write_table_entries(std::span<u8> page, const TableSocket& socket, u32 block, u32 page_no, u32 n, bool last);

// Bit j set: sector j's parity is computed again (even pages 0, 2, 3 and 6, the last table page
// every sector, odd pages sector 0), only sectors below main_bytes / 512.
u32 table_sectors(u32 page_no, bool last, u32 main_bytes);

// Computes again the parity of the sectors of `sectors` (bit j: sector j) of a page whose spare
// area follows its `main_bytes` main bytes: the 13-byte BCH-8 code of the sector's main bytes and
// spare bytes 0 .. 2 into its spare bytes 3 .. 15. Sectors whose spare bytes would pass the page
// are left as they are.
void stamp_sector_parity(std::span<u8> page, u32 main_bytes, u32 sectors);

} // namespace patched_boot
