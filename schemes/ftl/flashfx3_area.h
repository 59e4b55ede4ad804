// What the FlashFX Pro 3.0 schemes that lay one block-map area over the device share: the
// reserve area at the top of the device, two map blocks found from its top down the socket's
// bad-block list, replacements taken below them, the block-map page of every socket
// (schemes/ftl/flashfx_bmp.h) and the translation of the area's blocks. The map blocks' counts,
// page sizes and page data are FlashFxMapBlocks' (schemes/ftl/flashfx_map_blocks.h).
//
// A scheme derives from it, supplies its header values, list size and entry form, and runs
// AreaSetUp at the end of its Initialize. The layer writes no line of its own.
#pragma once

#include <span>
#include <vector>

#include "schemes/ftl/flashfx3_map.h"
#include "schemes/ftl/flashfx_bmp.h"
#include "schemes/ftl/flashfx_map_blocks.h"

class FlashFx3Area : public FlashFxMapBlocks {
public:
    FlashFx3Area(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                 u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                 u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size, u32 bb_mark_offset,
                 const char* file);

    // The area's part: the map blocks to each socket's map copies, any other block to its place
    // above the reserve area's exclusion or to its replacement.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;

    // Builds both map-page copies of every socket and assigns the replacements; true when the
    // host asked to stop after a socket failure.
    bool BMPBufferGenerate() override;

    // Page 0 of a reserve block, where the map page's entries (taken from the device page) name
    // it as one of the two map blocks: that copy of the map page, sealed as the scheme seals it.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;

protected:
    // Buffers, reserve area, the area checks, the first map block and its selection.
    void AreaSetUp();

    // The header values, parity included.
    virtual flashfx::BmpValues HeaderValues() = 0;
    // Entries of the working list of one socket.
    virtual u32 MapListEntries() = 0;
    virtual flashfx::ReplacedEntryForm EntryForm() = 0;
    // Completes a built copy (its spare area, for instance); nothing by default.
    virtual void SealPage(std::span<u8> page);

    u32 m_RBAStartBlk = 0;
    u32 m_RBABlocks = 0;
    u32 m_UBAStartBlk = 0;
    u32 m_PageBytes = 0;
    u32 m_LastBlk;
};
