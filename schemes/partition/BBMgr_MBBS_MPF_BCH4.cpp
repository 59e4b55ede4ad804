// Multi bad block scheme multi partition style with a versioned BCH-4 bad-block table (id 249):
// group 1 of the MBBS partitions in place in U-Boot groups of blocks, each group copies of one
// block (a bad block written in no socket where it is bad; a socket in which it holds image data
// that no good block of its group holds failed at power-up), group 2 by the skip walk;
// per socket a main table and a mirror (two bits per block, BCH-4 per sector) in page 0 of the
// first two good blocks of a reserve at the top of the device, on the logical blocks
// m_dev_blocks - 1 and - 2. At power-up the tables a previous job left are read back (from the
// reserve's top down) and give the bad blocks of each socket that holds one (a socket without
// one has its marks read); they are written again with the version raised and every block
// listed bad since added.
// A job may list blocks that must be good; a socket with one of them bad fails.
#include <algorithm>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "bbm/two_bit_table.h"
#include "core/LM_Phapi.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/controller_ecc/flash_bbt.h"
#include "schemes/partition/mbbs_partitions.h"
#include "schemes/partition/mbbs_table.h"
#include "schemes/partition/slot_partition.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_MBBS_MPF_BCH4";
constexpr u32 kMainBytes = 2048;
constexpr u32 kShownGoodBlocks = 20;

constexpr u16 kLinePageSize = 151;
constexpr u16 kLineTableFormat = 156;
constexpr u16 kLineUbootGroup = 190;
constexpr u16 kLineLocation = 226;
constexpr u16 kLineNoMemory = 260;
constexpr u16 kLineToPhysical = 520;
constexpr u16 kLineToLogical = 545;
} // namespace

class BBMgr_MBBS_MPF_BCH4 final : public BBMgr_Qualcomm {
public:
    template <class... Args>
    explicit BBMgr_MBBS_MPF_BCH4(Args... args)
        : BBMgr_Qualcomm(args...), m_mbbs(m_prog_api_p, kFile), m_good_req_p(m_prog_api_p),
          m_bbt_location(m_dev_blocks - 1),
          m_bbt_page_p{HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p),
                       HostBuffer<u8>(m_prog_api_p)},
          m_bbt_phys_page_p{HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p),
                            HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p)}
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override { m_mbbs.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override { return 1; }
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    // The table pages are handed per socket, which the mass-storage engine's stream cannot
    // carry.
    bool StreamedImageSupported() override { return false; }
    // A block of the program list that no slot holds (the blocks below a first slot behind an
    // unused slot 0 stay in the list) has a device block in no socket: its pages are left out.
    // The two table blocks hold the table in page 0 and leave the image's other pages out.
    bool ImagePageReplaced(u32 block, u32) override
    {
        return block + 2 < m_dev_blocks ? !m_mbbs.Covers(block) : block < m_dev_blocks;
    }
    // A block of the U-Boot group area goes to no device of a socket where it is bad: the copies
    // in its group stand in for it.
    bbm::PageReplacement ImagePageReplacement(u32 block, u32 page) override
    {
        bbm::PageReplacement r = BadBlockMgr::ImagePageReplacement(block, page);
        if (block + 2 < m_dev_blocks && InUbootArea(block))
            for (int s = 0; s < 4; ++s)
                if (m_mbbs.Flagged(s, block))
                    r.left_out = static_cast<u8>(r.left_out | (1u << s));
        return r;
    }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override
    {
        block = static_cast<int>(m_bbt_location - static_cast<u32>(index));
        page = 0;
        return 1;
    }
    int BB_TableAnalyzeResult(int index, be16** words) override;
    int BB_TableGetNumPages() override { return static_cast<int>(m_bbt_reserved); }
    // Page 0 of a block of the table reserve, as a job writes its main table or mirror there:
    // the magic, two bits per block (the bad blocks its fields name), each sector's parity, 0xFF
    // elsewhere but for the version, which every job raises and is read as a field (or, where
    // the mark is read from it, laid with each value).
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    // Each socket that found a table takes its bad blocks from it, whatever the others found; a
    // socket without one has its marks read (BB_MarkScanSockets), or fails where "bad block
    // detection" = 1 takes the bad blocks from the tables alone. No table in any socket leaves
    // the power-up to the algorithm.
    bool BB_GetBadBlockInfo(u8* info) override;
    u8 BB_MarkScanSockets(u32) override { return m_no_table; }
    ~BBMgr_MBBS_MPF_BCH4() override;

    bool IsPartitionUsed(u32 k) const { return m_mbbs.IsPartitionUsed(k); }
    void ConvertLogicPageToPhysicalPage(u8* dst, const u8* src);
    void ConvertPhysicalPageToLogicPage(u8* dst, const u8* src);

private:
    void ReadRequiredGoodBlocks();
    void MapBlocks();
    void MapBlocks_BBT(int s);
    void FailImageOnTable(int s);
    void CreateBBT();
    bool Exists(int s) const { return (m_BBTExist >> s & 1) != 0; }
    // The sockets that take part in the power-up (bit s: socket index s).
    u8 Active() const;
    // Whether a used slot of group 1 holds `block`.
    bool InUbootArea(u32 block) const
    {
        for (u32 k = 0; k <= m_bbs_last_part && k < partition::kMbbsSlots; ++k)
            if (m_mbbs.IsPartitionUsed(k) && m_mbbs.m_part_start[k] <= block &&
                block - m_mbbs.m_part_start[k] < m_mbbs.m_part_size[k])
                return true;
        return false;
    }

    partition::MbbsPartitions m_mbbs;
    u32 m_bbs_last_part = 0;
    HostBuffer<u8> m_good_req_p;
    u32 m_bbt_location;
    u32 m_bbt_reserved = 4;
    u32 m_uboot_group = 3;
    u32 m_bbt_init_version = 0;
    bool m_bbt_version_reset = false;
    std::array<HostBuffer<u8>, 4> m_bbt_page_p;
    std::array<HostBuffer<u8>, 4> m_bbt_phys_page_p;
    u8 m_BBTExist = 0;
    u8 m_no_table = 0; // active sockets without a table read back, their marks read
};

BB_SCHEME_UNIT(BBMgr_MBBS_MPF_BCH4, "Multi bad block scheme multi partition style", kFile, 249)

void BBMgr_MBBS_MPF_BCH4::Initialize()
{
    BadBlockMgr::Initialize();
    FlashProgAPI& host = *m_prog_api_p;
    // The table page needs the 2048-byte main area and room for its magic and version.
    if (m_mainarea_sz_bytes != kMainBytes || m_page_sz_bytes < mbbs_table::kMinPageBytes)
        host.ExceptionThrow(553, kLinePageSize, kFile, "This BBM only support large page device.");
    if (m_dev_blocks > 4 * m_mainarea_sz_bytes)
        host.ExceptionThrow(553, kLineTableFormat, kFile, "BBTable format is wrong.");

    m_mbbs.ReadSlots(host, true);
    m_bbs_last_part = m_mbbs.ReadBound(host, 0, 0);
    dbgprintf("BBS %d End block 0x%X\n", 0, m_bbs_last_part);
    host.SFValueGet("MBBS BCH4: Blocks Group for U-Boot", &m_uboot_group);
    if (m_uboot_group == 0 || m_mbbs.m_part_length[m_bbs_last_part] % m_uboot_group != 0) {
        // The event log names the settings beside the scheme's words.
        host.EventLogPost(strprintf("\"ALG_MBBS: Partition %u Length\" = %u is not a multiple of \"MBBS BCH4: Blocks "
                                    "Group for U-Boot\" = %u.",
                                    m_bbs_last_part, m_mbbs.m_part_length[m_bbs_last_part], m_uboot_group)
                              .c_str());
        host.ExceptionThrow(553, kLineUbootGroup, kFile, "U-Boot Size must be multiple of Blocks Group.");
    }
    dbgprintf("MBBS BCH4: Blocks Group for U-Boot %d\n", static_cast<int>(m_uboot_group));
    m_mbbs.CheckInPlace(host, m_dev_blocks, 0, m_bbs_last_part, 1);
    // The skip group's slots are walked up to their End at power-up: one that ends behind the
    // device is refused here as well, before anything is erased.
    m_mbbs.CheckInPlace(host, m_dev_blocks, m_bbs_last_part + 1, partition::kMbbsSlots - 1, 1);
    m_mbbs.CheckSkipApart(host, m_bbs_last_part + 1);

    const bool version = host.SFValueGet("MBBS BCH4: BB-Table Init Version", &m_bbt_init_version) != 0;
    dbgprintf("MBBS BCH4: BB-Table Init Version %d\n", static_cast<int>(m_bbt_init_version));
    m_bbt_version_reset = version && m_bbt_init_version != 0;
    dbgprintf("MBBS BCH4: Reset BB-Table Version %d\n", m_bbt_version_reset ? 1 : 0);

    m_mbbs.Deselect(host, m_dev_blocks);

    host.SFValueGet("BB-Table location", &m_bbt_location);
    dbgprintf("BB-Table location %d\n", static_cast<int>(m_bbt_location));
    host.SFValueGet("BB-Table reserved block number", &m_bbt_reserved);
    dbgprintf("BB-Table reserved block number %d\n", static_cast<int>(m_bbt_reserved));
    if (m_bbt_location >= m_dev_blocks || m_bbt_reserved - 1 > m_bbt_location || m_bbt_reserved < 2)
        host.ExceptionThrow(553, kLineLocation, kFile, "BB-Table location or reserved block number error.");
    for (u32 j = 0; j < 2; ++j) {
        const u32 block = m_dev_blocks - 1 - j;
        if (host.SectorSelectGet(1, block))
            host.EventLogPost(
                strprintf("Warning: BBT reserved block %d may be replaced with BBT information!\n", static_cast<int>(block))
                    .c_str());
        host.SectorSelectSet(1, block, true);
    }
    host.SectorSelectCommit();

    m_mbbs.AllocateSocketMemory(host, m_dev_blocks);
    for (std::size_t s = 0; s < 4; ++s) {
        if (!m_bbt_page_p[s] && !m_bbt_page_p[s].allocate(m_page_sz_bytes, 0xFF))
            host.ExceptionThrow(553, kLineNoMemory, kFile, partition::kMbbsNoMemory);
        if (!m_bbt_phys_page_p[s] && !m_bbt_phys_page_p[s].allocate(m_page_sz_bytes, 0xFF))
            host.ExceptionThrow(553, kLineNoMemory, kFile, partition::kMbbsNoMemory);
    }
    ReadRequiredGoodBlocks();
}

void BBMgr_MBBS_MPF_BCH4::ReadRequiredGoodBlocks()
{
    FlashProgAPI& host = *m_prog_api_p;
    if (!m_good_req_p.allocate(m_dev_blocks, 0))
        host.ExceptionThrow(553, kLineNoMemory, kFile, partition::kMbbsNoMemory);
    host.EventLogPost("Good block information start");
    for (u32 i = 0; i < m_dev_blocks; ++i) {
        u32 v = 0;
        if (!host.SFValueGet(strprintf("Good Block %d number", static_cast<int>(i)).c_str(), &v))
            break;
        if (v >= m_dev_blocks)
            continue;
        m_good_req_p[v] = 1;
        if (i < kShownGoodBlocks)
            host.EventLogPost(strprintf("%d. block %d must be good", static_cast<int>(i), static_cast<int>(v)).c_str());
        else if (i == kShownGoodBlocks)
            host.EventLogPost("Only 20 items listed");
    }
    host.EventLogPost("Good block information end");
}

BBMgr_MBBS_MPF_BCH4::~BBMgr_MBBS_MPF_BCH4()
{
    dbgputs("BBMgr_MBBS_MPF_BCH4: dtor\n");
    m_mbbs.Release();
    for (std::size_t s = 0; s < 4; ++s) {
        m_bbt_page_p[s].reset();
        m_bbt_phys_page_p[s].reset();
    }
    m_good_req_p.reset();
}

// Every socket's flags from its list; a socket with a required good block among them fails
// (one report for all); then the maps and the tables.
bool BBMgr_MBBS_MPF_BCH4::BadBlocksReadNotify()
{
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (stop)
        return true;
    FlashProgAPI& host = *m_prog_api_p;
    u8 failed = 0;
    for (int s = 0; s < 4; ++s) {
        m_mbbs.FlagSocket(s, BadBlockList(s));
        for (const bbm::BadBlkTable& e : BadBlockList(s)) {
            if (e.dwBadBlock < m_good_req_p.size() && m_good_req_p[e.dwBadBlock] != 0) {
                host.EventLogPost(strprintf("Dut %d found bad block at %d", socket_number(s), static_cast<int>(e.dwBadBlock)).c_str());
                failed = static_cast<u8>(failed | 1u << s);
                break;
            }
        }
    }
    if (failed != 0 && host.SocketFailReport(AlgorithmTypes::READ, failed, 0, 0xFF) == 0)
        stop = true;
    if (!stop) {
        MapBlocks();
        CreateBBT();
    }
    return stop;
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks()
{
    FlashProgAPI& host = *m_prog_api_p;
    for (int s = 0; s < 4; ++s) {
        // The blocks of a U-Boot group are copies of one block: a good one serves.
        const partition::InPlaceRule uboot{1, m_uboot_group, true};
        m_mbbs.MapInPlace(host, s, 0, m_bbs_last_part, uboot);
        m_mbbs.MapSkip(host, s, m_bbs_last_part + 1, BadBlockList(s));
        MapBlocks_BBT(s);
        FailImageOnTable(s);
        m_mbbs.FailDroppedData(host, s, 0, m_bbs_last_part, uboot, m_pages_per_blk, m_page_sz_bytes);
    }
}

// A partition that reaches into the table reserve can lay an image block on the block that
// takes a table: the block would be programmed twice and one of them lost, so the socket fails
// instead.
void BBMgr_MBBS_MPF_BCH4::FailImageOnTable(int s)
{
    FlashProgAPI& host = *m_prog_api_p;
    const u32 n = m_dev_blocks;
    bbm::FailFirstImageOnTable(
        host, s, n - 2, {m_mbbs.At(s, n - 1), m_mbbs.At(s, n - 2)}, SocketNumChange(static_cast<u32>(s) + 1),
        [this, s](u32 l) { return m_mbbs.At(s, l); }, [&host](u32 l) { return host.SectorSelectGet(1, l) != 0; });
}

// The main table on the first good block of the reserve from its top down, the mirror on the
// second. The two table blocks take no other entry: where a slot reaches them, its walk's
// entries give way (a table without a good block gets no page rather than the walk's block).
void BBMgr_MBBS_MPF_BCH4::MapBlocks_BBT(int s)
{
    m_mbbs.SetMap(s, m_dev_blocks - 1, partition::kNoBlock);
    m_mbbs.SetMap(s, m_dev_blocks - 2, partition::kNoBlock);
    u32 found = 0;
    for (u32 i = 0; i < m_bbt_reserved && found < 2; ++i) {
        const u32 c = m_bbt_location - i;
        if (!m_mbbs.Flagged(s, c)) {
            m_mbbs.SetMap(s, m_dev_blocks - 1 - found, c);
            ++found;
        }
    }
    if (found == 0) {
        const auto socket = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
        m_prog_api_p->EventLogPost(strprintf("Not enough blocks to store BBTable on SKT %d \n", socket).c_str());
        m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
    }
}

// The version of every socket's table raised by one; a socket without a table read back gets a
// fresh one from its flags; a job's version value replaces every version. A table read back
// keeps its bad blocks and takes the blocks listed bad besides (a block whose mark was found
// since the table was written), so that the table written again calls no listed block good; of
// the page read nothing else is carried over, so that a mark on the block it was read from
// never reaches the good blocks the table is written to.
void BBMgr_MBBS_MPF_BCH4::CreateBBT()
{
    for (int s = 0; s < 4; ++s) {
        HostBuffer<u8>& page = m_bbt_page_p[static_cast<std::size_t>(s)];
        page[mbbs_table::kVersionOffset] = static_cast<u8>(page[mbbs_table::kVersionOffset] + 1);
        dbgprintf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d BB-Table version %d\n", socket_number(s), page[mbbs_table::kVersionOffset]);
        if (!Exists(s)) {
            page.fill(0xFF);
            dbgprintf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d Update BB-Table\n", socket_number(s));
        } else {
            mbbs_table::Renew(page.span(), m_dev_blocks);
        }
        for (u32 b = 0; b < m_dev_blocks; ++b)
            if (m_mbbs.Flagged(s, b))
                flashbbt::MarkBlockBad(page.span(), b, flashbbt::Layout::Contiguous, mbbs_table::kTableBytes);
        if (m_bbt_version_reset)
            page[mbbs_table::kVersionOffset] = static_cast<u8>(m_bbt_init_version);
    }
}

void BBMgr_MBBS_MPF_BCH4::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    mode = DATA_MODE_GANG;
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block + 2 < m_dev_blocks) {
        m_mbbs.WithholdUnmapped(block, mode, data);
        return;
    }
    // Pages 1 and up of the two table blocks go to no socket.
    if (page != 0) {
        mode = DATA_MODE_GANG;
        std::fill_n(data, 4, nullptr);
        return;
    }
    const auto table = static_cast<mbbs_table::Table>(m_dev_blocks - 1 - block);
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < 4; ++s) {
        const auto i = static_cast<std::size_t>(s);
        // A socket whose reserve has no block for this table gets no page.
        if (m_mbbs.At(s, block) == partition::kNoBlock) {
            data[s] = nullptr;
            continue;
        }
        mbbs_table::Seal(m_bbt_page_p[i].span(), table);
        ConvertLogicPageToPhysicalPage(m_bbt_phys_page_p[i].get(), m_bbt_page_p[i].get());
        BBMgr_SwapEndian(m_bbt_phys_page_p[i].get(), 0, nullptr, 0);
        data[s] = m_bbt_phys_page_p[i].get();
    }
}

void BBMgr_MBBS_MPF_BCH4::ConvertLogicPageToPhysicalPage(u8* dst, const u8* src)
{
    if (!dst || !src)
        m_prog_api_p->ExceptionThrow(553, kLineToPhysical, kFile, "ConvertLogicPageToPhysicalPage() Parameter error");
    mbbs_table::LogicalToPhysical({dst, m_page_sz_bytes}, {src, m_page_sz_bytes});
}

void BBMgr_MBBS_MPF_BCH4::ConvertPhysicalPageToLogicPage(u8* dst, const u8* src)
{
    if (!dst || !src)
        m_prog_api_p->ExceptionThrow(553, kLineToLogical, kFile, "ConvertPhysicalPageToLogicPage() Parameter error");
    mbbs_table::PhysicalToLogical({dst, m_page_sz_bytes}, {src, m_page_sz_bytes});
}

u8 BBMgr_MBBS_MPF_BCH4::Active() const
{
    u8 active = 0;
    for (int s = 0; s < 4; ++s)
        if (m_prog_api_p->SocketStateGet(static_cast<u16>(4 - s)) == 1)
            active = static_cast<u8>(active | 1u << s);
    return active;
}

int BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark()
{
    m_BBTExist = static_cast<u8>(0xF0 | (~Active() & 0x0F));
    m_no_table = 0;
    for (int s = 0; s < 4; ++s) {
        m_bbt_page_p[static_cast<std::size_t>(s)].fill(0xFF);
        m_bbt_phys_page_p[static_cast<std::size_t>(s)].fill(0xFF);
    }
    return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult(int, be16** words)
{
    for (int s = 0; s < 4; ++s) {
        const auto i = static_cast<std::size_t>(s);
        if (Exists(s) || !words[s])
            continue;
        BBTable_Flexmemcpy(m_bbt_phys_page_p[i].get(), words[s], 0, 0);
        ConvertPhysicalPageToLogicPage(m_bbt_page_p[i].get(), m_bbt_phys_page_p[i].get());
        BBMgr_SwapEndian(m_bbt_page_p[i].get(), 0, nullptr, 0);
        if (mbbs_table::HasMagic(m_bbt_page_p[i].span()))
            m_BBTExist = static_cast<u8>(m_BBTExist | 1u << s);
    }
    return (m_BBTExist & 0x0F) == 0x0F ? 0 : 1;
}

void BBMgr_MBBS_MPF_BCH4::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                      std::vector<std::vector<u8>>& laid)
{
    if (page != 0 || block > m_bbt_location || block + m_bbt_reserved <= m_bbt_location ||
        device.size() != m_page_sz_bytes || m_page_sz_bytes < mbbs_table::kMinPageBytes)
        return;
    // The table's bytes for the device's blocks, in each sector's place on the device (whole bus
    // words of them), and the version byte, which moves with its bus word where the device's
    // words are swapped.
    const u32 wide = m_dev_word_size == 2 ? 1u : 0u;
    const u32 tableBytes = std::min((m_dev_blocks + 3) / 4, mbbs_table::kTableBytes);
    std::vector<u8> physical(m_page_sz_bytes, 0xFF);
    for (u32 k = 0; k * mbbs_table::kSectorBytes < tableBytes; ++k) {
        const u32 at = k * (mbbs_table::kSectorBytes + mbbs_table::kParityBytes);
        const u32 count = (std::min(tableBytes - k * mbbs_table::kSectorBytes, mbbs_table::kSectorBytes) + wide) & ~wide;
        const std::span<const u8> field = device.Take(at, count);
        std::copy(field.begin(), field.end(), physical.begin() + at);
    }
    // Where the mark is read from the version byte, the page is the table's with any version a
    // job writes there, 0x00 (the one after 0xFF) among them: it is laid with each, and a mark
    // set on that byte alone cannot be told from version 0x00.
    const u32 version = mbbs_table::kVersionOffset ^ wide;
    const bool any_version = device.AtMark(version);
    physical[version] = any_version ? u8{0xFF} : device.Byte(version);
    BBMgr_SwapEndian(physical.data(), 0, nullptr, 0);
    std::vector<u8> logical(m_page_sz_bytes);
    mbbs_table::PhysicalToLogical(logical, physical);
    mbbs_table::Renew(logical, m_dev_blocks);
    for (const mbbs_table::Table t : {mbbs_table::kMain, mbbs_table::kMirror}) {
        mbbs_table::Seal(logical, t);
        std::vector<u8> own(m_page_sz_bytes);
        mbbs_table::LogicalToPhysical(own, logical);
        BBMgr_SwapEndian(own.data(), 0, nullptr, 0);
        for (u32 v = 0; any_version && v <= 0xFF; ++v) {
            own[version] = static_cast<u8>(v);
            laid.push_back(own);
        }
        if (!any_version)
            laid.push_back(std::move(own));
    }
}

bool BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo(u8* info)
{
    const u8 active = Active();
    if (!info || (m_BBTExist & active) == 0)
        return false;
    m_no_table = static_cast<u8>(active & ~m_BBTExist & 0x0F);
    u32 detection = 0;
    m_prog_api_p->SFValueGet("bad block detection", &detection);
    for (int s = 0; s < 4; ++s) {
        if (!(m_no_table & 1u << s) || detection != 1)
            continue;
        m_prog_api_p->EventLogPost(
            strprintf("No bad block table was read back on Skt%d\n", socket_number(s)).c_str());
        m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
    }
    for (int s = 0; s < 4; ++s) {
        if (!(active & m_BBTExist & 1u << s))
            continue;
        flashbbt::ForEachBadBlock(m_bbt_page_p[static_cast<std::size_t>(s)].span(), mbbs_table::kTableBytes,
                                  m_dev_blocks, flashbbt::Layout::Contiguous,
                                  [info, s](u32 block, u32) { info[block] = static_cast<u8>(info[block] | 1u << s); });
    }
    return true;
}
