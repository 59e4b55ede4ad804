// What the FlashFX Pro 3.0 schemes that lay one block-map area over the device share: the
// reserve area at the top of the device, two map blocks found from its top down the socket's
// bad-block list, replacements taken below them, the block-map page of every socket
// (schemes/ftl/flashfx_bmp.h), the translation of the area's blocks and its page data.
//
// A scheme derives from it, supplies its header values, list size and entry form, and runs
// AreaSetUp at the end of its Initialize. The layer writes no line of its own.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "schemes/ftl/flashfx3_map.h"
#include "schemes/ftl/flashfx_bmp.h"

namespace flashfx {

// Each socket's two map-page copies.
using MapPages = std::array<std::array<std::vector<u8>, 2>, 4>;

// What the map blocks hand out for page `page` of map copy `copy`: page 0 each socket's copy,
// any other page the blank page for all four. False, and nothing handed out, for a copy other
// than 0 or 1.
bool MapBlockPageData(MapPages& pages, std::vector<u8>& blank, u32 copy, u32 page, BadBlockMgr::DATA_MODE_E& mode,
                      u8* data[4]);

} // namespace flashfx

class FlashFx3Area : public BadBlockMgr {
public:
    FlashFx3Area(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                 u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                 u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size, u32 bb_mark_offset,
                 const char* file);

    // The area's part: the map blocks to each socket's map copies, any other block to its place
    // above the reserve area's exclusion or to its replacement.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override; // the image blocks and the two map blocks
    u32 NumBlocksReadGet() override; // the image blocks
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
    // Image blocks: the image page. Map blocks: each socket's copy in page 0, 0xFF elsewhere.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // The base evaluation, then the map pages of every socket.
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override;

    // Builds both map-page copies of every socket and assigns the replacements; true when the
    // host asked to stop after a socket failure.
    virtual bool BMPBufferGenerate();

    // The parity insertion of the header (flashfx::insert_parity_bit); a position outside the
    // value's width is error 553.
    void InsertParityBit(u32& value, int mode, int bit);
    void InsertParityBit(u16& value, int mode, int bit);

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

    // Fails socket s with `text`; true when the host asked to stop.
    bool FailSocket(int s, const std::string& text);

    u32 m_RBAStartBlk = 0;
    u32 m_RBABlocks = 0;
    u32 m_UBAStartBlk = 0;
    u32 m_BMPLogBlk = 0;
    u32 m_PageBytes = 0;
    std::array<std::array<std::vector<u8>, 2>, 4> m_BMPBuf_p; // per socket and copy
    std::vector<u8> m_BlankPage_p;                             // a page of 0xFF
    u32 m_LastBlk;
    u32 m_BMPPhyBlk[4] = {}; // per socket: device block of map copy 0

private:
    const char* m_file;
};
