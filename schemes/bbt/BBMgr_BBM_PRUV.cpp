// The PRUV scheme (id 75): the QMP partitions with their bad blocks skipped, a flash bad-block
// table ("Bbt0" and its mirror "1tbB", two bits a block, 00 bad) in page 0 of each socket's two
// highest good blocks with a 3-byte Hamming parity per sector in the spare area, and two block
// heads (software version, the physical offsets of a partition's blocks, a word CRC), each
// written into the first three logical blocks of its partition. At power-up the scheme reads
// the tables an earlier programming left instead of scanning the marks.
#include <algorithm>
#include <array>
#include <cstring>

#include "bbm/SchemeUnit.h"
#include "bbm/two_bit_table.h"
#include "core/LM_Phapi.h"
#include "platform/build_stamp.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/bbt/pruv_pages.h"
#include "schemes/bbt/slot_ends.h"
#include "schemes/partition/slot_partition.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_BBM_PRUV";
constexpr const char* kUnitTime = "16:02:37";
constexpr const char* kNoMemory = "No memory while Malloc";

constexpr u16 kLinePageSize = 241;
constexpr u16 kLineSetting = 286;
constexpr u16 kLineNoMemory = 301;
constexpr u16 kLinePreProg = 652;
constexpr u16 kLineSignature = 842;
constexpr u16 kLineHeadMemory = 911;
constexpr u16 kLineFlexmemcpy = 1013;

constexpr int kEraseList = 0;
constexpr int kProgramList = 1;

constexpr const char* kSwVersionKey = "PRUV: SwVersion";
constexpr const char* kTotalBlocksKey = "PRUV: TotalBlocks";
constexpr const char* kHeadPartitionKey = "PRUV: BlockHeadStartPartition";
constexpr u32 kDefaultHeadPartition = 2;
constexpr u32 kTableMainBytes = 2048; // the only main area the table and head pages fit
constexpr u32 kGroupBytesSet = 7;      // parity, "AFM" and the line-parity byte of a spare group
// The table pages lie in the last four blocks of a socket that the scheme lets pass: where a
// later job looks for them.
constexpr int kTablePages = 4;

// The partitions: the QMP keys and checks, no special mark descriptor, any page size (the
// scheme checks its own).
constexpr partition::SlotVariant kPruvSlots{
    .file = kFile,
    .no_memory = kNoMemory,
};
} // namespace

class BBMgr_BBM_PRUV final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_BBM_PRUV(Args... args)
        : SlotPartitionScheme(kPruvSlots, args...), m_bbt_info_p(m_prog_api_p),
          m_table_p{Buf(), Buf(), Buf(), Buf()}, m_page_p{Buf(), Buf(), Buf(), Buf()},
          m_head_a_p{Buf(), Buf(), Buf(), Buf()}, m_head_b_p{Buf(), Buf(), Buf(), Buf()},
          m_read_p{Buf(), Buf(), Buf(), Buf()}
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_BBM_PRUV() override;

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void NewDevicesNotify() override
    {
        BadBlockMgr::NewDevicesNotify();
        m_bbt_found_blk.fill(0);
    }
    bool BadBlocksReadNotify() override;
    // Its own pages go to the devices per socket from the scheme's buffers, which the
    // Stratoflux engine cannot stream.
    bool StreamedImageSupported() override { return false; }
    int GetNumBlocksPreProg() override { return 2; }
    u32 GetPreProgBlock(u32 index, u32* physical) override;
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override
    {
        m_bbt_found_index = -1;
        m_bbt_info_p.fill(0);
        return 1;
    }
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, be16** words) override;
    int BB_TableGetNumPages() override { return kTablePages; }
    bool BB_GetBadBlockInfo(u8* info) override;
    bool OwnPageWithMarkByte(u32& block, u32& page) override;
    // A table page (page 0 of a block the read-back looks at), either copy, over the table of the
    // job that wrote it; a head page (a block of the two head partitions as far up as their skip
    // walk may move a head) over that job's head: its version, entries and CRC read back, zero
    // between them.
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    // Page 0 of the two table blocks and every page of the head blocks are the scheme's.
    bool ImagePageReplaced(u32 block, u32 page) override;

protected:
    // A used partition's End must name a device block.
    void SlotsRead() override
    {
        if (const std::optional<std::string> fault = bbt::EndPastDevice(m_slots, m_dev_blocks))
            ThrowError(553, bbt::kLineEndPastDevice, kFile, fault->c_str());
    }

public:

private:
    HostBuffer<u8> Buf() { return HostBuffer<u8>(m_prog_api_p); }
    void Require(bool obtained, u16 line, const char* text) const
    {
        if (!obtained)
            ThrowError(553, line, kFile, text);
    }
    void ReadHeadSettings();
    void CheckHeadSettings() const;
    void AllocateBuffers();
    // Socket s's table entries: logical blocks N - 1 and N - 2 on its two highest good blocks;
    // a copy below the last four blocks fails the socket, and so does a partition too short for
    // its head copies or an image block that would land on a table block.
    void SocketMapped(int s) override;
    // Whether partition slot k holds one of the heads.
    bool HeadPartition(u32 k) const { return k + 1 == m_BlockHeadStartPartition || k == m_BlockHeadStartPartition; }
    void MapBBT();
    void GenerateBlockHead();
    // The table page of socket s for logical block `block` (N - 1 main, N - 2 mirror).
    void TablePage(int s, u32 block);
    // Page `page` of a head into socket s's page buffer.
    void HeadPage(int s, const HostBuffer<u8>& head, u32 page);
    void SelectTableBlock(u32 block, bool enable);
    u32 HeadStart(u32 k) const { return m_slots.m_PartStart[k]; }

    u32 m_SwVersion = 0;
    u32 m_TotalBlocks = 0;
    u32 m_BlockHeadStartPartition = kDefaultHeadPartition;
    HostBuffer<u8> m_bbt_info_p;             // per block, bit s: bad in socket s's table
    std::array<HostBuffer<u8>, 4> m_table_p; // the table, groups of four reversed
    std::array<HostBuffer<u8>, 4> m_page_p;
    std::array<HostBuffer<u8>, 4> m_head_a_p;
    std::array<HostBuffer<u8>, 4> m_head_b_p;
    std::array<HostBuffer<u8>, 4> m_read_p;
    int m_bbt_found_index = -1;
    std::array<u32, 4> m_bbt_found_blk{}; // the block each socket found its table in, 0: none
    u32 alg_debug = 0;
};

BB_SCHEME_UNIT(BBMgr_BBM_PRUV, "BBM PRUV", kFile, 75)

BBMgr_BBM_PRUV::~BBMgr_BBM_PRUV()
{
    dbgputs("BBMgr_BBM_PRUV: dtor\n");
    for (std::size_t s = 0; s < 4; ++s) {
        m_table_p[s].reset();
        m_page_p[s].reset();
        m_head_a_p[s].reset();
        m_head_b_p[s].reset();
        m_read_p[s].reset();
    }
    m_bbt_info_p.reset();
}

void BBMgr_BBM_PRUV::Initialize()
{
    dbgprintf("Build ALGO data and time : %s  %s\n", build::stamp_date(), build::stamp_time(kUnitTime));
    BBMgr_Qualcomm::Initialize();
    // The table buffer and the head pages are one 2048-byte main area each.
    if (m_mainarea_sz_bytes != kTableMainBytes)
        ThrowError(553, kLinePageSize, kFile, "Page Size is not supported");
    InitializeSlots();

    FlashProgAPI& host = *m_prog_api_p;
    host.SectorSelectSet(kProgramList, m_dev_blocks - 1, true);
    host.SectorSelectSet(kProgramList, m_dev_blocks - 2, true);
    ReadHeadSettings();
    CheckHeadSettings();
    for (u32 k : {m_BlockHeadStartPartition - 1, m_BlockHeadStartPartition})
        for (u32 j = 0; j < pruv::kHeadCopies; ++j)
            host.SectorSelectSet(kProgramList, HeadStart(k) + j, true);
    host.SectorSelectCommit();
    AllocateBuffers();
}

void BBMgr_BBM_PRUV::ReadHeadSettings()
{
    FlashProgAPI& host = *m_prog_api_p;
    m_SwVersion = 0;
    m_TotalBlocks = 0;
    m_BlockHeadStartPartition = kDefaultHeadPartition;
    u32 v = 0;
    if (host.SFValueGet(kSwVersionKey, &v)) {
        m_SwVersion = v;
        dbgprintf("PRUV: SwVersion = 0x%X\n", m_SwVersion);
    }
    if (host.SFValueGet(kTotalBlocksKey, &v)) {
        m_TotalBlocks = v;
        dbgprintf("PRUV: TotalBlocks = 0x%X\n", m_TotalBlocks);
    }
    if (host.SFValueGet(kHeadPartitionKey, &v)) {
        m_BlockHeadStartPartition = v;
        dbgprintf("PRUV: BlockHeadStartPartition = 0x%X\n", m_BlockHeadStartPartition);
        // Start of partition P (a P outside the slots is refused right after).
        const u32 p = m_BlockHeadStartPartition;
        dbgprintf("m_dwDevicePartitionStartBlock[m_BlockHeadStartPartition] = 0x%X\n",
                  p >= 1 && p <= m_slots.m_PartStart.size() ? HeadStart(p - 1) : partition::kUnusedSlot);
        dbgprintf("BLOCKHEADTOTAL = 0x%X\n", pruv::kHeadCopies);
    }
}

// The heads lie in the first three blocks of partitions P and P + 1 and reach, through their
// entries, TotalBlocks blocks behind them; the entries must end before the CRC word.
void BBMgr_BBM_PRUV::CheckHeadSettings() const
{
    const u32 p = m_BlockHeadStartPartition;
    const auto holds_heads = [this](u32 k) {
        return m_slots.IsPartitionUsed(k) && m_slots.m_PartEnd[k] >= HeadStart(k) &&
               m_slots.m_PartSize[k] >= pruv::kHeadCopies;
    };
    if (p < 1 || p > 15 || !holds_heads(p - 1) || !holds_heads(p))
        ThrowError(553, kLineSetting, kFile, strprintf("Parameter out of range: %s", kHeadPartitionKey).c_str());
    const u64 reach = u64{pruv::kHeadCopies} + m_TotalBlocks;
    if (m_TotalBlocks > pruv::kMaxHeadEntries || HeadStart(p - 1) + reach > m_dev_blocks ||
        HeadStart(p) + reach > m_dev_blocks)
        ThrowError(553, kLineSetting, kFile, strprintf("Parameter out of range: %s", kTotalBlocksKey).c_str());
}

void BBMgr_BBM_PRUV::AllocateBuffers()
{
    for (std::size_t s = 0; s < 4; ++s) {
        if (!m_table_p[s])
            Require(m_table_p[s].allocate(pruv::kTableBytes, 0xFF), kLineNoMemory, kNoMemory);
        if (!m_page_p[s])
            Require(m_page_p[s].allocate(m_dev_page_sz_bytes + 100, 0xFF), kLineNoMemory, kNoMemory);
        if (!m_head_a_p[s])
            Require(m_head_a_p[s].allocate(pruv::kHeadBytes, 0x00), kLineNoMemory, kNoMemory);
        if (!m_head_b_p[s])
            Require(m_head_b_p[s].allocate(pruv::kHeadBytes, 0x00), kLineNoMemory, kNoMemory);
        if (!m_read_p[s])
            Require(m_read_p[s].allocate(m_page_sz_bytes), kLineNoMemory, kNoMemory);
    }
    if (!m_bbt_info_p)
        Require(m_bbt_info_p.allocate(m_dev_blocks), kLineNoMemory, kNoMemory);
}

bool BBMgr_BBM_PRUV::BadBlocksReadNotify()
{
    const bool r = SlotPartitionScheme::BadBlocksReadNotify();
    MapBBT();
    GenerateBlockHead();
    return r;
}

void BBMgr_BBM_PRUV::SocketMapped(int s)
{
    const u32 n = m_dev_blocks;
    FlashProgAPI& host = *m_prog_api_p;
    const std::span<const bbm::BadBlkTable> list = BadBlockList(s);
    const std::array<u32, 2> top = bbm::TwoHighestUnlisted(list, n);
    bool failed = false;
    for (const u32 c : top) {
        if (c < n - 4) {
            host.EventLogPost(
                strprintf("Dut %d BB in the BBT area exceed 2, cause BBT to block %d\n", s, static_cast<int>(c)).c_str());
            host.SocketFailReport(AlgorithmTypes::OP_PROGRAM, static_cast<u8>(1u << s), n - 1, (n - 5) & 0xFFFF);
            failed = true;
        }
    }
    const HostBuffer<u32>& map = m_slots.Map(s);
    map[n - 1] = top[0];
    map[n - 2] = top[1];
    if (failed || !(theLM_Phapi.ActiveDUTMaskGet() & (1 << s)))
        return;
    // The three head copies take a partition's first three blocks whatever its Length: its bad
    // blocks must leave room for them too, else the last copy lands on the next partition.
    const auto dut = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
    for (u32 k = 0; k < m_slots.m_PartStart.size(); ++k) {
        if (!m_slots.IsPartitionUsed(k) || !HeadPartition(k) || m_slots.m_PartLength[k] >= pruv::kHeadCopies)
            continue;
        const u32 start = m_slots.m_PartStart[k], end = m_slots.m_PartEnd[k];
        const auto bad = static_cast<u32>(std::count_if(list.begin(), list.end(), [&](const bbm::BadBlkTable& e) {
            return start <= e.dwBadBlock && e.dwBadBlock <= end;
        }));
        const u32 size = m_slots.m_PartSize[k];
        if (bad > size - m_slots.m_PartLength[k] || bad <= size - pruv::kHeadCopies)
            continue; // within room, or already reported short
        host.EventLogPost(strprintf(partition::kShortageSkt, static_cast<int>(k), dut).c_str());
        host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
        return;
    }
    // Data that reaches the two highest good blocks would be programmed together with a table:
    // the blocks the program list holds below the table blocks are the partitions' image data
    // and the head copies.
    bbm::FailFirstImageOnTable(
        host, s, n - 2, top, static_cast<u32>(dut), [&map](u32 l) { return map[l]; },
        [&host](u32 l) { return host.SectorSelectGet(kProgramList, l) != 0; });
}

// The parity groups of the heads (in every page of their blocks) and the table's signature and
// version: a mark byte among them is written on the first head block's page 0, or on the main
// table's.
bool BBMgr_BBM_PRUV::OwnPageWithMarkByte(u32& block, u32& page)
{
    const u32 mark = m_mark_place.spare_byte;
    const u32 sectors = m_mainarea_sz_bytes / pruv::kSectorBytes;
    const u32 group = sectors ? m_spare_sz_bytes / sectors : 0;
    page = 0;
    if (group && mark < group * sectors && mark % group < kGroupBytesSet) {
        block = HeadStart(m_BlockHeadStartPartition - 1);
        return true;
    }
    if (mark >= pruv::kSignatureAt && mark <= pruv::kVersionAt) {
        block = m_dev_blocks - 1;
        return true;
    }
    return false;
}

void BBMgr_BBM_PRUV::MapBBT()
{
    for (int s = 0; s < 4; ++s)
        pruv::BuildTable(m_table_p[static_cast<std::size_t>(s)].span(), BadBlockList(s));
}

void BBMgr_BBM_PRUV::GenerateBlockHead()
{
    dbgprintf("m_TotalBlocks = %d\n", static_cast<int>(m_TotalBlocks));
    std::vector<u32> entries(m_TotalBlocks);
    const u32 p = m_BlockHeadStartPartition;
    for (const bool a : {true, false}) {
        const u32 start = HeadStart(a ? p - 1 : p);
        for (std::size_t s = 0; s < 4; ++s) {
            const HostBuffer<u32>& map = m_slots.Map(static_cast<int>(s));
            for (u32 j = 0; j < m_TotalBlocks; ++j)
                entries[j] = map[start + pruv::kHeadCopies + j] - map[start];
            // The CRC is taken on a copy of the head in host memory.
            HostBuffer<u8> copy(m_prog_api_p);
            Require(copy.allocate(pruv::kHeadBytes), kLineHeadMemory, "Error while malloc for tmp_buff: no memory\n");
            const u32 crc = pruv::BuildHead(copy.span().first<pruv::kHeadBytes>(), m_SwVersion, entries);
            dbgprintf(a ? "JBW0 tmp_CRC = 0x%X\n" : "JBW1 tmp_CRC = 0x%X\n", crc);
            const HostBuffer<u8>& head = a ? m_head_a_p[s] : m_head_b_p[s];
            std::copy_n(copy.get(), pruv::kHeadBytes, head.get());
        }
    }
}

u32 BBMgr_BBM_PRUV::GetPreProgBlock(u32 index, u32* physical)
{
    if (index > 1)
        ThrowError(553, kLinePreProg, kFile, "GetPreProgBlock =>Paremeter Out of range");
    const u32 logical = m_dev_blocks - 1 - index;
    BlockNumTranslate(logical, physical);
    m_prog_api_p->EventLogPost(
        strprintf("BBMgr_BBM_PRUV- PreProgram (BB-table) Block # %d ", static_cast<int>(logical)).c_str());
    return logical;
}

void BBMgr_BBM_PRUV::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_GANG;
    const u32 p = m_BlockHeadStartPartition;
    if ((block == m_dev_blocks - 1 || block == m_dev_blocks - 2) && page == 0) {
        mode = DATA_MODE_PER_SOCKET;
        const int active = theLM_Phapi.ActiveDUTMaskGet();
        dbgprintf("%d ActiveDUTMaskGet = 0x%X\n", static_cast<int>(block), static_cast<unsigned>(active));
        for (int s = 0; s < 4; ++s) {
            const auto socket = static_cast<std::size_t>(s);
            if (!(active & (1 << s))) {
                data[s] = nullptr;
                continue;
            }
            TablePage(s, block);
            data[s] = m_page_p[socket].get();
        }
        return;
    }
    for (const bool a : {true, false}) {
        const u32 start = HeadStart(a ? p - 1 : p);
        if (block < start || block - start >= pruv::kHeadCopies)
            continue;
        mode = DATA_MODE_PER_SOCKET;
        for (std::size_t s = 0; s < 4; ++s) {
            HeadPage(static_cast<int>(s), a ? m_head_a_p[s] : m_head_b_p[s], page);
            data[s] = m_page_p[s].get();
        }
        return;
    }
}

bool BBMgr_BBM_PRUV::ImagePageReplaced(u32 block, u32 page)
{
    if (block == m_dev_blocks - 1 || block == m_dev_blocks - 2)
        return page == 0;
    const u32 p = m_BlockHeadStartPartition;
    for (const u32 k : {p - 1, p})
        if (block >= HeadStart(k) && block - HeadStart(k) < pruv::kHeadCopies)
            return true;
    return false;
}

void BBMgr_BBM_PRUV::TablePage(int s, u32 block)
{
    if (block != m_dev_blocks - 1 && block != m_dev_blocks - 2)
        ThrowError(553, kLineSignature, kFile,
                   "Paremeter Out of range int SetSpareBBTSignature :only could be 2 choices");
    const auto socket = static_cast<std::size_t>(s);
    // The parity of a table sector is taken with each 4-byte group reversed, as the target's
    // table code holds the table.
    pruv::LayTablePage(m_page_p[socket].span().first(m_dev_page_sz_bytes), m_mainarea_sz_bytes,
                       m_table_p[socket].span().first(pruv::kTableBytes), block != m_dev_blocks - 1);
}

void BBMgr_BBM_PRUV::HeadPage(int s, const HostBuffer<u8>& head, u32 page)
{
    const u64 from = u64{page} * m_mainarea_sz_bytes;
    const std::span<const u8> slice =
        from + m_mainarea_sz_bytes <= head.size() ? head.span().subspan(from, m_mainarea_sz_bytes) : std::span<const u8>{};
    pruv::LayHeadPage(m_page_p[static_cast<std::size_t>(s)].span().first(m_dev_page_sz_bytes), m_mainarea_sz_bytes, slice);
}

int BBMgr_BBM_PRUV::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index < 0 || index >= kTablePages)
        return 0;
    block = static_cast<int>(m_dev_blocks - 1 - static_cast<u32>(index));
    page = 0;
    return 1;
}

void BBMgr_BBM_PRUV::SelectTableBlock(u32 block, bool enable)
{
    m_prog_api_p->SectorSelectSet(kEraseList, block, enable);
    m_prog_api_p->SectorSelectSet(kProgramList, block, enable);
    m_prog_api_p->SectorSelectCommit();
}

int BBMgr_BBM_PRUV::BB_TableAnalyzeResult(int index, be16** words)
{
    u32 level = 0;
    if (m_prog_api_p->SFValueGet("Debug Messages in Eventlog", &level))
        alg_debug = level;
    if (index < 0 || index >= kTablePages)
        return 0;
    const u32 from = m_dev_blocks - 1 - static_cast<u32>(index);
    const int active = theLM_Phapi.ActiveDUTMaskGet();
    for (int s = 0; s < 4; ++s) {
        const auto socket = static_cast<std::size_t>(s);
        if (!(active & (1 << s)))
            continue;
        u8* page = m_read_p[socket].get();
        const u8 width = static_cast<u8>(m_dev_width_bits);
        if (width != 8 && width != 16)
            ThrowError(553, kLineFlexmemcpy, kFile, "Flexmemcpy Error\n");
        BBTable_Flexmemcpy(page, words[s], m_page_size + m_spare_words, width);
        BBMgr_SwapEndian(page, 0, nullptr, 0);
        const u8* sig = page + m_mainarea_sz_bytes + pruv::kSignatureAt;
        const bool version = sig[4] == pruv::kTableVersion;
        const bool main = version && std::equal(pruv::kMainSignature.begin(), pruv::kMainSignature.end(), sig);
        const bool mirror = version && m_bbt_found_blk[socket] == 0 &&
                            std::equal(pruv::kMirrorSignature.begin(), pruv::kMirrorSignature.end(), sig);
        if (!main && !mirror)
            continue;
        const int dut = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
        if (alg_debug > 1)
            m_prog_api_p->EventLogPost(strprintf("BB-Signature found in device: %d  block: %d  index: %d", dut,
                                                 static_cast<int>(from), index)
                                           .c_str());
        bbm::ForEachTwoBitBad(std::min(m_mainarea_sz_bytes, m_dev_blocks / 4 + (m_dev_blocks % 4 != 0)), m_dev_blocks,
                              [page](u32 j) { return u32{page[j]}; },
                              [&](u32 b, u32) {
                                  if (b != from) {
                                      m_bbt_info_p[b] = static_cast<u8>(m_bbt_info_p[b] | (1u << s));
                                      return;
                                  }
                                  // The table's own block marked bad in its table: kept as it is
                                  // (level 1) or written anew (level 2 and above).
                                  if (alg_debug == 0)
                                      return;
                                  const bool enable = alg_debug >= 2;
                                  m_prog_api_p->EventLogPost(
                                      strprintf(enable ? "BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for "
                                                         "BBTABLE block."
                                                       : "BBmark found: s:%d b:%d i:%d, Disabling Erase & Program for "
                                                         "BBTABLE block.",
                                                dut, static_cast<int>(from), index)
                                          .c_str());
                                  SelectTableBlock(from, enable);
                              });
        m_bbt_found_blk[socket] = from;
        m_bbt_found_index = index;
    }
    // The scan goes on while an active socket has no table yet.
    for (std::size_t s = 0; s < 4; ++s)
        if ((active & (1 << s)) && m_bbt_found_blk[s] == 0)
            return 1;
    return 0;
}

bool BBMgr_BBM_PRUV::BB_GetBadBlockInfo(u8* info)
{
    if (!info || m_bbt_found_index == -1)
        return false;
    bbm::FailFreshSockets(*m_prog_api_p, theLM_Phapi.ActiveDUTMaskGet(), m_bbt_found_blk);
    std::memcpy(info, m_bbt_info_p.get(), m_dev_blocks);
    return true;
}

void BBMgr_BBM_PRUV::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                 std::vector<std::vector<u8>>& laid)
{
    if (device.size() != m_dev_page_sz_bytes || m_mainarea_sz_bytes != kTableMainBytes || block >= m_dev_blocks)
        return;
    if (block + kTablePages >= m_dev_blocks) {
        if (page != 0)
            return;
        std::vector<u8> table(pruv::kTableBytes, 0xFF);
        const u32 fields = std::min(pruv::kTableBytes, m_dev_blocks / 4 + (m_dev_blocks % 4 != 0));
        std::ranges::copy(device.Take(0, fields), table.begin());
        for (const bool mirror : {false, true}) {
            std::vector<u8> own(m_dev_page_sz_bytes);
            pruv::LayTablePage(own, m_mainarea_sz_bytes, table, mirror);
            laid.push_back(std::move(own));
        }
        return;
    }
    const u32 p = m_BlockHeadStartPartition;
    const u64 from = u64{page} * m_mainarea_sz_bytes;
    for (const u32 k : {p - 1, p}) {
        if (!m_slots.IsPartitionUsed(k) || block < HeadStart(k) || block > m_slots.m_PartEnd[k] ||
            u64{block} >= u64{HeadStart(k)} + pruv::kHeadCopies + m_blk_bad_max)
            continue;
        std::vector<u8> slice;
        if (from + m_mainarea_sz_bytes <= pruv::kHeadBytes) {
            // The head's words that change from job to job: the version and the entries from
            // word 0 on, and the CRC in the last word.
            const u64 entries = 4 * (u64{m_TotalBlocks} + 1), crc = pruv::kHeadBytes - 4;
            slice.assign(m_mainarea_sz_bytes, 0x00);
            for (u32 i = 0; i < m_mainarea_sz_bytes; ++i)
                if (from + i < entries || from + i >= crc)
                    slice[i] = device.Byte(i);
        }
        std::vector<u8> own(m_dev_page_sz_bytes);
        pruv::LayHeadPage(own, m_mainarea_sz_bytes, slice);
        laid.push_back(std::move(own));
        return;
    }
}
