// Skip with QNR: the image laid on with the skip from block 0, except its last four blocks (the
// QNR header blocks), which go onto the four highest good blocks of each socket. Page 0 of each
// header block is handed out per socket, its block fields patched for that socket's bad blocks
// and its chunk codes recomputed. Reading leaves the four header blocks out.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm/socket_pages.h"
#include "schemes/skip/bbmark_descriptor.h"

class BBMgr_Skip_QNR : public BadBlockMgr {
public:
    BBMgr_Skip_QNR(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                   u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                   u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                   u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    static constexpr u32 kHeaderBlocks = 4;
    static constexpr u32 kMarkEntries = 56;

    // The mark descriptor and the four header page buffers.
    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    // min(image blocks, device blocks - maximum bad blocks).
    u32 NumBlocksProgGet() override;
    // Four blocks fewer: the header blocks are not read.
    u32 NumBlocksReadGet() override;
    // Page 0 of a header block: each socket's patched copy; any other page the image's.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void PageDataGetRead(u32 block, u32 page, u8*& dest, ImagePageInfo& info) override;
    // Page 0 of the four header blocks: each socket gets its patched copy, not the image's page.
    bool ImagePageReplaced(u32 block, u32 page) override;
    bbm::PageReplacement ImagePageReplacement(u32 block, u32 page) override;
    // Page 0 of a block a header block may take (the top four good blocks, as many bad blocks
    // as allowed below the top): each header page as a socket's patch writes it, its patched
    // fields (an earlier job's block numbers and count) taken from the device page.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~BBMgr_Skip_QNR() override;
    // Below the header blocks the skip from block `first`; the header blocks counted from the
    // top of the device.
    virtual void BlockNumTranslate(u32 logical, u32 physical[4], u32 first);

private:
    bbm::SocketPages m_qnr_page_p;
    skip::MarkDescriptor m_special_bb_mark_p;
};
