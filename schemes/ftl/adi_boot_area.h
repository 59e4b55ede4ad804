// The boot area of the ADI layouts (schemes 172 and 163): device blocks 0 to 7, whose first
// "BootCode SizeBlock" blocks carry the boot code laid onto the good blocks of the area by the
// skip walk; the blocks after the code pad for bad blocks and leave the program list. The two
// schemes differ in which bad blocks count: a bad block 0 moves no boot block in scheme 172 but
// needs padding there, and the other way round in scheme 163.
#pragma once

#include <span>

#include "FlashProgAPI.h"
#include "bbm/BadBlkTable.h"
#include "platform/types.h"

namespace adi {

inline constexpr u32 kBootBlocks = 8;
inline constexpr const char* kBootCodeKey = "BootCode SizeBlock";

struct BootAreaRule {
    u32 walk_from;    // listed blocks below it move no boot block
    u32 padding_from; // listed blocks from it to 7 need padding
    // Posted with the padding available (8 - code blocks) and the socket's host number.
    const char* padding_text;
};

inline constexpr BootAreaRule kXsrBootArea{
    .walk_from = 1,
    .padding_from = 0,
    .padding_text = "There are too many bad blocks in BootLoader Area on the device need:%d blocks of padding on DUT%d \n",
};
inline constexpr BootAreaRule kZoffsBootArea{
    .walk_from = 0,
    .padding_from = 1,
    .padding_text = "There are too many bad blocks in boot partition on the device need:%d blocks of padding on DUT%d \n",
};

// The device block of boot block `logical` (below kBootBlocks): the skip walk from the rule's
// first counted block.
u32 BootBlock(std::span<const bbm::BadBlkTable> list, u32 logical, const BootAreaRule& rule);

// Whether the listed blocks that need padding are more than the area's blocks after the code
// (code_blocks at most kBootBlocks).
bool BootAreaShort(std::span<const bbm::BadBlkTable> list, u32 code_blocks, const BootAreaRule& rule);

// Posts the rule's text for socket index s and fails the socket (operation 6, data 1); true
// when the host answers that the evaluation must stop.
bool ReportBootAreaShort(FlashProgAPI& host, int s, u32 code_blocks, const BootAreaRule& rule);

// Takes the padding blocks, code_blocks to 7, out of the program list (no commit).
void DeselectPadding(FlashProgAPI& host, u32 code_blocks);

} // namespace adi
