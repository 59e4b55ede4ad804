// The Datalight FlashFX Pro 3.0 scheme: user data at its own block numbers at the bottom of the
// device, the top (device blocks x 24) / 1024 blocks as the reserve block area (RBA). Every bad
// block below the RBA gets a good RBA block as its replacement, and each socket receives two
// copies of a block-map page (schemes/ftl/flashfx_bmp.h) in two adjacent good RBA blocks, at
// the two logical blocks that follow the user data.
//
// Base of the FlashFX Pro 4.1 schemes, which change page 0 of the map blocks in place after
// this class's PageDataGet and use DclEccGenerate to protect it.
#pragma once

#include <span>
#include <vector>

#include "core/HostBuffer.h"
#include "schemes/ftl/flashfx_bmp.h"
#include "schemes/ftl/flashfx_map_blocks.h"

class BBMgrDatalight_v3 : public FlashFxMapBlocks {
public:
    BBMgrDatalight_v3(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                      u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                      u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                      u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // Sizes the RBA (which replaces the maximum of bad blocks), allocates the pages, selects the
    // two map blocks and, on 16-bit devices, builds the mark list.
    void Initialize() override;
    // The map blocks to each socket's map copies; any other block to itself or its replacement.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    bool HasSpecialBBmark() override; // on 16-bit devices
    u16* GetSpecialBBmark() override;
    ~BBMgrDatalight_v3() override;

    // Builds every socket's map, replacements and both page copies; true when the host asked to
    // stop after a socket failure.
    bool BMPBufferGenerate() override;
    // Fills the map of socket `socket` (entry e: device block m_dev_blocks - 1 - e), records the
    // replacements in its bad-block list, and answers the upper of its two map blocks.
    // Replacements are taken downward from the device's top (fromTop) or from below the map
    // blocks. Running out of reserve blocks is error 553, but for a socket BMPBufferGenerate has
    // failed for its count: its remaining bad user blocks then get no device block.
    virtual u32 BlockMapGenerate(int socket, std::span<u32> map, bool fromTop);

    // The byte-run code of count bytes (ecc/dcl_ecc.h).
    u32 DclEccGenerate(const u8* data, unsigned count);

    // Page 0 of a reserve block, where the map page's entries (taken from the device page) name
    // it as one of the two map blocks: that copy of the map page, sealed (SealMapPage).
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;

protected:
    // Completes a built copy of the map page as the job writes it; nothing by default.
    virtual void SealMapPage(std::span<u8> page);

    u32 m_usRBAStartNo = 0;            // first RBA block
    u32 m_usRBABlkAmount = 0;          // RBA blocks
    HostBuffer<u16> m_SpecialBBMark_p; // the mark list on 16-bit devices

private:
    // The header values of this device's map page.
    flashfx::BmpValues HeaderValues();

    u32 m_RefusedSockets = 0; // bit s: socket s failed for its bad-block count
};
