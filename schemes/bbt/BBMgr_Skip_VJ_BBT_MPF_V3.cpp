// Generic MPF256 BCH18 BBT: the partitioned skip frame on 256 partitions with a table of four
// pages per socket (main header, main bitmap, mirror header, mirror bitmap), each with its
// BCH-18 parity per kilobyte. The bitmap goes into page 0 and the header into page 63 of the two
// table blocks, main ("Bbt0") on the highest good block, mirror ("1tbB") on the next one down;
// their other pages carry the image. The main table block is programmed before all others, and
// a later power-up reads the main copy back, or the mirror where the main copy's bitmap is not
// whole.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "bbm/image_data.h"
#include "core/LM_Phapi.h"
#include "ecc/Bch18.h"
#include "platform/build_stamp.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "schemes/bbt/partitioned_variants.h"

namespace {
u32 alg_debug = 0; // the unit's debug level, 1 from the first Initialize on
} // namespace

class BBMgr_Skip_VJ_BBT_MPF_V3 : public vjframe::PartitionedSkipFrame {
public:
    template <class... Args>
    explicit BBMgr_Skip_VJ_BBT_MPF_V3(Args... args) : PartitionedSkipFrame(vjframe::kV3, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // Page 0 of the two table blocks, and their page 63 where the image's does not begin with
    // the copy's signature.
    bool ImagePageReplaced(u32 block, u32 page) override;
    // Page 0 (the bitmap) and page 63 (the header, main or mirror) of a table block, with
    // their parity; the bitmap's entries are the bad blocks of the job that wrote it (they come
    // from the device page).
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    int GetNumBlocksPreProg() override { return 1; }
    u32 GetPreProgBlock(u32 index, u32* out) override;

protected:
    void InitializeStarting() override { alg_debug = 1; }
    void BaseInitialized() override;
    void MapsStarting() override { m_page_data_get_cnt = 0; }
    void BuildTables() override;
    void AnalyzeStarting(int index) override;
    void TableFound(int s, int index, u32 block) override;

private:
    u32 Region(int s) const { return static_cast<u32>(s) * 4 * m_page_bytes; }
    void Post(const std::string& text);
    // The fields of the main (copy 0) or mirror (copy 1) header over its preset at `at`.
    void PutHeader(u8* at, u32 copy) const;
    // The line of a table page handed out: the count, block, page and bytes 0 .. 3 of data[0].
    void PostPage(const char* format, u32 block, u32 page, const u8* shown);
    // A table page per active socket in place of the image's: `page_of(s)` for each, unless
    // `keep` holds for the image page the socket has.
    template <class PageOf, class Keep>
    void PerSocket(DATA_MODE_E& mode, u8* data[4], int mask, PageOf&& page_of, Keep&& keep);

    u32 m_page_data_get_cnt = 0;
    std::string m_msg;
};

namespace {
constexpr char kUnitTime[] = "16:41:07";
constexpr u32 kVersion = 1;
constexpr u32 kFillAt = 8, kFillBytes = 8;
constexpr u8 kFill = 0x10;
constexpr char kTool[] = "    STM NAND Tools (0.6.2)";
constexpr u32 kToolAt = 16;
constexpr u32 kZerosAt = 42, kZeros = 6; // up to byte 47; the preset holds the rest
constexpr u32 kHeaderPage = 63;
constexpr int kSearchLines = 10;
} // namespace

void BBMgr_Skip_VJ_BBT_MPF_V3::Post(const std::string& text)
{
    m_msg = text;
    m_prog_api_p->EventLogPost(m_msg.c_str());
}

void BBMgr_Skip_VJ_BBT_MPF_V3::BaseInitialized()
{
    Post(strprintf("Generic MPF256 BCH18 BBT was built on %s %s    dbg:%d", build::stamp_date(),
                   build::stamp_time(kUnitTime), static_cast<int>(alg_debug)));
}

void BBMgr_Skip_VJ_BBT_MPF_V3::BuildTables()
{
    for (int s = 0; s < 4; ++s) {
        const u32 b = Region(s);
        for (u32 copy = 0; copy < 2; ++copy)
            PutHeader(At(b + 2 * copy * m_page_bytes), copy);
        for (const bbm::BadBlkTable& e : BadBlockList(s))
            SetMarkerInBBT0_and_BBT1(0, e.dwBadBlock, b + m_page_bytes);
        for (u32 i = 0; i < 4; ++i)
            GenEccReConstruct(std::span<u8>(At(b + i * m_page_bytes), m_page_bytes));
    }
}

void BBMgr_Skip_VJ_BBT_MPF_V3::PutHeader(u8* at, u32 copy) const
{
    std::copy_n(copy == 0 ? vjframe::kMainSignature : vjframe::kMirrorSignature, 4, at);
    store_le32(at + 4, kVersion);
    std::fill_n(at + kFillAt, kFillBytes, kFill);
    std::memcpy(at + kToolAt, kTool, sizeof kTool - 1);
    std::fill_n(at + kZerosAt, kZeros, u8{0x00});
}

void BBMgr_Skip_VJ_BBT_MPF_V3::PostPage(const char* format, u32 block, u32 page, const u8* shown)
{
    Post(strprintf(format, static_cast<int>(m_page_data_get_cnt), static_cast<int>(block), static_cast<int>(page),
                   shown[0], shown[1], shown[2], shown[3]));
}

template <class PageOf, class Keep>
void BBMgr_Skip_VJ_BBT_MPF_V3::PerSocket(DATA_MODE_E& mode, u8* data[4], int mask, PageOf&& page_of, Keep&& keep)
{
    mode = DATA_MODE_PER_SOCKET;
    u8* image = data[0];
    for (int s = 0; s < 4; ++s) {
        data[s] = image;
        if ((mask & (1 << s)) && !keep(image))
            data[s] = At(page_of(s));
    }
}

void BBMgr_Skip_VJ_BBT_MPF_V3::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    PartitionedSkipFrame::PageDataGet(block, page, mode, data, info);
    if (block + 2 < m_dev_blocks)
        return;
    ++m_page_data_get_cnt;
    const int mask = theLM_Phapi.ActiveDUTMaskGet();
    const bool main = block == m_dev_blocks - 1;
    const auto never = [](const u8*) { return false; };
    if (page == 0) {
        const char* line = main ? "PageDataGet->Adding  Bbt table  %d %d %d   %x %x %x %x \n"
                                : "PageDataGet->Adding  tbB table  %d %d %d   %x %x %x %x \n";
        PostPage(line, block, page, data[0]);
        PerSocket(mode, data, mask, [this](int s) { return Region(s) + m_page_bytes; }, never);
        if (mask & 1)
            PostPage(line, block, page, data[0]);
    } else if (page == kHeaderPage) {
        const bool erased = data[0][0] == 0xFF;
        const char* line = main ? (erased ? "PageDataGet->Adding  1-Signature table %d %d %d   %x %x %x %x \n"
                                          : "PageDataGet->Pre-exiting 1-Signature table %d %d %d   %x %x %x %x \n")
                                : (erased ? "PageDataGet->Adding 2-Signature table %d %d %d   %x %x %x %x \n"
                                          : "PageDataGet-Pre-exiting 2-Signature table %d %d %d   %x %x %x %x \n");
        PostPage(line, block, page, data[0]);
        const u8* signature = main ? vjframe::kMainSignature : vjframe::kMirrorSignature;
        const u32 header = main ? 0 : 2 * m_page_bytes;
        PerSocket(mode, data, mask, [&](int s) { return Region(s) + header; },
                  [signature](const u8* p) { return std::equal(signature, signature + 4, p); });
    }
}

bool BBMgr_Skip_VJ_BBT_MPF_V3::ImagePageReplaced(u32 block, u32 page)
{
    if (block >= m_dev_blocks || block + 2 < m_dev_blocks)
        return false;
    if (page == 0)
        return true;
    if (page != kHeaderPage)
        return false;
    const u8* signature = block == m_dev_blocks - 1 ? vjframe::kMainSignature : vjframe::kMirrorSignature;
    const std::vector<u8> image = bbm::ImagePage(*m_prog_api_p, block, page, m_pages_per_blk, m_page_sz_bytes);
    return image.size() < 4 || !std::equal(signature, signature + 4, image.begin());
}

void BBMgr_Skip_VJ_BBT_MPF_V3::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                           std::vector<std::vector<u8>>& laid)
{
    // The tables lie on the two highest good blocks: below them at most as many blocks as a
    // socket that passes lists bad.
    if (block >= m_dev_blocks || u64{block} + 2 + m_blk_bad_max < m_dev_blocks || device.size() != m_page_bytes ||
        m_page_bytes < kBch18PageBytes)
        return;
    if (page == 0) {
        // Two bits per device block, the rest of the bitmap erased.
        std::vector<u8>& out = laid.emplace_back(m_page_bytes, u8{0xFF});
        const std::span<const u8> entries = device.Take(0, std::min(m_main_bytes, (m_dev_blocks + 3) / 4));
        std::ranges::copy(entries, out.begin());
        GenEccReConstruct(out);
    } else if (page == kHeaderPage) {
        // Either copy's header: the other table block holds the other one.
        for (u32 copy = 0; copy < 2; ++copy) {
            std::vector<u8>& out = laid.emplace_back(m_page_bytes, u8{0xFF});
            std::fill_n(out.begin(), std::min(m_variant.header_zeros, m_page_bytes), u8{0x00});
            PutHeader(out.data(), copy);
            GenEccReConstruct(out);
        }
    }
}

u32 BBMgr_Skip_VJ_BBT_MPF_V3::GetPreProgBlock(u32, u32* out)
{
    BlockNumTranslate(m_dev_blocks - 1, out);
    return m_dev_blocks - 1;
}

void BBMgr_Skip_VJ_BBT_MPF_V3::AnalyzeStarting(int index)
{
    if (alg_debug != 0 && index < kSearchLines)
        Post(strprintf("- Searching BBTABLE pageindex:  %d %x", index, m_page_size));
}

void BBMgr_Skip_VJ_BBT_MPF_V3::TableFound(int s, int index, u32 block)
{
    if (alg_debug != 0)
        Post(strprintf("BB-Header & Signature was found in device: %d  block: %d  index: %d, using it...",
                       static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)), static_cast<int>(block), index));
}

BB_SCHEME_UNIT(BBMgr_Skip_VJ_BBT_MPF_V3, "Generic MPF256 BCH18 BBT", vjframe::kV3.slot.file, 335)
