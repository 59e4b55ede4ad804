// TI X-Loader and FlashFX 3.0: two boot images, each at its own start block with spare blocks
// behind it for bad-block padding, then a FlashFX Pro 3.0 block-map area from the FS start
// block on (schemes/ftl/flashfx3_area.h) with the top m_blk_bad_max blocks as its reserve area.
// Inside each boot image bad blocks are skipped; the paddings are not programmed; bad blocks of
// the FlashFX area are replaced from the reserve area. The map pages carry no ECC.
#pragma once

#include <array>
#include <string>

#include "core/HostBuffer.h"
#include "schemes/ftl/flashfx3_area.h"

class BBMgr_TI_XL_FFX3 : public FlashFx3Area {
public:
    BBMgr_TI_XL_FFX3(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                     u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                     u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                     u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // Reads the image layout, posts it, allocates the boot-image maps, takes the paddings out of
    // the program list and sets up the FlashFX area.
    void Initialize() override;
    // Blocks below the FS start through the boot-image maps; the area's blocks as the area says.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    // The base evaluation, the padding checks of every socket, then the maps and map pages.
    bool BadBlocksReadNotify() override;
    ~BBMgr_TI_XL_FFX3() override;

    // The boot-image maps of every socket: the blocks before image 1 and each image laid on the
    // good blocks from its start block up; the paddings map to 0.
    void MapBlocks();

protected:
    flashfx::BmpValues HeaderValues() override;
    u32 MapListEntries() override;
    flashfx::ReplacedEntryForm EntryForm() override;

private:
    // The device block the boot-image layout gives logical block `logical` of socket s, or
    // m_dev_blocks when the good blocks run out.
    u32 BootBlockOf(int s, u32 logical) const;
    bool IsBad(int s, u32 block) const;
    // The event-log line naming the start or code-size setting that breaks the order image 1,
    // image 2, file system (an image running into the next); empty when they keep it.
    std::string OrderFault() const;

    std::array<HostBuffer<u32>, 4> m_BlockMap_p; // per socket: device block of each block below the FS start
    u32 m_Img1PadBlks = 0;
    u32 m_Img2PadBlks = 0;
    u32 m_Img1StartBlk = 0;
    u32 m_Img2StartBlk = 0;
    u32 m_FSStartBlk = 0;
    u32 m_Img1Blks = 0;
    u32 m_Img2Blks = 0;
};
