// The per-socket map of the FlashFX Pro 3.0 block-map page as the schemes that lay one area
// over the device build it: the two map blocks searched from the top of the reserve area down
// the socket's bad-block list, then every bad user block replaced by the next free reserve
// block below them.
#pragma once

#include <span>

#include "bbm/BadBlockMgr.h"
#include "platform/types.h"

namespace flashfx {

// How a scheme writes the entry of a reserve block that replaces a bad user block.
struct ReplacedEntryForm {
    u32 first_block = 0;       // bad blocks below it are not replaced and get no entry
    bool relative_odd = false; // entry = bad - first_block, odd parity in bit 31; else bad | bit 31
};

// The entry that says a reserve block replaces `bad`.
u32 replaced_entry(u32 bad, const ReplacedEntryForm& form);

enum class MapWalkFault {
    none,
    reserve_too_small, // the map blocks or a replacement would lie below the reserve area
    list_too_small,    // the walk produced more entries than the list holds
};

struct MapWalk {
    u32 map_block = 0; // device block of map copy 0; copy 1 in the next one
    MapWalkFault fault = MapWalkFault::none;
};

// Fills `entries` (entry i: device block dev_blocks - 1 - i; unwritten entries free) from the
// ascending bad-block list and sets dwReplaceBlock of every replaced user block. The reserve
// area is the top rba_blocks blocks. A fault stops the walk where it arose; nothing is written
// outside `entries` or below the reserve area.
MapWalk walk_area_map(std::span<bbm::BadBlkTable> list, u32 dev_blocks, u32 rba_blocks, std::span<u32> entries,
                      const ReplacedEntryForm& form);

} // namespace flashfx
