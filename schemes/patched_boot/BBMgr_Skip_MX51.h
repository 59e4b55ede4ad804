// Skip_MX51: the boot-header skip for an i.MX51 NAND flash controller (4096 + 224-byte pages in
// eight chunks of 538 bytes: 524 data bytes and a 14-byte BCH code). Four header pages go,
// patched per socket, into each of the four top blocks, with the controller's boot fields set and
// the BCH codes of the first two chunks anew. Page 0 of the block that the header's entries name
// last carries the BADT page: per socket, its bad-block count and list.
#pragma once

#include "bbm/socket_pages.h"
#include "schemes/patched_boot/qnr_boot_skip.h"
#include "schemes/skip/bbmark_descriptor.h"

class BBMgr_Skip_MX51 : public QnrBootSkip {
public:
    // "Bad Block Marker Offset" 0, 2 or 3 puts the mark at offset 0, 96 or 183 (4096-word pages
    // only).
    BBMgr_Skip_MX51(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                    u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                    u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                    u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device);

    static constexpr u32 kMarkEntries = 200;
    static constexpr u32 kBadtListMax = 129; // entries that fit before the chunk's code

    // The core's set-up, then the BADT block, the mark descriptor and the BADT page buffers.
    void Initialize() override;
    // Besides the header pages: the BADT page of each socket.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~BBMgr_Skip_MX51() override;

    // The four bytes of value, least significant first, against the work space at offset.
    void CompareWordOutOfWorkspace(u32 value, u32 offset);

    skip::MarkDescriptor m_special_bb_mark_p;
    u32 m_badt_block = 0xFFFFFFFF; // none until the header's entries name one
    bbm::SocketPages m_page_buf_p;

protected:
    // Only the reserve is taken out, and the blocks above the first top block put in.
    void SelectProgramBlocks() override;
    void CheckSignature() override;
    void FinishCopy(std::span<u8> copy) override;

private:
    void BuildMarkDescriptor();
    void BuildBadtPages(DATA_MODE_E& mode, u8* data[4]);
};
