// "Fennrick NAND" (id 174): with n = image blocks - maximum bad blocks, logical blocks below
// n - 5 lie one to one, a bad one replaced by a good block of the area from D - B - 5 upwards
// (handed out from the bottom); logical blocks n - 5 .. n - 1 are the five table blocks (NFI,
// BBT0, BBT1, BBM0, BBM1) on the five highest good blocks. The tables describe each socket's
// device to the target: the bad-block table twice and once more in NFI, the bad-block map
// twice, each page with 3-byte Hamming parity and page 0 named by a marker. The top B blocks
// are erased and not programmed. The scan reads the marks through a list of the scheme's own.
#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "platform/strfmt.h"
#include "schemes/reserved_area/fennrick_table.h"
#include "schemes/skip/bbmark_descriptor.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Fennrick_NAND";
constexpr u16 kLineImage = 131, kLineGeometry = 118, kLineWidth = 160, kLineOffset = 151, kLineMarkMemory = 140,
              kLineTooLarge = 193, kLineBadBbt = 262;
constexpr u32 kTableBlocks = 5, kMaxDevice = 8192, kDescriptorEntries = 64;
constexpr char BBM1_MARKER[] = "m1Bb", BBM0_MARKER[] = "bB0m", BBT1_MARKER[] = "t1Bb", BBT0_MARKER[] = "bB0t",
               NFI_MARKER[] = "fN0i";
constexpr int kEraseList = 0, kProgramList = 1;
} // namespace

class BBMgr_Fennrick_NAND final : public BadBlockMgr {
public:
    template <class... Args>
    explicit BBMgr_Fennrick_NAND(Args... args)
        : BadBlockMgr(args...), m_RsvEdgeBlk(m_dev_blocks - m_blk_bad_max - 1), m_SpecialMark_p(m_prog_api_p)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // Its table or map pages come per socket from the scheme's own buffers, which the Stratoflux
    // engine cannot stream: the job is refused at Initialize where the engine would run.
    bool StreamedImageSupported() override { return false; }
    // The five table blocks' pages are the scheme's own in every socket, whatever the image holds
    // there.
    bool ImagePageReplaced(u32 block, u32) override
    {
        return block >= FirstTable() && block < FirstTable() + kTableBlocks;
    }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // A page of a table block as PageDataGet lays it, for each of the five tables that has that
    // page: its main area (the table's entries of the job that wrote it) a field, the spare area
    // 0xFF with the parity of the main area and, on page 0, the table's marker. The five table
    // blocks lie on the five highest good blocks: below the top at most as many blocks as a
    // socket may list bad.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_SpecialMark_p.get(); }

private:
    void MapTableGenerate();
    u32 FindReplacement(u32 index, int socket) const;
    bool Bad(int s, u32 block) const { return bbm::listed(BadBlockList(s), block); }
    void BuildSpecialMarks();
    fennrick::PageShape Shape() const { return {m_mainarea_sz_bytes, m_page_sz_bytes, m_dev_word_size}; }
    // First logical table block (NFI): n - 5.
    u32 FirstTable() const { return m_img_blocks - m_blk_bad_max - kTableBlocks; }
    // Page `page` of table k (0 NFI, 1 BBT0, 2 BBT1, 3 BBM0, 4 BBM1) over the table bytes in it:
    // its parity and, on page 0, its marker.
    void SealTablePage(std::span<u8> out, u32 k, u32 page) const;
    u32 TablePages(u32 k) const { return k >= 3 ? m_BbmPageCnt : m_BbtPageCnt; }

    std::vector<u8> m_BlankPage_p;
    u32 m_BbtPageCnt = 0;
    u32 m_BbmPageCnt = 0;
    u32 m_RsvEdgeBlk;
    std::array<std::vector<u8>, 4> m_Bbt, m_Bbm;
    skip::MarkDescriptor m_SpecialMark_p;
};

BB_SCHEME_UNIT(BBMgr_Fennrick_NAND, "Fennrick NAND", kFile, 174)

void BBMgr_Fennrick_NAND::Initialize()
{
    BadBlockMgr::Initialize();
    // The tables' parity and marker need a large page, 16-bit parts come in pairs, and the
    // logical layout needs room for the five table blocks.
    const u32 m = m_mainarea_sz_bytes;
    const u32 layout = std::min(m_img_blocks, m_dev_blocks);
    const bool room = u64{m_blk_bad_max} + kTableBlocks <= layout;
    if (m == 0 || m_spare_sz_bytes < 40 + 3 * (m / 512) + 4 || (m_dev_word_size == 2 && m % 1024 != 0) || !room) {
        // Where the setting is the cause, the event log names it beside the scheme's own words.
        if (!room)
            m_prog_api_p->EventLogPost(strprintf("\"BB: max allowed\" = %u: the reserve and the %u table blocks need "
                                                 "more than the layout's %u blocks.",
                                                 m_blk_bad_max, kTableBlocks, layout)
                                           .c_str());
        ThrowError(553, kLineGeometry, kFile, "Geometry not supportted by this BBM");
    }
    m_BbtPageCnt = fennrick::BbtPages(m_dev_blocks, m);
    m_BbmPageCnt = fennrick::BbmPages(m_dev_blocks, m, m_page_size);
    m_BlankPage_p.assign(m_page_sz_bytes, 0xFF);
    for (std::size_t s = 0; s < 4; ++s) {
        m_Bbm[s].assign(std::size_t{m_BbmPageCnt} * m_page_sz_bytes, 0xFF);
        m_Bbt[s].assign(std::size_t{m_BbtPageCnt} * m_page_sz_bytes, 0xFF);
    }
    if (m_img_blocks > m_dev_blocks)
        ThrowError(553, kLineImage, kFile, "Image blks exceed device blks");
    if (!m_SpecialMark_p)
        BuildSpecialMarks();
}

void BBMgr_Fennrick_NAND::BuildSpecialMarks()
{
    const skip::MarkRun end[] = {{kDescriptorEntries - 1, 1, skip::kMarkEnd}};
    if (!skip::BuildMarkDescriptor(m_SpecialMark_p, kDescriptorEntries, end))
        ThrowError(553, kLineMarkMemory, kFile, skip::kMarkDescriptorNoMemory);
    u32 valid = 0, offset = 0, masks = 0;
    m_prog_api_p->SFValueGet("Special BB Mark Valid", &valid);
    m_prog_api_p->SFValueGet("Bad Block Marker Offset", &offset);
    m_prog_api_p->SFValueGet("Bad Block Mark Masks", &masks);
    // Entry 63 holds the end code: an offset at or past it would replace it or lie outside.
    if (valid != 0 && offset >= kDescriptorEntries - 1) {
        m_SpecialMark_p.reset();
        m_prog_api_p->EventLogPost(skip::MarkerOffsetRangeLine(offset, kDescriptorEntries - 1).c_str());
        ThrowError(553, kLineOffset, kFile, skip::kMarkerOffsetOverRange);
    }
    // On 512-word pages of an 8-bit bus both word 0 and word 5 carry the mark.
    const auto marks = skip::SettingsMarkRuns(m_dev_word_size, m_page_size, {valid, offset, masks}, true);
    if (!marks) {
        m_SpecialMark_p.reset();
        ThrowError(553, kLineWidth, kFile, "device data width specified niether 16 nor 8!?");
    }
    skip::PlaceMarkRuns(m_SpecialMark_p, *marks);
}

bool BBMgr_Fennrick_NAND::BadBlocksReadNotify()
{
    const bool r = BadBlockMgr::BadBlocksReadNotify();
    if (!r) {
        // The five table blocks are programmed whatever the image holds there.
        for (u32 b = FirstTable(); b < FirstTable() + kTableBlocks; ++b)
            m_prog_api_p->SectorSelectSet(kProgramList, b, true);
        for (u32 b = m_dev_blocks - m_blk_bad_max; b < m_dev_blocks; ++b) {
            m_prog_api_p->SectorSelectSet(kEraseList, b, true);
            m_prog_api_p->SectorSelectSet(kProgramList, b, false);
        }
        MapTableGenerate();
    }
    m_prog_api_p->SectorSelectCommit();
    return r;
}

void BBMgr_Fennrick_NAND::MapTableGenerate()
{
    if (m_dev_blocks > kMaxDevice)
        ThrowError(553, kLineTooLarge, kFile, "BBM table is larger than one block");
    const fennrick::PageShape shape = Shape();
    const u32 area = m_RsvEdgeBlk - 4; // D - B - 5
    for (int s = 0; s < 4; ++s) {
        const std::size_t i = static_cast<std::size_t>(s);
        std::fill(m_Bbm[i].begin(), m_Bbm[i].end(), u8{0xFF});
        std::fill(m_Bbt[i].begin(), m_Bbt[i].end(), u8{0xFF});
        const u32 n = std::min(m_bad_blk_cnt[s], m_bad_blk_capacity);
        for (u32 j = 0; j < n; ++j) {
            BadBlkTable& e = m_bad_blk_table_p[s][j];
            if (!fennrick::UpdateBbt(m_Bbt[i], m_BbtPageCnt, shape, e.dwBadBlock))
                ThrowError(553, kLineBadBbt, kFile, "Bad BBT table");
            if (e.dwBadBlock + 5 <= m_RsvEdgeBlk) {
                e.dwReplaceBlock = FindReplacement(static_cast<u16>(j), s);
                fennrick::UpdateBbm(m_Bbm[i], shape, e.dwBadBlock, e.dwReplaceBlock, area);
            }
        }
    }
}

u32 BBMgr_Fennrick_NAND::FindReplacement(u32 index, int socket) const
{
    // The (index + 1)-th good block from D - B - 5 up; the base evaluation keeps the bad blocks
    // few enough for the area to hold them.
    u32 c = m_RsvEdgeBlk - 4, found = 0;
    for (; c < m_dev_blocks; ++c)
        if (!Bad(socket, c) && ++found == index + 1)
            break;
    return c;
}

void BBMgr_Fennrick_NAND::BlockNumTranslate(u32 logical, u32 physical[4])
{
    const u32 first = FirstTable();
    for (int s = 0; s < 4; ++s) {
        physical[s] = logical;
        if (logical < first) {
            if (const auto j = bbm::find_entry(BadBlockList(s), logical))
                physical[s] = j->dwReplaceBlock;
        } else if (logical < first + kTableBlocks) {
            // The (k + 1)-th good block counting down from the device's last.
            u32 k = logical - first, b = m_dev_blocks;
            while (b > 0) {
                --b;
                if (!Bad(s, b) && k-- == 0)
                    break;
            }
            physical[s] = b;
        }
    }
}

void BBMgr_Fennrick_NAND::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    const u32 first = FirstTable();
    if (block < first || block >= first + kTableBlocks) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    const u32 k = block - first; // 0 NFI, 1 BBT0, 2 BBT1, 3 BBM0, 4 BBM1
    for (std::size_t s = 0; s < 4; ++s) {
        if (page >= TablePages(k)) {
            data[s] = m_BlankPage_p.data();
            continue;
        }
        std::vector<u8>& table = k >= 3 ? m_Bbm[s] : m_Bbt[s];
        const std::span<u8> out(table.data() + std::size_t{page} * m_page_sz_bytes, m_page_sz_bytes);
        SealTablePage(out, k, page);
        data[s] = out.data();
    }
    mode = DATA_MODE_PER_SOCKET;
}

void BBMgr_Fennrick_NAND::SealTablePage(std::span<u8> out, u32 k, u32 page) const
{
    static constexpr const char (*kMarkers[kTableBlocks])[5] = {&NFI_MARKER, &BBT0_MARKER, &BBT1_MARKER, &BBM0_MARKER,
                                                                &BBM1_MARKER};
    fennrick::PlaceParity(out, Shape());
    if (page == 0)
        fennrick::InsertMarker(out, Shape(), *kMarkers[k]);
}

void BBMgr_Fennrick_NAND::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                      std::vector<std::vector<u8>>& laid)
{
    if (block >= m_dev_blocks || u64{block} + kTableBlocks + m_blk_bad_max < m_dev_blocks ||
        device.size() != m_page_sz_bytes)
        return;
    const std::span<const u8> main = device.Main(m_mainarea_sz_bytes);
    for (u32 k = 0; k < kTableBlocks; ++k) {
        if (page >= TablePages(k))
            continue;
        std::vector<u8> own(m_page_sz_bytes, 0xFF);
        std::copy(main.begin(), main.end(), own.begin());
        SealTablePage(own, k, page);
        if (std::find(laid.begin(), laid.end(), own) == laid.end())
            laid.push_back(std::move(own));
    }
}
