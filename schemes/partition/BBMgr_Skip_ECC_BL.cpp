// The QMP partition scheme for a boot loader that finds its own next blocks: page 0 of logical
// block 0 gets, per socket, the low bytes of the device blocks that hold logical blocks 1 .. 32
// at bytes 8 .. 39, and a SmartMedia code per 256 main-area bytes in its spare area.
#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "bbm/DeviceFields.h"
#include "bbm/SchemeUnit.h"
#include "core/HostBuffer.h"
#include "ecc/smartmedia_ecc.h"
#include "platform/debug.h"
#include "schemes/partition/qmp_variants.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

namespace {
constexpr u32 kListBytes = 34;   // logical blocks 1 .. 33, the last byte never written
constexpr u32 kListOffset = 8;   // where the page holds the list
constexpr u32 kListedBlocks = 32; // logical blocks 1 .. 32 go onto the page
constexpr u32 kSection = 256;    // bytes per SmartMedia code
constexpr u32 kMainBytes = 2048; // the only main area the page layout fits
constexpr u32 kCodeStride = 4;   // L, H, C and one 0xFF byte per section in the spare area
constexpr u32 kPageSlack = 100;  // host memory taken beyond a device page for the built page
constexpr u16 kLinePageSize = 180;
} // namespace

class BBMgr_Skip_ECC_BL final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_Skip_ECC_BL(Args... args) : SlotPartitionScheme(partition::kSkipEccBl, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // Page 0 of block 0 carries each socket's list and is handed per socket, which the
    // mass-storage engine's stream cannot carry.
    bool StreamedImageSupported() override { return false; }
    bool OwnPageWithMarkByte(u32& block, u32& page) override;
    // Page 0 of block 0 as PageDataGet builds it: the main area (the image's bytes and the
    // socket's list, which an earlier job wrote) read as a field, every section's code over it,
    // 0xFF in every other spare byte.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    // Page 0 of block 0 carries the socket's list and section codes over the image's bytes.
    bool ImagePageReplaced(u32 block, u32 page) override { return block == 0 && page == 0; }
    // In every socket: the list's bytes of the main area and the whole spare area, which holds
    // the section codes and 0xFF.
    bbm::PageReplacement ImagePageReplacement(u32 block, u32 page) override
    {
        bbm::PageReplacement r;
        if (!ImagePageReplaced(block, page))
            return r;
        r.own = bbm::PageReplacement::kEverySocket;
        r.Take(kListOffset, kListOffset + kListedBlocks - 1);
        r.Take(m_mainarea_sz_bytes, m_dev_page_sz_bytes - 1);
        return r;
    }
    ~BBMgr_Skip_ECC_BL() override { dbgputs("BBMgr_Skip_ECC_BL: dtor\n"); }

protected:
    void SocketMapped(int s) override;

private:
    // Spare bytes 0 .. 31 of a page whose main area is set: each section's L, H and C code, the
    // fourth byte left as it is.
    static void CodeSections(std::span<u8> page);

    std::array<HostBuffer<u8>, 4> m_blk_byte_list_p{HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p),
                                                   HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p)};
    std::array<HostBuffer<u8>, 4> m_page0_buf_p{HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p),
                                               HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p)};
};

BB_SCHEME_UNIT(BBMgr_Skip_ECC_BL, "Skip ECC BL", partition::kSkipEccBl.file, 261)

// The core's Initialize, then the geometry the page layout needs (eight 256-byte sections on
// an 8-bit bus, their codes in the first 32 spare bytes) and per socket the byte list and the
// page buffer.
void BBMgr_Skip_ECC_BL::Initialize()
{
    SlotPartitionScheme::Initialize();
    if (m_mainarea_sz_bytes != kMainBytes || m_dev_word_size != 1)
        ThrowError(553, kLinePageSize, partition::kSkipEccBl.file, "Page Size is not supported");
    for (std::size_t s = 0; s < 4; ++s) {
        if (!m_blk_byte_list_p[s])
            partition::RequireMemory(m_blk_byte_list_p[s].allocate(kListBytes, 0xFF), *m_prog_api_p,
                                     partition::kSkipEccBl.file, partition::kNoMemory);
        if (!m_page0_buf_p[s])
            partition::RequireMemory(m_page0_buf_p[s].allocate(m_dev_page_sz_bytes + kPageSlack, 0xFF),
                                     *m_prog_api_p, partition::kSkipEccBl.file, partition::kNoMemory);
    }
}

// Page 0 of block 0 carries the codes of its eight sections in spare bytes 0 .. 31, four bytes a
// section (L, H, C, 0xFF): the byte at the device's mark position ("BB: mark position", spare
// byte 0 by default) is one of them unless it is a section's fourth byte or lies behind them.
// Section 0 holds each socket's list of device blocks, so its code follows the socket's bad
// blocks and is taken as carrying a mark byte; the codes of sections 1 .. 7 follow from the
// image alone.
bool BBMgr_Skip_ECC_BL::OwnPageWithMarkByte(u32& block, u32& page)
{
    FlashProgAPI& host = *m_prog_api_p;
    if (m_mainarea_sz_bytes != kMainBytes || host.SectorSelectGet(1, 0) == 0)
        return false;
    const u32 mark = m_mark_place.spare_byte;
    const u32 section = mark / kCodeStride;
    if (mark % kCodeStride == kCodeStride - 1 || section >= kMainBytes / kSection)
        return false;
    if (section > 0) {
        std::array<u8, kSection> bytes;
        bytes.fill(0xFF);
        ImagePageInfo info;
        info.beg_data_p = bytes.data();
        info.buf_last = bytes.data() + bytes.size() - 1;
        host.ImageBufGet(section * kSection, &info, kSection);
        const ecc::SmartMediaCode code = ecc::SmartMediaEcc21(bytes);
        const u8 codes[3] = {code.L, code.H, code.C};
        if (codes[mark % kCodeStride] == 0xFF)
            return false;
    }
    block = 0;
    page = 0;
    return true;
}

void BBMgr_Skip_ECC_BL::CodeSections(std::span<u8> page)
{
    for (u32 j = 0; j < kMainBytes / kSection; ++j) {
        const ecc::SmartMediaCode code = ecc::SmartMediaEcc21(page.subspan(std::size_t{j} * kSection).first<kSection>());
        const std::size_t at = kMainBytes + std::size_t{kCodeStride} * j;
        page[at] = code.L;
        page[at + 1] = code.H;
        page[at + 2] = code.C;
    }
}

void BBMgr_Skip_ECC_BL::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                    std::vector<std::vector<u8>>& laid)
{
    if (block != 0 || page != 0 || m_mainarea_sz_bytes != kMainBytes || device.size() != m_dev_page_sz_bytes)
        return;
    std::vector<u8> own(m_dev_page_sz_bytes, 0xFF);
    const std::span<const u8> main = device.Main(kMainBytes);
    std::copy(main.begin(), main.end(), own.begin());
    CodeSections(own);
    laid.push_back(std::move(own));
}

// Byte i of the list: the low 8 bits of the device block of logical block i + 1 (0xFF for one
// without a device block).
void BBMgr_Skip_ECC_BL::SocketMapped(int s)
{
    const HostBuffer<u32>& map = m_slots.Map(s);
    HostBuffer<u8>& list = m_blk_byte_list_p[static_cast<std::size_t>(s)];
    for (u32 i = 0; i + 1 < kListBytes && i + 1 < map.size(); ++i)
        list[i] = static_cast<u8>(map[i + 1] & 0xFF);
}

// Page 0 of block 0 is built per socket from the image's main area, the socket's list and the
// section codes; every other page is the image's, one buffer for all sockets.
void BBMgr_Skip_ECC_BL::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block != 0 || page != 0)
        return;
    const u8* image = data[0];
    mode = DATA_MODE_PER_SOCKET;
    for (std::size_t s = 0; s < 4; ++s) {
        const std::span<u8> page_p = m_page0_buf_p[s].span();
        std::fill_n(page_p.begin(), m_dev_page_sz_bytes, u8{0xFF});
        std::copy_n(image, kMainBytes, page_p.begin());
        std::copy_n(m_blk_byte_list_p[s].get(), kListedBlocks, page_p.begin() + kListOffset);
        CodeSections(page_p.first(m_dev_page_sz_bytes));
        data[s] = page_p.data();
    }
}
