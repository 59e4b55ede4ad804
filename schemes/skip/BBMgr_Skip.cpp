/*
 * Maps logical blocks through the shared skip walk and caps the block count to leave room for the
 * allowed bad blocks.
 */
#include "schemes/skip/BBMgr_Skip.h"

#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip";
} // namespace

BB_SCHEME_UNIT(BBMgr_Skip, "Skip Bad Blocks", kFile, 1)

void BBMgr_Skip::BlockNumTranslate(u32 logical, u32 physical[4]) { BlockNumTranslate(logical, physical, 0); }

void BBMgr_Skip::BlockNumTranslate(u32 logical, u32 physical[4], u32 first)
{
    SkipTranslate(logical, physical, first);
}

// With 1024 device blocks and a bad-block maximum of 20, a 1010-block image is cut to 1004.
u32 BBMgr_Skip::NumBlocksProgGet() { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max); }

u32 BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

BBMgr_Skip::~BBMgr_Skip() { dbgputs("BBMgr_Skip: dtor\n"); }
