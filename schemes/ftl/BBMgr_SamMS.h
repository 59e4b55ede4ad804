// Samsung Windows CE style: the image laid onto every device one page down, and in each
// socket's highest good block its bad-block table (the BBFI): page 0 of that block carries the
// image's first page, the next pages one 16-bit slot per device block, 0xFFFF for a block that
// is not replaced or the block that replaces it. Replacements are taken downward from the block
// below the table block; translation reads the same table.
//
// A table page is one device page of (main bytes / 2) slots, each stored low byte first,
// followed by the spare area of the image's first page with the Hamming code of the table
// page's first 512 bytes at spare bytes 8 to 10.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "core/HostBuffer.h"
#include "bbm/BadBlockMgr.h"

class BBMgr_SamMS : public BadBlockMgr {
public:
    BBMgr_SamMS(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_words,
                FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start, u32 die_user_start,
                u32 die_avail_end, u32 die_user_end, u32 whole_avail_size, u32 bb_mark_offset);
    // The scheme with its bad-block mark at spare byte 2.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // Allocates the buffers and reads the image's first page.
    void Initialize() override;
    // The table block's logical number to each socket's table block; any other block through
    // the socket's table.
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // The image goes one page down and the table page is the scheme's own: the Stratoflux
    // engine streams the image's pages at their own places only.
    bool StreamedImageSupported() override { return false; }
    // The table block: the image's first page, then each socket's table pages. Any other block:
    // the image page one further on.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // Logical page p of a block carries image page p + 1, its last page the next image block's
    // page 0; the table block carries the scheme's own pages.
    bool ImageSpareByte(u32 block, u32 page, u32 spare_byte, u64& image_offset) override;
    // The base evaluation, then every socket's table block and table.
    bool BadBlocksReadNotify() override;
    // On a block the table can lie on (the highest good block, at most m_blk_bad_max blocks
    // below the top): page 0, the image's first page as read at Initialize; a table page, its
    // slots up to the last block's (the table changes from job to job with the bad blocks: the
    // field taken from the device page), 0xFFFF past them, and on a full table page the spare
    // template with the code of its first 512 bytes, else an erased spare area.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    ~BBMgr_SamMS() override;

    // The slot of `block` in a table buffer.
    u8* GetPointerToBlockInBBFI(u8* bbfi, u32 block) const;

    struct BBFISocketInfo {
        u32 dwBBFIBlock = 0;
        u32 dwBadCnt = 0;
        HostBuffer<u8> pBBFI;
    };

private:
    u32 TableBlock() const { return m_dev_blocks - m_blk_bad_max - 1; }
    // Refuses an image with data in the table block past its first page.
    void RefuseImageUnderTable();
    u32 SlotsPerPage() const { return m_mainarea_sz_bytes / 2; }
    // Byte offset of slot s in a table buffer.
    std::size_t SlotOffset(u32 s) const;
    // Builds socket s's table; false when the socket fails.
    bool BuildTable(int s);
    bool FailSocket(int s);
    // The spare area of a full table page over its main area: the spare template with the code
    // of the page's first 512 bytes.
    void LayTableSpare(std::span<u8> page) const;

    std::array<BBFISocketInfo, 4> m_bbfi_info;
    HostBuffer<u8> m_first_page_p;
    HostBuffer<u8> m_next_page_p;
    HostBuffer<u8> m_spare_tmpl_p;
    u32 m_bbfi_sz_bytes = 0;
    u32 m_spare_tmpl_sz_bytes;
};
