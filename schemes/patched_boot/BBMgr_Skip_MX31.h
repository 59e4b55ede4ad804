// Skip_MX31: the boot-header skip for an i.MX31 NAND flash controller (2048 + 64-byte pages in
// four chunks of 512 data and 16 spare bytes). Eight header pages go, patched per socket, into
// each of the four top blocks; every chunk of the first three of them gets its 24-bit code anew,
// and the 10-bit code of its first three spare bytes.
#pragma once

#include "schemes/patched_boot/qnr_boot_skip.h"

class BBMgr_Skip_MX31 : public QnrBootSkip {
public:
    // "Bad Block Marker Offset" 1 puts the mark at offset 48 (2048-word pages only).
    BBMgr_Skip_MX31(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                    u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                    u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                    u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device);
    ~BBMgr_Skip_MX31() override;

protected:
    void FinishCopy(std::span<u8> copy) override;
};
