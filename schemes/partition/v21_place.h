// The placement rules of the v2.1 partitions, as pure functions over a socket's bad-block list
// (ascending, as the power-up reports it) and a map of logical (image) block -> device block.
// The image carries its data k blocks behind the device: image block b + k holds the data meant
// for device block b. Block numbers are compared as the controller compared them: a Start or
// End with bit 31 set counts as negative where the rule says signed.
#pragma once

#include <span>

#include "bbm/BadBlkTable.h"
#include "platform/types.h"

namespace partition::v21 {

// A 32-bit word read as the controller's signed int.
constexpr s32 as_signed(u32 v) { return static_cast<s32>(v); }

// Whether block b keeps its place in program list 1: b >= k and b lies in
// [Start + k, Start + k + Length - 1] of at least one partition in use (signed 32-bit bounds).
// A partition whose Start is 0xFFFFFFFF is not in use and keeps nothing, also where its Length
// was masked (306 clears bit 31, which would make its range cover every block).
bool KeepsBlock(std::span<const u32> start, std::span<const u32> length, u32 k, u32 b);

// The listed blocks in [lo, hi], compared unsigned.
u32 CountListed(std::span<const bbm::BadBlkTable> list, u32 lo, u32 hi);

// The pass of one partition: image blocks Start .. End (signed) take device blocks from
// Start - k upward; listed blocks from Start on are passed over in list order (entries below
// Start are never consulted). Map entries outside the pass are left alone.
void PlacePartition(std::span<u32> map, std::span<const bbm::BadBlkTable> list, u32 start, u32 end, u32 k);

// The same pass, but every listed device block is passed over, one below Start too. (Gating
// the search by a list cursor that both the entries below Start and the blocks passed over
// advance would count a listed block below Start twice and leave the partition's last bad
// block under data.)
void PlacePartitionSearching(std::span<u32> map, std::span<const bbm::BadBlkTable> list, u32 start, u32 end, u32 k);

// Image blocks Start .. End - 1 (signed; End itself is left alone) on device blocks b - k one to
// one; a block whose device block is listed gets 0xFFFFFFFF.
void PlaceOneToOne(std::span<u32> map, std::span<const bbm::BadBlkTable> list, u32 start, u32 end, u32 k);

} // namespace partition::v21
