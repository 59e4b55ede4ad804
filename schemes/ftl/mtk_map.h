// The block placement of the MTK flash-translation-layer images: pure functions over one
// socket's bad-block list (ascending) that fill its logical-to-physical map. The code area is
// skipped around bad blocks, some partitions from a fixed physical base; the file-system area
// is made of regions of 256 device blocks, each led by a pattern block and holding at most 244
// data blocks less its bad blocks, and a placement table of the image says which region each
// file-system block goes to.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "bbm/BadBlkTable.h"
#include "platform/types.h"

namespace mtk {

inline constexpr u32 kUnmapped = 0xFFFFFFFF;
inline constexpr u32 kRegionBlocks = 256;
inline constexpr u32 kRegionCapacity = 244;

using BadList = std::span<const bbm::BadBlkTable>;

// The map entry of a logical block, or kUnmapped for an index past the map.
inline u32 MapAt(std::span<const u32> map, u64 logical)
{
    return logical < map.size() ? map[static_cast<std::size_t>(logical)] : kUnmapped;
}

// Listed bad blocks b with lo <= b <= hi.
u32 BadBlocksIn(BadList bad, u32 lo, u32 hi);

// Two logical blocks that one device block would receive.
struct SharedBlock {
    u32 first = 0;  // the lower logical block
    u32 second = 0; // the higher logical block
    u32 device = 0;
};

// Half-open runs [first, end) of logical blocks.
using LogicalRuns = std::span<const std::pair<u64, u64>>;

// The first two logical blocks of `runs` (the blocks a socket programs) that the map puts on
// one device block, by device block; unmapped entries and entries past the map take part in
// nothing.
std::optional<SharedBlock> FirstSharedBlock(std::span<const u32> map, LogicalRuns runs);

// The first logical block of `runs` that the map puts at or past device block `dev_blocks`,
// with that device block; unmapped entries and entries past the map take part in nothing.
struct PastDevice {
    u32 logical, device;
};
std::optional<PastDevice> FirstPastDevice(std::span<const u32> map, LogicalRuns runs, u32 dev_blocks);

// Logical blocks [first, end) on the good blocks from device block 0 on: block first + i on
// the (k0 + i)-th good block, k counted from 0.
void PlaceOnGood(BadList bad, u32 first, u32 end, u32 k0, std::span<u32> map);

// Logical blocks [first, end) on the good blocks from device block 0 on: block L on the L-th.
inline void PlaceSkipped(BadList bad, u32 first, u32 end, std::span<u32> map)
{
    PlaceOnGood(bad, first, end, first, map);
}

// Logical blocks [first, first + count) on the good blocks from device block `base` upward;
// bad blocks below base do not count.
void PlaceFromBase(BadList bad, u32 base, u32 first, u32 count, std::span<u32> map);

// The file-system area of one socket.
struct FsArea {
    u32 start = 0;          // first device block of region 0 (and first logical FS block)
    u32 regions = 0;        // R
    u32 logical_blocks = 0; // M: FS blocks, logical start .. start + M - 1
    // The fill of a region starts over whenever the region differs from the previous block's;
    // otherwise only when the region number rises.
    bool restart_on_any_change = false;
    // First device block of region 0 where it differs from the logical start.
    std::optional<u32> region_base;
};

// Why a placement could not be made.
enum class FsFault {
    None,
    BeyondCapacity, // a placement value at or past the socket's total capacity
    PastRegion,     // a region's data blocks would run past the region's last block
};

// Where a placement stopped: the FS block (counted from 0), its placement value and the region
// that value names (R where it lies past the regions).
struct FsStop {
    u32 logical = 0;
    u32 value = 0;
    u32 region = 0;
};

// Counts each region's bad blocks into bad_in_region (R entries), maps each region's pattern
// block (logical start + M + r) on its first good block and each FS block l, by the placement
// value `placement(l)`, on the next good block of its region after the pattern block. Stops at
// the first fault, with the map entries before it written and, given `stop`, where it stopped;
// writes nothing past the map.
FsFault PlaceFileSystem(BadList bad, const FsArea& fs, const std::function<u32(u32 l)>& placement,
                        std::span<u32> bad_in_region, std::span<u32> map, FsStop* stop = nullptr);

// "Region R (device blocks A to B) cannot hold FS block L (image block I)", where a placement
// stopped with FsFault::PastRegion.
std::string RegionCannotHoldText(const FsArea& fs, const FsStop& at);

// The refusal of a placement table (in image block table_block) that puts more FS blocks into
// one region in a row than the region holds on a device without bad blocks.
std::string RegionOverfullText(const FsArea& fs, const FsStop& at, u32 table_block);

} // namespace mtk
