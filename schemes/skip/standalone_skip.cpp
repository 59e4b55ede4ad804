/*
 * Sends both translation forms through Walk to SkipTranslate, with block 0 as the start where the
 * caller names none, and derives the read count from the program count.
 */
#include "schemes/skip/standalone_skip.h"

#include <algorithm>

namespace skip {

void StandaloneSkip::BlockNumTranslate(u32 logical, u32 physical[4]) { Walk(logical, physical, 0); }

// With 1024 device blocks and a maximum of 20 bad, an image of 1010 blocks is cut to 1004.
u32 StandaloneSkip::NumBlocksProgGet() { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max); }

u32 StandaloneSkip::NumBlocksReadGet() { return NumBlocksProgGet(); }

void StandaloneSkip::Walk(u32 logical, u32 physical[4], u32 first)
{
    SkipTranslate(logical, physical, first);
}

void SkipFromFirst::BlockNumTranslate(u32 logical, u32 physical[4]) { BlockNumTranslate(logical, physical, 0); }

void SkipFromFirst::BlockNumTranslate(u32 logical, u32 physical[4], u32 first) { Walk(logical, physical, first); }

} // namespace skip
