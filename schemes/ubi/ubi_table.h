// The partition header of a UBI image (image block 0) and the pure steps on it: the decoding of
// its table, the table's checks, and where a partition's image blocks and blank UBI blocks land
// on a socket's good blocks.
//
// Header layout (image byte offsets): the partition count at 4 (u32 little-endian), the table
// of 15 entries of four u32 little-endian fields at 0x200, one UBIFS flag byte per entry at
// 0x2F0. On a 16-bit bus the table arrives with the two bytes of every pair exchanged.
#pragma once

#include <array>
#include <span>

#include "bbm/BadBlkTable.h"
#include "platform/types.h"

namespace ubi {

inline constexpr u32 kMaxPartitions = 15;
inline constexpr u32 kCountOffset = 4;
inline constexpr u32 kTableOffset = 0x200;
inline constexpr u32 kEntryBytes = 16;
inline constexpr u32 kTableBytes = kMaxPartitions * kEntryBytes; // 240
inline constexpr u32 kFlagsOffset = 0x2F0;
inline constexpr u8 kUbifsFlag = 1;     // IsUBIFS value of a UBIFS partition
inline constexpr u32 kNoBlock = 0xFFFFFFFF; // a map entry without a device block

// One table entry, in host order once decoded.
struct UbiPartInfo {
    u32 LStart; // first image block, counted from the block behind the header block
    u32 LSize;  // image blocks of the partition's data; 0 ends the table
    u32 PStart; // first device block
    u32 PSize;  // device blocks
};

// A partition's blank UBI blocks: logical blocks [start, end); {0, 0} for none.
struct BlankRange {
    u32 start;
    u32 end;
    bool holds(u32 block) const { return start <= block && block < end; }
};

using PartTable = std::array<UbiPartInfo, kMaxPartitions>;

// Decodes the entries of `raw` (the 240 table bytes as the image holds them, pairs already
// exchanged on a 16-bit bus) in table order up to `count` entries, stopping at the first entry
// whose LSize is 0. Answers the number of entries in use (those before the stop).
u32 DecodeTable(std::span<const u8, kTableBytes> raw, u32 count, PartTable& parts);

// Whether the first `used` entries describe a table this scheme can lay out: the partitions'
// image data back to back in table order from logical block `header_blocks` on, every PSize at
// least its LSize, and all image data inside the `img_blocks` logical blocks of the map.
bool TableValid(std::span<const UbiPartInfo> parts, u32 header_blocks, u32 img_blocks);

// Whether the two partitions' device blocks [PStart, PStart + PSize) share a block.
bool Overlap(const UbiPartInfo& a, const UbiPartInfo& b);

// Bad blocks of a socket's list that lie in [first, first + count).
u32 CountBad(std::span<const bbm::BadBlkTable> list, u32 first, u32 count);

// The device block of the n-th good block (from 0) of partition `p` counted from its PStart,
// bad blocks passed over: the place of image block n of the partition, and of blank block
// n - LSize. It may lie behind the partition when the partition is short of good blocks.
u32 GoodBlock(std::span<const bbm::BadBlkTable> list, const UbiPartInfo& p, u32 n);

// The same for a blank UBI block: kNoBlock when the block would lie behind the partition.
u32 BlankBlock(std::span<const bbm::BadBlkTable> list, const UbiPartInfo& p, u32 n);

// Exchanges the two bytes of every pair of `bytes` (a trailing odd byte stays).
void SwapPairs(std::span<u8> bytes);

} // namespace ubi
