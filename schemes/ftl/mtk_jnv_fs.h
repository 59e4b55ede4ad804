// The file-system regions of the MTK JNV images with the FMD 5 layer. Each region starts with
// header blocks whose first one carries a region header and the region's block table; then
// follow the map block and the data blocks. A data block goes to the block its table entry
// names, or, when that block is bad on the socket, to the next reserve entry of its group;
// each such replacement is recorded for the region's mapping table. The map block takes the
// last good entry of group 0 from the table's end.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "schemes/ftl/mtk_map.h"

namespace mtk {

inline constexpr u32 kRegionHeaderBytes = 48;

// The words of a region header that the layout uses (little-endian words 0 .. 3, 5 .. 7).
struct RegionHeader {
    u32 header_blocks = 0;      // image blocks of the region before its map block
    u32 group_num = 0;          // reserve groups
    u32 physical_blocks = 0;    // entries of the region's block table
    u32 data_blocks = 0;
    u32 reserve_start = 0;      // first table index searched for reserve blocks
    u32 reserve_start_log = 0;  // diagnostics only
    u32 mapping_table_size = 0; // bytes of the region's mapping table
};

RegionHeader ParseRegionHeader(std::span<const u8, kRegionHeaderBytes> bytes);

// Logical blocks the region occupies (header blocks, map block, data blocks), or nothing
// when that count is 0 or does not fit 32 bits.
std::optional<u32> RegionBlocks(const RegionHeader& h);

// A region as read from the image: its header, its table (entry = block << 8 | group) and
// the logical number of its map block.
struct Fmd5Region {
    RegionHeader header;
    std::vector<u32> table;
    u32 map_block = 0;
    bool first_disk = false;
};

// Whether a region can be walked: at least one group, every group byte below the group
// count, a block count that advances, and a table entry for every data block.
bool RegionSound(const Fmd5Region& region);

// One replacement of a data block by a reserve block.
struct RemapRecord {
    u8 region = 0;          // counted over all the socket's FS disks from 0
    u16 data_blk_idx = 0;   // the replaced data block within its region
    u8 group = 0;
    u16 group_next = 0;     // remap_data_idx + 1
    u16 remap_data_idx = 0; // table index of the reserve entry / GroupNum
};

struct Fmd5RegionPlacement {
    std::optional<u32> first_data_block; // the device block of data block 0
    bool out_of_blocks = false;          // no reserve or map block left, or no room for a record
};

// Maps a region's data blocks and map block on one socket; replacements are appended to
// `records`, which holds at most `room` of them. The map block stays unmapped when the scan
// from the table's end reaches group 0's reserve position.
Fmd5RegionPlacement PlaceFmd5Region(BadList bad, const Fmd5Region& region, u8 region_no, std::span<u32> map,
                                    std::vector<RemapRecord>& records, u32 room);

} // namespace mtk
