// The composite FlashFX Pro schemes: a FlashFX Pro 4.1 scheme (id 210) serving a run of the
// device's blocks beside a scheme that serves the blocks in front of it (the Monahans boot-ROM
// scheme or the v2.1 partition scheme). Both inner schemes are looked up in the registry and
// built with records derived from the composite's own; every operation is routed by logical
// block to one of them or to both, and page 0 of each FlashFX map block gets a fixed 8-byte
// stamp in its spare area. The composite keeps no map of its own.
//
// Logical block b splits as:
//   b < m_frontEnd                 the front scheme, as b
//   m_frontEnd <= b < m_upper      the FlashFX scheme, as b - m_shift - m_fxStart below the map
//                                  blocks and b - m_fxStart from them on; its device blocks plus
//                                  m_fxStart
//   b >= m_upper                   out of range
#pragma once

#include <array>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/DeviceFit.h"

namespace flashfx {

// What distinguishes one composite from the other.
struct CompositeVariant {
    const char* file;             // "..\" and the unit's name
    u32 front_id;                 // the front scheme's unique id
    const char* front_missing;    // the error text when the front scheme was not built
    bool front_gets_every_report = false; // every bad block reaches the front scheme (else those below the FlashFX area)
};

// Spare bytes 0 to 7 of page 0 of every FlashFX map block.
inline constexpr std::array<u8, 8> kMapPageStamp = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};

// The unique id of the FlashFX Pro 4.1 scheme.
inline constexpr u32 kFlashfx41Id = 210;

class CompositeCore : public BadBlockMgr {
public:
    CompositeCore(const CompositeVariant& variant, u32 dev_blocks, u32 img_blocks, u32 pages_per_blk,
                  u32 blk_bad_max, u32 page_size, u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits,
                  u32 die_avail_start, u32 die_user_start, u32 die_avail_end, u32 die_user_end,
                  u32 whole_avail_size, u32 bb_mark_offset);

    // Builds the registered scheme `id` from `params` in the aligned buffer pool; a missing id or
    // a failed construction is error 553 in `file`'s name.
    static BadBlockMgr* ConstructById(BB_SCHEME_PARAMS* params, int id, const char* file);

    // The composite's own page (2048-byte main areas, refused at `page_line`).
    static bbm::DeviceFit PageNeeds(u16 page_line, const bbm::DeviceShape& device);
    // PageNeeds, then what the front scheme and the FlashFX scheme need of the device, in the
    // order they are set up.
    static bbm::DeviceFit CompositeNeeds(const CompositeVariant& variant, u16 page_line,
                                         const bbm::DeviceShape& device);

    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // The FlashFX map pages are built per socket in the inner scheme's own buffers: the
    // Stratoflux engine streams only the image's pages.
    bool StreamedImageSupported() override { return false; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void PageDataGetRead(u32 block, u32 page, u8*& dest, ImagePageInfo& info) override;
    int ReportBadBlock(u16 socket_mask, u32 block) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    // Page 0 of the two FlashFX map blocks holds the map page; blocks in front of the FlashFX area
    // as the front scheme says.
    bool ImagePageReplaced(u32 block, u32 page) override;
    // The same told by socket: the map page whole in every socket, the front scheme's answer in
    // front of the FlashFX area.
    bbm::PageReplacement ImagePageReplacement(u32 block, u32 page) override;
    // In front of the FlashFX area, the front scheme's own pages; in the area, the FlashFX
    // scheme's map pages with the stamp over their spare bytes 0 to 7.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    ~CompositeCore() override;

    BadBlockMgr* FrontScheme() const { return m_front_p; }
    BadBlockMgr* FlashfxScheme() const { return m_FX41BBM_p; }

protected:
    // Sets the split (see above), builds the inner schemes once, initializes both, keeps the
    // program-list state of the blocks the FlashFX scheme selects in its own numbering, and
    // selects the composite's two map blocks. fx_cut: the blocks the FlashFX scheme does not get.
    void InnerSchemesSetUp(u32 fx_start, u32 shift, u32 upper, u32 fx_cut);

    BadBlockMgr* m_front_p = nullptr;   // the front scheme (ids 108, 115)
    BadBlockMgr* m_FX41BBM_p = nullptr; // the FlashFX Pro 4.1 scheme

private:
    const CompositeVariant& m_variant;
    u32 m_fxStart = 0;  // first device block of the FlashFX area
    u32 m_shift = 0;    // image blocks the FlashFX area's user blocks are shifted down by
    u32 m_frontEnd = 0; // first logical block not served by the front scheme
    u32 m_upper = 0;    // first logical block served by neither

    u32 MapBlock() { return m_FX41BBM_p->NumBlocksProgGet() + m_fxStart - 2; }
    BB_SCHEME_PARAMS InnerRecord(u32 cut) const;
};

} // namespace flashfx
