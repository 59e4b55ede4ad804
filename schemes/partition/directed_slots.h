// Slot partitions with a direction: a forward partition holds its image data at its Start and
// lays its logical blocks upward onto the good blocks from Start; a backward partition holds
// its data at its End and lays its logical blocks downward onto the good blocks from End. Pure
// steps over the slot table (the checks, the blocks without data, one socket's map); the
// schemes that use them make the host calls around them.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "bbm/BadBlkTable.h"
#include "schemes/partition/slot_partition.h"

namespace partition {

// The direction word of a forward partition; any other value is a backward one.
inline constexpr u32 kForwardPartition = 0xFFFFFFFF;

struct DirectedSlots {
    SlotTable table;
    std::span<const u32> attr; // kForwardPartition or backward, per slot

    bool used(u32 k) const { return table.start[k] != kUnusedSlot; }
    bool forward(u32 k) const { return attr[k] == kForwardPartition; }
    // The first block behind the image data of slot k: Start + Length (forward) or End + 1.
    u64 DataEnd(u32 k) const;
    // The first block of slot k's image data: Start (forward) or End - Length + 1.
    s64 DataStart(u32 k) const;
};

// What is wrong with a layout whose partitions would lay blocks of two on one device block or
// whose blocks without data could not be counted: a used slot behind an unused one or whose
// Start is not above its predecessor's End ("Partition overlap."), or a slot whose End lies
// below its Start, whose Length exceeds it or, forward, whose data ends behind the device
// ("Partition Length is invalid value."); `error` nullptr for a sound layout. `line` names the
// partition, its value and the bound it breaks (empty for a slot behind an unused one).
struct LayoutFault {
    const char* error = nullptr;
    std::string line;
};
LayoutFault DirectedLayoutFault(const DirectedSlots& slots, u32 dev_blocks);

// The blocks of program list 1 without image data, slot by slot from the last down, each range
// from its highest block down: behind the last used slot's data to the device's end, and below
// each used slot's data down to its predecessor's data end (or block 0): the blocks of slot k's
// pass, in the order they are taken out. The layout is sound (DirectedLayoutFault).
std::vector<u32> DirectedGapBlocks(const DirectedSlots& slots, u32 dev_blocks, u32 k);

// Socket map of slot k: forward, logical Start .. End on the good blocks upward from Start;
// backward, logical End .. Start on the good blocks downward from End (kNoBlock once the walk
// runs below block 0). A walk may run past End or below Start when the slot holds bad blocks.
void MapDirectedSlot(const DirectedSlots& slots, u32 k, std::span<const bbm::BadBlkTable> list, std::span<u32> map);

} // namespace partition
