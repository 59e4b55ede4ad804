/*
 * Programs an image block for block without remapping. ReportBackBadBlock stores the scan in
 * m_scan and BadBlocksReadNotify passes it on, so the scan has to be reported first; before that
 * m_scan is empty.
 */
#include "bbm/BBMgr_None.h"

#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_None";
constexpr u16 kLineInvalidMarkerOffset = 61;
constexpr u32 kMarkerOffsetMainWords = 2048;
constexpr u32 kMarkerOffset = 48;
} // namespace

BB_SCHEME_UNIT(BBMgr_None, "None", kFile, 0)

BBMgr_None::BBMgr_None(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                       u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                       u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                       u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_words, prog_api_p,
                  dev_width_bits, die_avail_start, die_user_start, die_avail_end, die_user_end, whole_avail_size,
                  bb_mark_offset)
{
    MarkerOffsetSettingApply(kMarkerOffsetMainWords, kMarkerOffset, kLineInvalidMarkerOffset, kFile);
}

void BBMgr_None::BlockNumTranslate(u32 logical, u32 physical[4]) { std::fill_n(physical, 4, logical); }

// The smaller count wins: 1000 image blocks on a 1024-block device give 1000, and 1100 give 1024.
u32 BBMgr_None::NumBlocksProgGet() { return std::min(m_dev_blocks, m_img_blocks); }

// Not capped by the device, so it can exceed NumBlocksProgGet: 1100 image blocks on 1024 device
// blocks stay 1100 here.
u32 BBMgr_None::NumBlocksReadGet() { return m_img_blocks; }

int BBMgr_None::ReportBackBadBlock(u8* info)
{
    // A null pointer keeps the previous scan; otherwise info must hold at least m_dev_blocks
    // bytes.
    if (info)
        m_scan.assign(info, info + m_dev_blocks);
    return 0;
}

// The image goes onto the device as it is: a socket fails only where a bad block would receive
// image data, whether its list holds the block or not.
bool BBMgr_None::BadBlocksReadNotify()
{
    return FailDataOnOwnBadBlocks(0, NumBlocksProgGet(), 0, m_scan);
}

BBMgr_None::~BBMgr_None() { dbgputs("BBMgr_None: dtor\n"); }
