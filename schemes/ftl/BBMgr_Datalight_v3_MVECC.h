// FlashFX Pro 3.0 with Marvell ECC: one FlashFX Pro 3.0 block-map area over the whole device
// (schemes/ftl/flashfx3_area.h), the top (device blocks x 24) / 1024 blocks as its reserve
// area, and in the spare area of each map page the 6-byte Monahans code of every 512-byte
// sector of its main area, from spare byte 40 on.
#pragma once

#include "core/HostBuffer.h"
#include "schemes/ftl/flashfx3_area.h"

class BBMgrDatalight_v3MVECC : public FlashFx3Area {
public:
    BBMgrDatalight_v3MVECC(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                           u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                           u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                           u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // Sizes the reserve area, sets up the area, builds the mark list on 16-bit devices and posts
    // the user data size.
    void Initialize() override;
    bool HasSpecialBBmark() override; // on 16-bit devices
    u16* GetSpecialBBmark() override;
    ~BBMgrDatalight_v3MVECC() override;

    // The 6-byte code of the 512 bytes at data (ecc/monahans_ecc.h).
    void ECC_Monahans_6BYTE(const u8* data, u8* ecc, u8 width);

protected:
    flashfx::BmpValues HeaderValues() override;
    u32 MapListEntries() override;
    flashfx::ReplacedEntryForm EntryForm() override;
    // Writes the sector codes into the spare area.
    void SealPage(std::span<u8> page) override;

private:
    HostBuffer<u16> m_SpecialBBMark_p; // the mark list on 16-bit devices
};
