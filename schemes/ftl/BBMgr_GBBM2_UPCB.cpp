#include "bbm/SchemeUnit.h"
#include "core/HostBuffer.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "schemes/ftl/gbbm2_core.h"
#include "schemes/ftl/gbbm_pages.h"
#include "schemes/skip/image_window.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_GBBM2_UPCB";
constexpr gbbm::Gbbm2Unit kUnit{
    .file = kFile,
    .composes_2048_words = true,
};
constexpr u16 kLineLocation = 244;
constexpr u16 kLineExtraRange = 702;
constexpr u16 kLineExtraFetch = 716;
constexpr u16 kLineExtraMemory = 711;
} // namespace

// Samsung GBBM2 with an unlocked and a locked control block laid over image pages: on 2048-byte
// main areas page 0 of every control block is the built page over an image page, the second
// UPCB names the first, and the LPCB's image page comes from its own logical block or from the
// last device block ("LPCB location in image file"). Reads cover the control blocks too.
class BBMgr_GBBM2_UPCB final : public Gbbm2Core {
public:
    template <class... Args>
    explicit BBMgr_GBBM2_UPCB(Args... args) : Gbbm2Core(kUnit, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override
    {
        InitializeGbbm2([this] { ReadLpcbLocation(); });
    }
    u32 NumBlocksReadGet() override { return m_usLogBlkAmount + gbbm::kGbbm2Plan.specials(); }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        u32 k = 0;
        if (!SpecialBlockOf(block, page, k))
            return BadBlockMgr::PageDataGet(block, page, mode, data, info);
        switch (m_page_size) {
        case 512:
            return PageDataGet512(k, block, page, mode, data, info);
        case 1024:
        case 2048:
            return PageDataGetLarge(k, block, page, mode, data, info);
        case 256:
            UnderDevelopment();
        default:
            RefuseSpareArea();
        }
    }

    // With the LPCB taken from the last device block, a read of the LPCB stores each of its pages
    // at that block's image place. Where the window does not hold that place, the page has
    // nowhere in the host's image to go and is not read.
    void PageDataGetRead(u32 block, u32 page, u8*& dest, ImagePageInfo& info) override
    {
        if (m_LPCB_Location == 1 && block == m_usLogBlkAmount + 2) {
            dest = skip::PlaceInWindow(info, ExtraOffset(m_dev_blocks - 1, page), m_page_sz_bytes);
            return;
        }
        DATA_MODE_E mode = DATA_MODE_GANG;
        u8* data[4] = {};
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        dest = data[0];
    }

    ~BBMgr_GBBM2_UPCB() override { dbgputs("BBMgr_GBBM2_UPCB: dtor\n"); }

    int PCBBufferGenerate() override { return GeneratePages(gbbm::Spare512::Values); }

    // The image page of image block `block` for every socket, from the window or, outside it,
    // fetched from the host into the scheme's one scratch page (valid until the next call).
    virtual void PageDataGetExtra(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
    {
        mode = DATA_MODE_GANG;
        const u64 offset = ExtraOffset(block, page);
        u8* at = skip::PlaceInWindow(info, offset, m_page_sz_bytes);
        if (!at) {
            // The host fetches by 32-bit image offsets.
            if (offset > 0xFFFFFFFFu)
                FailRange(kLineExtraFetch);
            if (!m_ExtraPage.reserve(m_prog_api_p, m_page_sz_bytes))
                Fail(545, kLineExtraMemory, "No Enough Memory!");
            // Bytes past the image's end read as the host's windows show them, 0xFF.
            m_ExtraPage.fill(0xFF);
            ImagePageInfo scratch;
            scratch.beg_data_p = m_ExtraPage.get();
            scratch.buf_last = m_ExtraPage.get() + m_ExtraPage.size() - 1;
            if (m_prog_api_p->ImageBufGet(static_cast<u32>(offset), &scratch, m_page_sz_bytes) == 0)
                FailRange(kLineExtraFetch);
            at = m_ExtraPage.get();
        }
        std::fill_n(data, 4, at);
    }

    // Page 0 of a control block on large pages is the control page's two sectors and spare groups
    // laid over an image page: those bytes are the layout's own, the rest are the image's. With
    // the LPCB taken from the last device block, that block's page 0 lies under it, and the
    // LPCB's own image page is programmed nowhere.
    bbm::PageReplacement ImagePageReplacement(u32 block, u32 page) override
    {
        if (page == 0 && LaidOverImage())
            for (u32 k = 0; k < gbbm::kGbbm2Plan.specials(); ++k)
                if (block == ImageBlockUnder(k)) {
                    bbm::PageReplacement r = bbm::PageReplacement::OwnPage();
                    r.Take(0, 2 * gbbm::kSectorBytes - 1);
                    r.Take(m_mainarea_sz_bytes, m_mainarea_sz_bytes + 2 * gbbm::kSpareGroupBytes - 1);
                    return r;
                }
        return Gbbm2Core::ImagePageReplacement(block, page);
    }
    // The LPCB taken from the last device block reads that block's page 0, past the blocks the
    // scheme programs.
    bool ImagePageTakenPastProgram(u32 block, u32 page) override
    {
        return page == 0 && LaidOverImage() && m_LPCB_Location == 1 && block == m_dev_blocks - 1;
    }
    // The LPCB's page 0 taken from the last device block takes that page's spare bytes behind the
    // two groups.
    bool ImageSpareByte(u32 block, u32 page, u32 spare_byte, u64& image_offset) override
    {
        const u32 lpcb = m_usLogBlkAmount + 2;
        if (page != 0 || !LaidOverImage() || block != lpcb || ImageBlockUnder(2) == lpcb)
            return Gbbm2Core::ImageSpareByte(block, page, spare_byte, image_offset);
        if (spare_byte < 2 * gbbm::kSpareGroupBytes)
            return false;
        image_offset = ImageSpareOffset(ImageBlockUnder(2), 0, spare_byte);
        return true;
    }

    u32 m_LPCB_Location = 0; // 0: the LPCB's own image block; 1: the last device block's

private:
    // Whether page 0 of the control blocks lies over an image page (1024- and 2048-word pages).
    bool LaidOverImage() const { return m_page_size == 1024 || m_page_size == 2048; }
    // The image block whose page 0 lies under page 0 of control block k.
    u32 ImageBlockUnder(u32 k) const { return k == 2 && m_LPCB_Location == 1 ? m_dev_blocks - 1 : m_usLogBlkAmount + k; }
    bool ControlPageOverImage(u32 page) const override { return page == 0; }

    void ReadLpcbLocation()
    {
        SFValueGetPrivate("LPCB location in image file", &m_LPCB_Location, kLineLocation, kFile);
        switch (m_LPCB_Location) {
        case 0:
            m_prog_api_p->EventLogPost("m_LPCB_Location=0, Next block after UPCB#2");
            break;
        case 1:
            m_prog_api_p->EventLogPost("m_LPCB_Location=1, Last block of device image");
            break;
        case 2:
            m_prog_api_p->EventLogPost("m_LPCB_Location=2, Last block of device image (DLL handle)");
            m_LPCB_Location = 0;
            break;
        default:
            m_prog_api_p->EventLogPost(
                strprintf("Error: m_LPCB_Location = %d is larger than 2", static_cast<int>(m_LPCB_Location)).c_str());
            m_LPCB_Location = 0;
            break;
        }
    }

    // The image offset of a page of an image block; error 40 past the image or the block.
    u64 ExtraOffset(u32 block, u32 page) const
    {
        const u64 offset = (u64{block} * m_pages_per_blk + page) * m_page_sz_bytes;
        if (offset >= u64{m_img_blocks} * m_pages_per_blk * m_page_sz_bytes || page > m_pages_per_blk)
            FailRange(kLineExtraRange);
        return offset;
    }

    // Page 0 over an image page, page 1 the map, the rest blank for all sockets at once.
    void PageDataGetLarge(u32 k, u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
    {
        if (page >= 2)
            return BlankGang(mode, data);
        if (page == 1)
            return ComposeMapPage(k == 2 ? gbbm::kKindLbmp : gbbm::kKindUbmp, mode, data);
        u8* source[4] = {};
        if (k == 2 && m_LPCB_Location == 1)
            PageDataGetExtra(m_dev_blocks - 1, 0, mode, source, info);
        else
            BadBlockMgr::PageDataGet(block, 0, mode, source, info);
        ComposeControlPage(k, source[0], mode, data);
    }

    // Page 0 of control block k on 2048 + 64 bytes, for each socket: the image page with the
    // socket's built control page (UPCB, or LPCB for k = 2) laid over it.
    //
    //   bytes          from
    //   0 .. 511       the control page's first sector: signature, 1, block number, 8 zero bytes
    //   512 .. 1023    that sector again
    //   1024 .. 2047   the image page
    //   2048 .. 2063   the control page's first spare group
    //   2064 .. 2079   that group again
    //   2080 ..        the image page
    //
    // (The blank page stands in for an image page the window does not hold.)
    // In the second UPCB (k = 1) the first UPCB's block number then replaces bytes 10-11 and
    // 522-523, low byte first (high byte first where the host has the byte pairs exchanged).
    void ComposeControlPage(u32 k, const u8* image, DATA_MODE_E& mode, u8* data[4])
    {
        using gbbm::kSectorBytes;
        using gbbm::kSpareGroupBytes;
        const u8 kind = k == 2 ? gbbm::kKindLpcb : gbbm::kKindUpcb;
        const bool exchange = k == 1 && ExchangeBytes();
        for (int s = 0; s < 4; ++s) {
            std::vector<u8>& out = m_LargePage_p[static_cast<std::size_t>(s)];
            const u8* built = SpecialPage(kind, s);
            std::copy_n(image ? image : m_BlankPage_p.data(), m_PageBufSize, out.begin());
            std::copy_n(built, kSectorBytes, out.begin());
            std::copy_n(built, kSectorBytes, out.begin() + kSectorBytes);
            std::copy_n(Spare(built), kSpareGroupBytes, out.begin() + gbbm::kLargeMainBytes);
            std::copy_n(Spare(built), kSpareGroupBytes, out.begin() + gbbm::kLargeMainBytes + kSpareGroupBytes);
            if (k == 1) {
                const u16 number = static_cast<u16>(m_first_UPCB_blk[s]);
                for (const u32 at : {u32{10}, kSectorBytes + 10})
                    (exchange ? store_be16 : store_le16)(out.data() + at, number);
            }
            data[s] = out.data();
        }
        mode = DATA_MODE_PER_SOCKET;
    }

    // On 512-word pages the LPCB block keeps the image's pages 2 and 3.
    bool SpecialPageFromImage(u32 k, u32 page) const override { return m_page_size == 512 && k == 2 && page >= 2 && page < 4; }

    HostBuffer<u8> m_ExtraPage; // the page PageDataGetExtra fetched from outside the window
};

BB_SCHEME_UNIT(BBMgr_GBBM2_UPCB, "Samsung GBBM2_UPCB", kFile, 28)
