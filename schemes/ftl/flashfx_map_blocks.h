// What the FlashFX Pro 3.0 schemes share about their two map blocks, the logical blocks that
// follow the image blocks: the block counts and page sizes, the map blocks' selection and
// translation, their page data (each socket's map-page copy in page 0, 0xFF elsewhere), the
// map pages built after the bad-block evaluation, a socket's failure and the parity insertion
// of the map page header.
//
// A scheme derives from it, fills the pages in its BMPBufferGenerate and sets m_BMPLogBlk and
// m_BMPPhyBlk. The layer's one line of its own names "BB: max allowed" where the image is too
// short for the reserve it sizes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"

class FlashFxMapBlocks : public BadBlockMgr {
public:
    FlashFxMapBlocks(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                     u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                     u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                     u32 bb_mark_offset, const char* file);

    u32 NumBlocksProgGet() override; // the image blocks and the two map blocks
    u32 NumBlocksReadGet() override; // the image blocks
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
    // The map pages are built per socket in the scheme's own buffers: the Stratoflux engine
    // streams only the image's pages.
    bool StreamedImageSupported() override { return false; }
    // Image blocks: the image page. Map blocks: each socket's copy in page 0, 0xFF elsewhere.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // The base evaluation, then the map pages of every socket.
    bool BadBlocksReadNotify() override;
    // Every page of the two map blocks: page 0 holds the map page, the others stay blank.
    bool ImagePageReplaced(u32 block, u32 page) override;
    void NewImageDataNotify() override;

    // Builds both map-page copies of every socket and assigns the replacements; true when the
    // host asked to stop after a socket failure.
    virtual bool BMPBufferGenerate() = 0;

    // The parity insertion of the header (flashfx::insert_parity_bit); a position outside the
    // value's width is error 553.
    void InsertParityBit(u32& value, int mode, int bit);
    void InsertParityBit(u16& value, int mode, int bit);

protected:
    // Puts both map blocks into the host's program list.
    void SelectMapBlocks();
    // The image's blocks must hold `below` blocks (the reserve "BB: max allowed" sizes, and the
    // user area before it) and the two map blocks: else the event log names the setting, and
    // error 553 "Image blks too few for the RBA area" at `line` follows.
    void RequireImageRoom(u64 below, u16 line);
    // For a map block, each socket's block of that copy, and true; false for any other block.
    bool MapBlockTranslate(u32 logical, u32 physical[4]) const;
    // Fails socket s with `text`; true when the host asked to stop.
    bool FailSocket(int s, const std::string& text);

    u32 m_BMPLogBlk = 0; // logical block of map copy 0; copy 1 in the next one
    std::array<std::array<std::vector<u8>, 2>, 4> m_BMPBuf_p; // per socket and copy: the map page
    std::vector<u8> m_BlankPage_p;                             // a page of 0xFF
    u32 m_BMPPhyBlk[4] = {}; // per socket: the device block of map copy 0
    const char* const m_file;
};
