// The generic multiple-partition scheme with a flash bad-block table for a U-Boot target
// (id 184): per socket the main table ("Bbt0") in page 0 of the device's last block and the
// mirror ("1tbB") in page 0 of the block below, both built in the separated layout (2048 table
// bytes, then the spare data), given the i.MX NFC Reed-Solomon parity per 512-byte sector and
// interleaved into four chunks of 512 main and 16 spare bytes; the other pages of the two blocks
// are written with 0xFF. A socket whose bad blocks push an image block onto one of the two table
// blocks fails at power-up. At power-up the scheme has page 0 of every block compared at words
// 512, 517 and 2048 and takes the result as the bad-block information; a block the compare
// does not find bad in a socket is then judged by its factory marks there, so that a
// factory-bad block (marked in its spare area only) counts as bad.
#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "bbm/two_bit_table.h"
#include "core/LM_Phapi.h"
#include "ecc/NfcReedSolomon.h"
#include "platform/strfmt.h"
#include "schemes/partition/BBMgr_GenericMPF.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_MPF_Uboot";
constexpr const char* kNoMemory = "Not Enough Available memory.";
constexpr const char* kTooLarge = "Bad block manager does not support creating tables larger than 1 page.";

constexpr u32 kMainBytes = 2048;  // the only main area the interleaving knows
constexpr u32 kSpareBytes = 64;   // spare bytes the interleaving moves
constexpr u32 kSector = 512;      // main bytes per chunk
constexpr u32 kChunkSpare = 16;   // spare bytes per chunk
constexpr u32 kSpareData = 7;     // spare bytes of a chunk under its parity
constexpr u32 kTableAreaBlocks = 4; // a bad block among the last four fails the socket
constexpr u16 kExpectedWord = 0x00FF;
constexpr u16 kIgnoredByte = 0x00FF; // mask of a word compared in its high byte only
constexpr u16 kWholeWord = 0x0000;
constexpr u32 kCheckedWords[] = {512, 517, 2048};

enum TableType : int { kMainTable = 1, kMirrorTable = 2 };
// The signature and its terminating zero at the start of the spare area.
constexpr std::array<u8, 5> kMainSignature{0x42, 0x62, 0x74, 0x30, 0x00};   // "Bbt0"
constexpr std::array<u8, 5> kMirrorSignature{0x31, 0x74, 0x62, 0x42, 0x00}; // "1tbB"

constexpr u16 kLineMarkLists = 75;
constexpr u16 kLineInfo = 92;
constexpr u16 kLineOnePage = 120;
constexpr u16 kLinePageSize = 124;

// The parity of the 519 bytes d[0 .. 518] of a chunk whose byte 519 is 0xFF into e[7 .. 15];
// e[0 .. 6] are left alone.
void calc_ecc(std::span<const u8, kSector + kSpareData> d, std::span<u8, kChunkSpare> e)
{
    std::array<u8, kNfcChunkBytes> chunk;
    chunk.fill(0xFF);
    std::copy(d.begin(), d.end(), chunk.begin());
    std::array<u8, kNfcParityBytes> parity{};
    ComputeNFC_ECC_IMX35(chunk, parity, 0);
    std::copy(parity.begin(), parity.end(), e.begin() + kSpareData);
}
} // namespace

class BBMgr_MPF_Uboot final : public BBMgr_GenericMPF {
public:
    template <class... Args>
    explicit BBMgr_MPF_Uboot(Args... args)
        : BBMgr_GenericMPF(args...), m_blank_page_p(m_dev_page_sz_bytes, 0xFF),
          m_bbt_page_p{std::vector<u8>(m_dev_page_sz_bytes, 0xFF), std::vector<u8>(m_dev_page_sz_bytes, 0xFF),
                       std::vector<u8>(m_dev_page_sz_bytes, 0xFF), std::vector<u8>(m_dev_page_sz_bytes, 0xFF)}
    {
        const u32 p = m_dev_page_sz_bytes;
        m_mark_expected_p.reset(new (std::nothrow) u16[p]);
        m_mark_mask_p.reset(new (std::nothrow) u16[p]);
        if (!m_mark_expected_p || !m_mark_mask_p)
            m_prog_api_p->ExceptionThrow(553, kLineMarkLists, kNoMemory, nullptr);
        std::fill_n(m_mark_expected_p.get(), p, kExpectedWord);
        std::fill_n(m_mark_mask_p.get(), p, kIgnoredByte);
        for (u32 w : kCheckedWords)
            if (w < p)
                m_mark_mask_p[w] = kWholeWord;
        m_bbt_block_info_p.reset(new (std::nothrow) u8[m_dev_blocks]());
        if (!m_bbt_block_info_p)
            m_prog_api_p->ExceptionThrow(553, kLineInfo, kNoMemory, nullptr);
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    using BBMgr_GenericMPF::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override
    {
        std::fill_n(m_bbt_block_info_p.get(), m_dev_blocks, u8{0});
        return 1;
    }
    int BB_MarkQueryPage(int n, int block, int& page, u16* expected, u16* mask) override;
    u16 BB_MarkAnalyzePageResult(int n, int block, u16* words) override;
    int BB_MarkGetNumPages(int) override { return 1; }
    bool BB_GetBadBlockInfo(u8* info) override
    {
        std::copy_n(m_bbt_block_info_p.get(), m_dev_blocks, info);
        return true;
    }
    // The page check finds the blocks this scheme's target marked; a manufacturer's mark lies in
    // the spare area, where the check does not look: every socket in which the check did not
    // find the block bad has its marks read too.
    u8 BB_MarkScanSockets(u32 block) override
    {
        return block < m_dev_blocks ? static_cast<u8>(~m_bbt_block_info_p[block] & 0x0F) : 0;
    }
    // The table pages are handed per socket, which the mass-storage engine's stream cannot
    // carry.
    bool StreamedImageSupported() override { return false; }
    // Every page of the two table blocks: the table in page 0, 0xFF in the others.
    bool ImagePageReplaced(u32 block, u32) override { return m_dev_blocks >= 2 && block >= m_dev_blocks - 2; }
    // Page 0 of the last block (the main table) or of the block below (the mirror): the table
    // page as PageDataGet writes it, its table bytes (an earlier job's entries) taken from the
    // device page where the interleaving puts them.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    ~BBMgr_MPF_Uboot() override = default;

    void GetBlankPage(DATA_MODE_E& mode, u8* data[4]);
    void GetBBTable(int type, DATA_MODE_E& mode, u8* data[4]);
    void GenerateBBTable(int type, std::span<u8> buf, std::span<const bbm::BadBlkTable> list) const;
    // 0xFF throughout and the signature of table `type` at the start of the spare area.
    void LayTableHead(int type, std::span<u8> buf) const;
    void InsertECCInPage(std::span<u8> page) const;
    void PopulateSubPageBuffer(u32 i, std::span<const u8> page, std::span<u8, kSector + kSpareData> d) const;
    void CopyECCToPageBuffer(u32 i, std::span<u8> page, std::span<const u8, kChunkSpare> e) const;
    static void RearrangePageBuffer(std::span<u8> page);

private:
    std::vector<u8> m_blank_page_p;
    std::array<std::vector<u8>, 4> m_bbt_page_p;
    std::unique_ptr<u16[]> m_mark_expected_p; // per page byte, the expected word
    std::unique_ptr<u16[]> m_mark_mask_p;     // per page byte, the compare mask
    std::unique_ptr<u8[]> m_bbt_block_info_p; // per block, bit s: the check found it bad in socket s
};

BB_SCHEME_UNIT(BBMgr_MPF_Uboot, "Multiple Partition Uboot", kFile, 184)

// The generic scheme's partitions, each used one ending within the device; a page of 2048 main
// and at least 64 spare bytes, the layout the interleaving knows; a table of one page's main
// area; both table blocks in program list 1.
void BBMgr_MPF_Uboot::Initialize()
{
    BBMgr_GenericMPF::Initialize();
    FlashProgAPI& host = *m_prog_api_p;
    if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes < kSpareBytes)
        ThrowError(553, kLinePageSize, kFile, "Page Size is not supported");
    if (m_mainarea_sz_bytes < m_dev_blocks / 4)
        host.ExceptionThrow(553, kLineOnePage, kTooLarge, nullptr);
    if (m_dev_blocks >= 2) {
        for (u32 b : {m_dev_blocks - 2, m_dev_blocks - 1}) {
            host.SectorSelectSet(1, b, true);
            host.SectorSelectCommit();
        }
    }
}

// The two table blocks stay on their own numbers.
void BBMgr_MPF_Uboot::BlockNumTranslate(u32 logical, u32 physical[4])
{
    if (logical < m_dev_blocks - 2) {
        BBMgr_GenericMPF::BlockNumTranslate(logical, physical);
        return;
    }
    std::fill_n(physical, 4, logical);
}

void BBMgr_MPF_Uboot::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    if (block < m_dev_blocks - 2) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    if (page != 0) {
        GetBlankPage(mode, data);
        return;
    }
    GetBBTable(static_cast<int>(m_dev_blocks - block), mode, data);
    for (std::size_t s = 0; s < 4; ++s)
        InsertECCInPage(m_bbt_page_p[s]);
}

// The generic scheme's evaluation and maps; then every socket with a listed bad block among the
// device's last four blocks is failed; then, where the maps were built, every other socket in
// which a partition's walk over its bad blocks lays an image block of the program list onto
// one of the two table blocks, which would be programmed twice.
bool BBMgr_MPF_Uboot::BadBlocksReadNotify()
{
    const bool stop = BBMgr_GenericMPF::BadBlocksReadNotify();
    FlashProgAPI& host = *m_prog_api_p;
    const u32 first = m_dev_blocks >= kTableAreaBlocks ? m_dev_blocks - kTableAreaBlocks : 0;
    for (int s = 0; s < 4; ++s) {
        for (const bbm::BadBlkTable& e : BadBlockList(s)) {
            if (e.dwBadBlock < first)
                continue;
            host.EventLogPost(strprintf("Device failed due to bad block in table area: skt:%d blkNum:%d", socket_number(s),
                                        static_cast<int>(e.dwBadBlock))
                                  .c_str());
            host.SocketFailReport(AlgorithmTypes::OP_BB_DETECT, static_cast<u8>(1u << s), e.dwBadBlock << 12, 0);
            break;
        }
    }
    if (stop || m_dev_blocks < 2)
        return stop;
    const u32 main = m_dev_blocks - 1, mirror = m_dev_blocks - 2;
    for (int s = 0; s < 4; ++s) {
        const u32 dut = SocketNumChange(static_cast<u32>(s) + 1);
        if (host.SocketStateGet(static_cast<u16>(dut)) != SKT_STATE_ACTIVE)
            continue;
        const HostBuffer<u32>& map = m_slots.Map(s);
        bbm::FailFirstImageOnTable(
            host, s, mirror, {main, mirror}, dut, [&map](u32 l) { return l < map.size() ? map[l] : partition::kNoBlock; },
            [&host](u32 l) { return host.SectorSelectGet(1, l) != 0; });
    }
    return stop;
}

// Page 0 of each block, its words compared whole at 512, 517 and 2048 and in their high byte
// elsewhere; the algorithm's arrays hold one entry per bus word of the page.
int BBMgr_MPF_Uboot::BB_MarkQueryPage(int n, int, int& page, u16* expected, u16* mask)
{
    page = n;
    const u32 entries = std::min(m_page_words, m_dev_page_sz_bytes);
    std::copy_n(m_mark_expected_p.get(), entries, expected);
    std::copy_n(m_mark_mask_p.get(), entries, mask);
    return 1;
}

// A block is bad in the sockets whose three checked words all differed. A word past the page
// (word 2048 on a 16-bit bus) does not count.
u16 BBMgr_MPF_Uboot::BB_MarkAnalyzePageResult(int, int block, u16* words)
{
    u16 v = 0xFFFF;
    for (u32 w : kCheckedWords)
        if (w < m_page_words)
            v = static_cast<u16>(v & words[w]);
    v &= 0xFF;
    if (v != 0 && block >= 0 && static_cast<u32>(block) < m_dev_blocks)
        m_bbt_block_info_p[static_cast<u32>(block)] = static_cast<u8>(v);
    return 0;
}

void BBMgr_MPF_Uboot::GetBlankPage(DATA_MODE_E& mode, u8* data[4])
{
    mode = DATA_MODE_GANG;
    data[0] = m_blank_page_p.data();
}

void BBMgr_MPF_Uboot::GetBBTable(int type, DATA_MODE_E& mode, u8* data[4])
{
    mode = DATA_MODE_PER_SOCKET;
    for (std::size_t s = 0; s < 4; ++s) {
        GenerateBBTable(type, m_bbt_page_p[s], BadBlockList(static_cast<int>(s)));
        data[s] = m_bbt_page_p[s].data();
    }
}

// 0xFF throughout, the signature at the start of the spare area, and block b's two bits at
// table byte b div 4 cleared for each listed block.
void BBMgr_MPF_Uboot::GenerateBBTable(int type, std::span<u8> buf, std::span<const bbm::BadBlkTable> list) const
{
    LayTableHead(type, buf);
    for (const bbm::BadBlkTable& e : list) {
        const u32 b = e.dwBadBlock;
        if (b / 4 < buf.size())
            buf[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    }
}

void BBMgr_MPF_Uboot::LayTableHead(int type, std::span<u8> buf) const
{
    std::fill(buf.begin(), buf.end(), u8{0xFF});
    if (type == kMainTable)
        std::copy(kMainSignature.begin(), kMainSignature.end(), buf.begin() + m_mainarea_sz_bytes);
    else if (type == kMirrorTable)
        std::copy(kMirrorSignature.begin(), kMirrorSignature.end(), buf.begin() + m_mainarea_sz_bytes);
}

void BBMgr_MPF_Uboot::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                  std::vector<std::vector<u8>>& laid)
{
    if (page != 0 || m_dev_blocks < 2 || block < m_dev_blocks - 2 || block >= m_dev_blocks ||
        device.size() != m_dev_page_sz_bytes || m_mainarea_sz_bytes != kMainBytes)
        return;
    std::vector<u8> own(m_dev_page_sz_bytes);
    LayTableHead(static_cast<int>(m_dev_blocks - block), own);
    // The entries of the device's blocks: table byte t of sector t div 512 lies in its chunk,
    // 16 bytes on for each chunk before it.
    const u32 entries = std::min(kMainBytes, m_dev_blocks / 4 + (m_dev_blocks % 4 != 0));
    for (u32 t = 0; t < entries; t += kSector) {
        const u32 n = std::min(kSector, entries - t);
        const std::span<const u8> run = device.Take(t + kChunkSpare * (t / kSector), n);
        if (run.size() != n)
            return;
        std::copy(run.begin(), run.end(), own.begin() + t);
    }
    InsertECCInPage(own);
    laid.push_back(std::move(own));
}

// Each sector's parity under its spare data, then the page interleaved.
void BBMgr_MPF_Uboot::InsertECCInPage(std::span<u8> page) const
{
    for (u32 i = 0; i < m_mainarea_sz_bytes / kSector; ++i) {
        std::array<u8, kSector + kSpareData> d{};
        std::array<u8, kChunkSpare> e{};
        PopulateSubPageBuffer(i, page, d);
        calc_ecc(d, e);
        CopyECCToPageBuffer(i, page, e);
    }
    RearrangePageBuffer(page);
}

void BBMgr_MPF_Uboot::PopulateSubPageBuffer(u32 i, std::span<const u8> page, std::span<u8, kSector + kSpareData> d) const
{
    std::copy_n(page.begin() + std::size_t{kSector} * i, kSector, d.begin());
    std::copy_n(page.begin() + m_mainarea_sz_bytes + std::size_t{kChunkSpare} * i, kSpareData, d.begin() + kSector);
}

void BBMgr_MPF_Uboot::CopyECCToPageBuffer(u32 i, std::span<u8> page, std::span<const u8, kChunkSpare> e) const
{
    std::copy(e.begin() + kSpareData, e.end(),
              page.begin() + m_mainarea_sz_bytes + std::size_t{kChunkSpare} * i + kSpareData);
}

// Chunk c of the first 2112 bytes: main bytes 512c .. 512c + 511, then spare bytes 16c ..
// 16c + 15; the bytes behind stay.
void BBMgr_MPF_Uboot::RearrangePageBuffer(std::span<u8> page)
{
    const std::vector<u8> separated(page.begin(), page.begin() + kMainBytes + kSpareBytes);
    for (u32 c = 0; c < kMainBytes / kSector; ++c) {
        const auto chunk = page.begin() + std::size_t{kSector + kChunkSpare} * c;
        std::copy_n(separated.begin() + std::size_t{kSector} * c, kSector, chunk);
        std::copy_n(separated.begin() + kMainBytes + std::size_t{kChunkSpare} * c, kChunkSpare, chunk + kSector);
    }
}
