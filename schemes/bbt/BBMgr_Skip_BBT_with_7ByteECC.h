// Skip BBT With 7ByteECC: the plain skip on 8-bit 2048 + 64-byte devices; the pages of logical
// blocks 0 and 1 (boot pages) carry the device positions of logical blocks 1, 2 and 3, and page
// 0 of logical blocks 2 and 3 the socket's bad-block list, each copy naming the other's block.
// Each rewritten 520-byte area is followed by a 7-byte BCH parity (t = 4 over GF(2^13), most
// significant bit first). At power-up the lists are read back from devices that carry them.
#pragma once

#include <array>

#include "bbm/DeviceFit.h"
#include "core/HostBuffer.h"
#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_SkipWithBBT7ByteECC : public BBMgr_Skip {
public:
    BBMgr_SkipWithBBT7ByteECC(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                              u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                              u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                              u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    // An 8-bit bus and 2048 + 64-byte pages.
    static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device);

    static constexpr u32 kMaxEntries = 512; // 256 in each of the list page's two areas

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    // The whole device.
    u32 NumBlocksProgGet() override;
    // Logical blocks 0 and 1: boot pages; page 0 of logical blocks 2 and 3: list pages.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // The base evaluation; a socket whose list does not fit the list page fails.
    bool BadBlocksReadNotify() override;
    // Its own pages go to the devices per socket from the scheme's buffers, which the
    // Stratoflux engine cannot stream.
    bool StreamedImageSupported() override { return false; }
    int BB_QueryStyle() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, be16** words) override;
    int BB_TableGetNumPages() override;
    bool BB_GetBadBlockInfo(u8* info) override;
    ~BBMgr_SkipWithBBT7ByteECC() override;
    using BBMgr_Skip::BlockNumTranslate;

    // The 7-byte parity of n bytes.
    static void ecc_caculator(const u8* data, int n, u8* out);
    // The boot pages (pages of the blocks logical blocks 0 and 1 may lie on) and list pages (page
    // 0 of those of logical blocks 2 and 3): the image's page of each logical block that may lie
    // there with the block positions, or the list and the other copy's block, of the job that
    // wrote it, read back from the page, and the parity over them. None where those bytes leave
    // the image's page as it is.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;

private:
    bool CreateBootPage(u32 page, u8* data[4]);
    bool CreateBBTablePage(u32 block, u32 page, u8* data[4]);
    bool BBT_PageAnalyzeResult();
    // The parity over `page` (a copy of `image` with the scheme's bytes set) where those bytes
    // changed it; false, with the image's page to be written as it is, where they did not.
    static bool SealBootPage(u8* page, const u8* image);
    // The same for a list page with `entries` entries.
    static bool SealListPage(u8* page, const u8* image, u32 entries);
    // Where list entry n lies in the list page.
    static u32 EntryAt(u32 n);
    // Socket s's bad blocks from block 1 on, the entries of its list.
    u32 ListEntries(int s) const;

    std::array<HostBuffer<u8>, 4> m_PageBuf_p;
    std::array<HostBuffer<u16>, 4> m_ReadBuf_p;
    HostBuffer<u8> m_BBInfo_p;
    u8 m_BBTSocketMask = 0;
    std::array<u16, 4> m_ListBlock{2, 2, 2, 2};
};
