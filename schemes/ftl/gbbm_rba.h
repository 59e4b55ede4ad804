// The reserved block area (RBA) of the Samsung GBBM layouts: which RBA blocks a socket's special
// blocks (control blocks, and the GBBM 2.2 empty blocks) occupy, and which good RBA block
// replaces each listed bad block. Pure: no host calls; the schemes report what it answers.
//
// Special blocks are taken first from the top of the device downward, then from the RBA start
// upward, each passing over listed (bad) blocks. Replacements then come downward from below the
// top specials for locked-area blocks and blocks below the UBA, upward from above the bottom
// specials for unlocked-area blocks; an RBA block is its own replacement.
#pragma once

#include <span>

#include "bbm/BadBlkTable.h"
#include "platform/types.h"

namespace gbbm {

// Where the replacement of a listed bad block comes from.
// None: the block keeps whatever dwReplaceBlock it has (an area that skips instead).
enum class Replace { Down, Up, Own, None };

struct RbaAreas {
    u32 dev_blocks;     // the RBA ends with the device
    u32 rba_start;      // first RBA block
    u32 unlocked_start; // first block of the unlocked area
};

// The standard area rule: below the unlocked area (locked area and below the UBA) from the top,
// the unlocked area from the bottom, RBA blocks their own.
Replace StandardAreaRule(u32 bad_block, const RbaAreas& areas);

// How one scheme lays out its RBA: `up` special blocks from the RBA start, `down` from the last
// device block, and the rule that sends each bad block's replacement one way or the other.
struct RbaPlan {
    u32 up;
    u32 down;
    Replace (*rule)(u32 bad_block, const RbaAreas& areas) = StandardAreaRule;

    u32 specials() const { return up + down; }
};

// Assigns the special blocks and the replacement of every entry of `list` (its dwReplaceBlock).
// special[k] receives special block k: the `up` lower ones in ascending order, then the `down`
// upper ones from the top downward; `special` holds at least plan.specials() words. Answers
// false when the replacements from below and from above met (the RBA overflowed).
bool AssignRba(std::span<bbm::BadBlkTable> list, const RbaAreas& areas, const RbaPlan& plan, std::span<u32> special);

} // namespace gbbm
