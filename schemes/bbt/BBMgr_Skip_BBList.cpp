// "Skip with BB list" (id 101): the plain skip, with block 0 carrying the socket's bad blocks:
// page 0 is the image's page with the count's low byte at byte 41, page 1 the list, 16-bit
// big-endian, 0xFF after it.
#include <algorithm>
#include <span>
#include <vector>

#include "bbm/MaxAllowedRoom.h"
#include "bbm/SchemeUnit.h"
#include "bbm/image_data.h"
#include "core/LM_Phapi.h"
#include "platform/debug.h"
#include "schemes/bbt/image_data.h"
#include "schemes/bbt/list_page.h"
#include "bbm/socket_pages.h"
#include "schemes/skip/image_window.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_BBList";
constexpr u16 kLineListSize = 0;
constexpr u16 kLineNoMemory = 0;
constexpr u16 kLinePageRange = 0;
constexpr u32 kCountByte = 41;
constexpr bbt::ListLayout kListLayout{
    .offset = 0,
    .entry_bytes = 2,
    .big_endian = true,
    .value_mask = 0xFFFF,
};
} // namespace

class BBMgr_Skip_BBL final : public BadBlockMgr {
public:
    template <class... Args>
    explicit BBMgr_Skip_BBL(Args... args) : BadBlockMgr(args...), m_Page0Buf_p(m_prog_api_p), m_ListPageBuf_p(m_prog_api_p)
    {
        dbgputs("BBMgr_Skip_BBL: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override
    {
        BadBlockMgr::Initialize();
        bbm::RequireMaxAllowedRoom(*this, m_page_size / 2, kLineListSize, kFile,
                                   "Too many Bad Block Number locations needed!!");
        if (!m_ListPageBuf_p.Allocate(m_page_sz_bytes, 0xFF))
            ThrowError(553, kLineNoMemory, kFile, "Allocation of Bad Block Number page Failed.");
        for (int s = 0; s < 4; ++s)
            std::ranges::fill(m_ListPageBuf_p.page(s), u8{0xFF});
    }

    void BlockNumTranslate(u32 logical, u32 physical[4]) override { BlockNumTranslate(logical, physical, 0); }
    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

    // Its own pages go to the devices per socket from the scheme's buffers, which the
    // Stratoflux engine cannot stream.
    bool StreamedImageSupported() override { return false; }

    // Page 1 of block 0 is the list; page 0 loses image data where its count byte takes the
    // place of a byte that holds some.
    bool ImagePageReplaced(u32 block, u32 page) override
    {
        if (block != 0 || page > 1)
            return false;
        if (page == 1)
            return true;
        const int active = theLM_Phapi.ActiveDUTMaskGet();
        for (int s = 0; s < 4; ++s) {
            const u8 count[1] = {static_cast<u8>(m_bad_blk_cnt[s])};
            if ((active & (1 << s)) &&
                bbt::ImageBytesReplaced(*m_prog_api_p, 0, 0, m_pages_per_blk, m_page_sz_bytes, kCountByte, count))
                return true;
        }
        return false;
    }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        u8* image = ImagePage(block, page, info);
        mode = DATA_MODE_GANG;
        std::fill_n(data, 4, image);
        if (block != 0 || page > 1)
            return;
        mode = DATA_MODE_PER_SOCKET;
        if (page == 0) {
            // The image's page is copied at every call: the image may change between jobs.
            if (!m_Page0Buf_p.Allocate(m_page_sz_bytes, 0xFF))
                ThrowError(553, kLineNoMemory, kFile, "Allocation of Bad struct page Failed.");
            for (int s = 0; s < 4; ++s) {
                const std::span<u8> out = m_Page0Buf_p.page(s);
                std::copy_n(image, out.size(), out.begin());
                out[kCountByte] = static_cast<u8>(m_bad_blk_cnt[s]);
            }
            m_Page0Buf_p.Hand(data);
            return;
        }
        for (int s = 0; s < 4; ++s) {
            const std::span<u8> out = m_ListPageBuf_p.page(s);
            std::ranges::fill(out, u8{0xFF});
            bbt::WriteList(out, kListLayout, BadBlockList(s));
        }
        m_ListPageBuf_p.Hand(data);
    }

    // Block 0's pages as PageDataGet lays them, on whichever of the first blocks the skip puts
    // block 0 (no socket that passes lists more bad blocks before it): page 0 the image's page 0
    // of block 0 with the count of the job that wrote it at byte 41, page 1 that job's list,
    // read back entry by entry while the entries ascend within the device, 0xFF behind it.
    void LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid) override
    {
        if (block > m_blk_bad_max || page > 1 || device.size() != m_page_sz_bytes)
            return;
        if (page == 0) {
            std::vector<u8> first = bbm::ImagePage(*m_prog_api_p, 0, 0, m_pages_per_blk, m_page_sz_bytes);
            if (first.size() <= kCountByte)
                return;
            first[kCountByte] = device.Byte(kCountByte);
            laid.push_back(std::move(first));
            return;
        }
        const std::vector<u32> entries = bbt::ReadAscendingList(device, kListLayout, device.size(), m_dev_blocks);
        std::vector<u8> list(m_page_sz_bytes, 0xFF);
        bbt::WriteList(list, kListLayout, std::span<const u32>(entries));
        laid.push_back(std::move(list));
    }

    // A page read back lands in the image, block 0 included.
    void PageDataGetRead(u32 block, u32 page, u8*& dest, ImagePageInfo& info) override
    {
        BadBlockMgr::PageDataGetRead(block, page, dest, info);
    }

    ~BBMgr_Skip_BBL() override
    {
        dbgputs("BBMgr_Skip_BBL: dtor\n");
        m_Page0Buf_p.Release();
        m_ListPageBuf_p.Release();
    }

    // The plain skip from block `first` on, error 40 in this unit's name.
    virtual void BlockNumTranslate(u32 logical, u32 physical[4], u32 first)
    {
        SkipTranslate(logical, physical, first);
    }

private:
    // The image page as the base class finds it, with the errors in this unit's name.
    u8* ImagePage(u32 block, u32 page, const ImagePageInfo& info)
    {
        const u64 offset = (u64{block} * m_pages_per_blk + page) * m_page_sz_bytes;
        if (offset >= u64{m_img_blocks} * m_pages_per_blk * m_page_sz_bytes ||
            (block > NumBlocksProgGet() && block > NumBlocksReadGet()) || page > m_pages_per_blk)
            ThrowError(40, kLinePageRange, kFile, nullptr);
        u8* p = skip::PlaceInWindow(info, offset, m_page_sz_bytes);
        if (!p)
            ThrowError(40, kLinePageRange, kFile, nullptr);
        return p;
    }

    bbm::SocketPages m_Page0Buf_p;
    bbm::SocketPages m_ListPageBuf_p;
};

BB_SCHEME_UNIT(BBMgr_Skip_BBL, "Skip with BB list", kFile, 101)
