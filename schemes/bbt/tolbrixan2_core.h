// The scheme of the Tolbrixan2 region maps on the skip base: the management pages, the
// per-socket copies of the image's address tables in the host's work space, the placement of
// each socket's groups and language pairs, and the translation by regions. The two schemes
// differ only in their Layout record; the core writes no debug line of its own.
#pragma once

#include <array>
#include <vector>

#include "core/HostBuffer.h"
#include "schemes/bbt/image_data.h"
#include "bbm/placement_check.h"
#include "schemes/bbt/tolbrixan2_map.h"
#include "schemes/skip/BBMgr_Skip.h"

class Tolbrixan2Core : public BBMgr_Skip {
public:
    template <class... Args>
    explicit Tolbrixan2Core(const tolbrixan2::Layout& layout, Args... args) : BBMgr_Skip(args...), m_layout(layout)
    {
        m_main_bytes = m_mainarea_sz_bytes;
        m_spare_bytes = m_spare_words * m_dev_word_size;
        m_page_bytes = m_main_bytes + m_spare_bytes;
    }

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    // The management pages and table copies are handed per socket from the scheme's own
    // buffers, which the Stratoflux engine cannot stream.
    bool StreamedImageSupported() override { return false; }
    // Page 0 of block 0 and of the group block are the management pages, not the image's.
    bool ImagePageReplaced(u32 block, u32 page) override
    {
        return page == 0 && (block == 0 || block == tolbrixan2::kGroupBlock);
    }
    // The management page in page 0 of the blocks its bad-block list places image blocks 0 and
    // 65 on, laid for that list (the list is the bad blocks of the job that wrote it: its
    // entries come from the device page); and the socket's copies of the group address tables
    // and their parity blocks, laid for each group start that puts the table or its parity
    // block on `block`.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;

    // The language regions in use.
    u32 LangCount() const { return m_lang_cnt; }

private:
    u32 BlockBytes() const { return m_main_bytes * m_pages_per_blk; } // A
    u32 WsBlockBytes() const { return m_page_bytes * m_pages_per_blk; } // W
    std::span<u8> Ws(u32 block) const;
    u32 LangImage(u32 m, u32 k) const; // image block of work-space copy k of region m
    // The work-space block that socket s's copy of image block b lives in; false for a block
    // the scheme hands out from the image.
    bool SocketCopy(u32 b, int s, u32& ws) const;
    // The page as the layout hands it, before the sockets left out of the block are taken out.
    void PageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info);
    // Refuses a language-region table word that addresses a block past the device.
    void CheckLanguageTables() const;
    // Whether logical block b holds data for socket s: the management page, the socket's copy of
    // a table block, or the image's block.
    bool HoldsData(int s, u32 b);
    // The program list over the blocks that all go to one device block: only the one that holds
    // data is programmed there; two that hold data are refused.
    void SelectFixedRegion();
    // Fails the socket whose placement puts two blocks with data on one device block, data on
    // a listed bad block or data past the device, and leaves each socket out of the blank
    // blocks that land in such a place. True when a failure's answer asks to stop.
    bool CheckPlacements();
    void LayManagementPage(u32 block, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid) const;
    void LayGroupTablePages(u32 block, u32 page, std::vector<std::vector<u8>>& laid) const;

    const tolbrixan2::Layout& m_layout;
    std::array<HostBuffer<u8>, 4> m_mgmt_blk_buf_p;
    std::array<tolbrixan2::Placement, 4> m_place{};
    u8* m_work_space_p = nullptr;
    u32 m_lang_cnt = 0;
    bbt::ImageData m_image_data;
    bbm::LeftOut m_left_out;
    u32 m_main_bytes, m_spare_bytes, m_page_bytes;
};
