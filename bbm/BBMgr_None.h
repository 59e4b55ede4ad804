// The identity scheme: image block n goes to device block n in every socket, whatever the
// devices' bad blocks. The bad blocks are recorded and posted; a socket is rejected only where a
// bad block would receive image data.
#pragma once

#include <vector>

#include "bbm/BadBlockMgr.h"

class BBMgr_None : public BadBlockMgr {
public:
    // Reads "Bad Block Marker Offset": 1 moves the mark to byte 48 of the spare area on a
    // device with 2048 main-area words per page.
    BBMgr_None(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_words,
               FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start, u32 die_user_start,
               u32 die_avail_end, u32 die_user_end, u32 whole_avail_size, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // Keeps the scan's byte per block: every bad block it marks is looked at, also those the
    // list leaves out past "BB: max allowed".
    int ReportBackBadBlock(u8* info) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_None() override;

private:
    std::vector<u8> m_scan; // the last power-up scan's byte per device block
};
