// The boot-header skip of the i.MX31 and i.MX51 NAND flash controllers: the image laid on with
// the skip from block 0, the blocks below the four top blocks held back as the skip's reserve,
// and the four top blocks mapped onto each socket's four highest good blocks. The first pages of
// image block (device blocks - 4) carry the QNR header; at each power-up every socket gets its
// own copy of them, with the header's block fields moved onto that socket's blocks and the
// controller's codes recomputed, and each of the four top blocks receives that copy.
//
// The copies live in the host's work space: copy 0 as the image has it, copy 1 + s for socket
// index s. Each scheme of the family is this core with its variant record and a few hooks; the
// core writes no line of its own at destruction.
#pragma once

#include <span>
#include <vector>

#include "bbm/DeviceFit.h"
#include "core/HostBuffer.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace patched_boot {

// What sets one boot-header scheme apart from another.
struct QnrBootVariant {
    const char* file;
    // The only page the controller layout fits: main and spare bytes.
    u32 main_bytes, spare_bytes;
    // Header pages at the start of each top block.
    u32 header_pages;
    // Bytes between data bytes 511 and 512 of a header page (the first chunk's spare bytes).
    u32 chunk_gap;
    // Another page: a debug line (null: none), then this error and message (null: none).
    const char* page_debug;
    u32 page_code;
    const char* page_message;
    const char* needs; // the page, in words
    struct Lines {
        u16 page, no_memory, work_space, image_read, signature;
    } lines;
};

} // namespace patched_boot

class QnrBootSkip : public BBMgr_Skip {
public:
    QnrBootSkip(const patched_boot::QnrBootVariant& variant, u32 dev_blocks, u32 img_blocks, u32 pages_per_blk,
                u32 blk_bad_max, u32 page_size, u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits,
                u32 die_avail_start, u32 die_user_start, u32 die_avail_end, u32 die_user_end,
                u32 whole_avail_size, u32 bb_mark_offset);

    // The variant's page, else its page error.
    static bbm::DeviceFit VariantNeeds(const patched_boot::QnrBootVariant& variant, const bbm::DeviceShape& device);

    static constexpr u32 kHeaderBlocks = 4;
    static constexpr u32 kUnmapped = 0xFFFFFFFF;
    static constexpr u32 kEntryNotInUse = 0xFF;

    // The page check, the maps, the program list, copy 0 from the image and its header entries.
    void Initialize() override;
    // Through the maps built at power-up.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    using BBMgr_Skip::BlockNumTranslate;
    // Every block of the device; the program list leaves the reserve out.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // A header page of a top block: each socket's copy; any other page the image's.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // The socket copies start afresh from copy 0.
    void NewDevicesNotify() override;
    // The maps, then each socket's copy patched; true at once when the evaluation stops.
    bool BadBlocksReadNotify() override;
    // A header page of a block a top block may take (the four highest good blocks, as many bad
    // blocks as allowed below the top): the page of a socket's copy, in page 0 its block fields
    // (an earlier job's block numbers and count) taken from the device page.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;

    u32 m_page_main_bytes;
    u32 m_page_spare_bytes;
    u32 m_page_bytes;
    u32 m_block_bytes;
    HostBuffer<u32> m_block_map_p[4]; // per socket: device block of each logical block
    struct QnrEntry {
        u32 type, block;
    };
    QnrEntry m_qnr_entry[16] = {}; // as the image holds them
    u8* m_work_space_p = nullptr;

protected:
    // Program list 1: the reserve below the top blocks out, everything else in.
    virtual void SelectProgramBlocks();
    // Copy 0 must start with the QNR signature: error 40 at the first byte that differs.
    virtual void CheckSignature();
    // After the block fields: the controller's codes of a socket's copy (and what else the
    // controller reads in it).
    virtual void FinishCopy(std::span<u8> copy) = 0;
    // data[s] = socket s's copy of header page `page` of a top block; false (and nothing handed)
    // for any other page.
    bool HandHeaderPage(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4]) const;
    // Work-space copy k (0: the image's, 1 + s: socket index s).
    std::span<u8> Copy(u32 k) const;
    u32 CopyBytes() const { return m_variant.header_pages * m_page_bytes; }
    // Device block of a logical block in socket s; kUnmapped where there is none.
    u32 Mapped(int s, u32 logical) const;

    const patched_boot::QnrBootVariant& m_variant;

private:
    void MapBlocks();
    void PatchCopy(int s);
    // Stores the block fields into `copy` (a copy of copy 0) by `field(logical offset)`, for the
    // count and the entries in use on the device; then FinishCopy.
    template <class F>
    void PatchFields(std::span<u8> copy, F&& field);
};
