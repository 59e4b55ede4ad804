// Pure steps of the partitioned skip frame's per-socket map and socket checks: the search for
// six good blocks in a row in the boot partition, the count of listed blocks in a range, and the
// map post-processing that lays a partition's reserve and the device's tail block for block.
// The lists are a socket's bad blocks in ascending order; nothing here talks to the host.
#pragma once

#include <span>

#include "bbm/BadBlkTable.h"
#include "platform/types.h"
#include "schemes/partition/slot_partition.h"

namespace vjframe {

// Listed blocks b with lo <= b <= hi.
u32 CountListed(std::span<const bbm::BadBlkTable> list, u32 lo, u32 hi);

// Whether [start, end] holds six good blocks in a row at a place the boot loader looks: below
// its first listed bad block, between two successive ones or above the last one. A range without
// listed blocks passes. The runs are judged while walking the list, however many blocks it names.
bool HasSixGoodInARow(std::span<const bbm::BadBlkTable> list, u32 start, u32 end);

// Behind the image data of each used slot (Start + Length up to End) the map follows the slot's
// last image block one by one and gets 0 (no device block) past End and where the block it
// follows onto is listed bad; from the block above the highest used slot's End up to
// dev_blocks - 5 each block maps to itself, a listed one to 0. A slot without image data keeps
// its walk.
void MapReservesAndTail(std::span<u32> map, const partition::SlotTable& slots, std::span<const bbm::BadBlkTable> list);

// Blocks dev_blocks - 3 and dev_blocks - 4 map to themselves, or to 0 where they are listed or
// hold one of the two table blocks (the entries of dev_blocks - 1 and - 2).
void MapBelowTables(std::span<u32> map, std::span<const bbm::BadBlkTable> list);

} // namespace vjframe
