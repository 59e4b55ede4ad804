// MP BBT with 12BitECC: on 8-bit 2048 + 128-byte devices of at most 4096 blocks, the top 5 % of
// the device is a pool of replacement blocks; the logical blocks up to the end of the third
// partition ("MP BBT Partition 3") are skipped onto the good blocks from block 0, and the fourth
// partition keeps its good blocks in place and puts each bad one on a pool block. Page 0 of
// blocks 1 and 2 carries the socket's replacement table (mp_bbt_table.h). The scheme finds bad
// blocks by page checks: where every socket shows the table markers it takes the 0x00 marks of
// an earlier programming at byte 512 of pages 0 and 1, else the algorithm reads the factory marks.
#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <vector>

#include "bbm/SchemeUnit.h"
#include "bbm/image_data.h"
#include "core/HostBuffer.h"
#include "core/LM_Phapi.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "schemes/bbt/mp_bbt_table.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_MP_BBT_with_12BitECC";
constexpr const char* kCountKey = "MP BBT Totoal Partition:";
constexpr u16 kLineMarks = 96, kLineMap = 104, kLinePage = 108, kLinePool = 112, kLineWidth = 121,
              kLineGeometry = 124, kLineBlocks = 127, kLineKey = 133, kLineRecords = 137, kLineLayout = 150;
constexpr int kProgramList = 1;
constexpr u32 kMaxBlocks = 4096;
constexpr u32 kMarkPos1 = 512, kMarkPos2 = 513;
constexpr u16 kTableMark = 0x00BB, kBadMark = 0x0000, kLowByte = 0xFF00, kNotCompared = 0xFFFF;
constexpr u32 kUnset = 0xFFFFFFFF;
// Record indexes of the partitions with a role: the skip-mapped boot area ends with the third,
// the fourth has its bad blocks replaced from the pool.
constexpr u32 kSkipEnd = 2, kReplaced = 3;
constexpr u32 kFirstBadAllowed = 3; // blocks 0 to 2 must be good
// A socket whose partition (by key number) cannot hold its image blocks.
constexpr const char* kShortText = "Not enough blocks in partition %d on DUT%d \n";

struct Record {
    u32 start = kUnset, end = kUnset, length = kUnset, attribute = kUnset;
};

bool TableBlock(int block)
{
    return block == 1 || block == 2;
}
} // namespace

class BBMgr_MP_BBT_with_12BitECC final : public BBMgr_Skip {
public:
    template <class... Args>
    explicit BBMgr_MP_BBT_with_12BitECC(Args... args)
        : BBMgr_Skip(args...), m_dwBlockMap{HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p),
                                             HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p)},
          m_bBBTPageBuff{HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p), HostBuffer<u8>(m_prog_api_p),
                         HostBuffer<u8>(m_prog_api_p)},
          m_BB_RP_Table{HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p), HostBuffer<u32>(m_prog_api_p),
                        HostBuffer<u32>(m_prog_api_p)}
    {
        dbgputs("BBMgr_MP_BBT_with_12BitECC: Ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[4]) override
    {
        for (std::size_t s = 0; s < 4; ++s)
            physical[s] = logical < m_dwBlockMap[s].size() ? m_dwBlockMap[s][logical] : bbt::mpbbt::kNoBlock;
    }
    u32 NumBlocksProgGet() override { return m_dev_blocks - m_dev_blocks * 5 / 100; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    // Its own pages go to the devices per socket from the scheme's buffers, which the
    // Stratoflux engine cannot stream.
    bool StreamedImageSupported() override { return false; }
    // Blocks 1 and 2 are the table blocks: page 0 the table, the others not written.
    bool ImagePageReplaced(u32 block, u32) override { return TableBlock(static_cast<int>(block)); }
    // The table page in chunks: a mark byte on a chunk's parity, or on table bytes the pool's
    // records fill.
    bool OwnPageWithMarkByte(u32& block, u32& page) override
    {
        using namespace bbt::mpbbt;
        const u32 at = m_mainarea_sz_bytes + m_mark_place.spare_byte;
        const u32 chunk = at / kChunkBytes, in = at % kChunkBytes;
        const bool parity = chunk < kChunks && in >= kChunkCovered;
        const bool record = chunk < kChunks && in < kChunkData && kChunkData * chunk + in < kRecordBytes * m_pool_size;
        if (!parity && !record)
            return false;
        block = 1;
        page = 0;
        return true;
    }
    // Page 0 of a table block: the table page over the pool's records of the job that wrote it,
    // read back from the chunks but for each record's fixed zero word.
    void LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid) override
    {
        using namespace bbt::mpbbt;
        if (!TableBlock(static_cast<int>(block)) || page != 0 || device.size() != m_dev_page_sz_bytes)
            return;
        std::vector<u8> table(kChunks * kChunkData, 0xFF);
        const u32 records = std::min<u32>(m_pool_size, kChunks * kChunkData / kRecordBytes);
        const auto onPage = [](u32 t) { return kChunkBytes * (t / kChunkData) + t % kChunkData; };
        for (u32 r = 0; r < records; ++r) {
            const u32 t = kRecordBytes * r;
            std::ranges::copy(device.Take(onPage(t), 4), table.begin() + t);
            store_le16(&table[t + 4], 0x0000);
            std::ranges::copy(device.Take(onPage(t + 6), 2), table.begin() + t + 6);
        }
        std::vector<u8> own(m_dev_page_sz_bytes);
        LayTablePage(own, table);
        laid.push_back(std::move(own));
    }
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override
    {
        std::fill(m_marks.begin(), m_marks.end(), u8{0});
        m_table_present = 1;
        return 1;
    }
    int BB_MarkQueryPage(int n, int block, int& page, u16* expected, u16* mask) override;
    u16 BB_MarkAnalyzePageResult(int n, int block, u16* words) override;
    int BB_MarkGetNumPages(int) override { return 2; }
    // With the table markers in every socket, the page checks' marks at byte 512 are the record
    // of an earlier programming. The algorithm still reads every block's factory mark beside
    // them: one that can be told from data counts, and where an earlier job's data sits at the
    // mark the page checks' answer stands.
    bool BB_GetBadBlockInfo(u8* info) override
    {
        if (m_table_present != 1 || !info)
            return false;
        std::copy(m_marks.begin(), m_marks.end(), info);
        return true;
    }
    ~BBMgr_MP_BBT_with_12BitECC() override
    {
        dbgputs("BBMgr_MP_BBT_with_12BitECC: dtor\n");
        m_marks.clear();
        m_part_p.clear();
        for (std::size_t s = 0; s < 4; ++s) {
            m_dwBlockMap[s].reset();
            m_bBBTPageBuff[s].reset();
            m_BB_RP_Table[s].reset();
        }
    }

private:
    void ReadPartitions();
    // Error 553 for an image block with data in the program list that neither map reaches.
    void RefuseUnmappedData();
    void MakeBRTable();
    // Maps every socket; answers the mask of the sockets whose partition 3 runs past its End or
    // whose partition 4 holds more bad blocks than the pool.
    u8 MapBlock();
    // The highest block below `end` in the program list; kUnset when there is none.
    u32 LastProgrammedBelow(u32 end) const;
    // The key number of socket s's partition that its map cannot hold (3: the skip map lays the
    // last programmed block below partition 3's End at or past it; 4: more bad blocks in
    // partition 4's data than the pool holds); 0 when both fit.
    u32 ShortPartition(int s) const;
    void GenBBTPage();
    void RequireHostMemory(bool obtained, u16 line, const char* text) const
    {
        if (!obtained)
            ThrowError(545, line, kFile, text);
    }
    // Listed bad blocks of socket s in [from, to).
    u32 CountBad(int s, u64 from, u64 to) const
    {
        const std::span<const BadBlkTable> list = BadBlockList(s);
        return static_cast<u32>(std::count_if(list.begin(), list.end(), [&](const BadBlkTable& e) {
            return e.dwBadBlock >= from && e.dwBadBlock < to;
        }));
    }

    std::vector<u8> m_marks; // per device block, bit s: bad in socket index s by the page checks
    u8 m_table_present = 1;
    std::array<HostBuffer<u32>, 4> m_dwBlockMap;
    std::array<HostBuffer<u8>, 4> m_bBBTPageBuff;
    std::array<HostBuffer<u32>, 4> m_BB_RP_Table;
    std::array<bool, 4> m_pool_built{}; // the pool holds this power-up's blocks
    std::array<bool, 4> m_page_built{};
    u32 m_pool_size = 0;
    u32 m_last_boot_block = kUnset; // the highest programmed block of the skip-mapped partitions
    std::vector<Record> m_part_p;
};

BB_SCHEME_UNIT(BBMgr_MP_BBT_with_12BitECC, "MP BBT with 12BitECC", kFile, 302)

void BBMgr_MP_BBT_with_12BitECC::Initialize()
{
    FlashProgAPI& host = *m_prog_api_p;
    BadBlockMgr::Initialize();
    m_pool_size = m_dev_blocks - NumBlocksProgGet();
    if (m_marks.size() != m_dev_blocks) {
        try {
            m_marks.assign(m_dev_blocks, 0);
        } catch (const std::bad_alloc&) {
            ThrowError(553, kLineMarks, kFile, "Not Enough Available Memory.");
        }
    }
    for (std::size_t s = 0; s < 4; ++s) {
        if (!m_dwBlockMap[s])
            RequireHostMemory(m_dwBlockMap[s].allocate(m_dev_blocks, bbt::mpbbt::kNoBlock), kLineMap,
                              "No engoht memory for m_dwBlockMap\n");
        if (!m_bBBTPageBuff[s])
            RequireHostMemory(m_bBBTPageBuff[s].allocate(m_dev_page_sz_bytes, 0xFF), kLinePage,
                              "No engoht memory for m_bBBTPageBuff\n");
        if (!m_BB_RP_Table[s])
            RequireHostMemory(m_BB_RP_Table[s].allocate(m_pool_size), kLinePool, "No engoht memory for m_BB_RP_Table\n");
    }
    dbgprintf("BBMARKPOS1 = %d\n", static_cast<int>(kMarkPos1));
    dbgprintf("BBMARKPOS2 = %d\n", static_cast<int>(kMarkPos2));
    if (m_dev_word_size != 1)
        ThrowError(553, kLineWidth, kFile, "Current only support 8 bit device.");
    if (m_mainarea_words != 2048 || m_spare_words != 128)
        ThrowError(553, kLineGeometry, kFile, "Current only support 2048+128 8bit.");
    if (m_dev_blocks > kMaxBlocks)
        ThrowError(553, kLineBlocks, kFile, "Unsupport dev_block.currently only support <= 4096: page buff should "
                                            "change in SW");
    ReadPartitions();

    for (std::size_t i = m_part_p.size(); i-- > 1;) {
        const Record& r = m_part_p[i];
        if (r.start == kUnset)
            continue;
        // Blocks past the device are in no list.
        const u64 top = std::min<u64>(r.end, m_dev_blocks);
        for (u64 b = u64{r.start} + r.length; b < top; ++b)
            if (host.SectorSelectGet(kProgramList, static_cast<u32>(b)))
                host.SectorSelectSet(kProgramList, static_cast<u32>(b), false);
        host.SectorSelectCommit();
    }
    for (u32 b : {1u, 2u})
        if (!host.SectorSelectGet(kProgramList, b))
            host.SectorSelectSet(kProgramList, b, true);
    host.SectorSelectCommit();
    RefuseUnmappedData();
}

// The maps give device blocks to the logical blocks below partition 3's End and to those of
// partition 4's range only. A block of the program list outside both whose image holds data
// has a device block on no device (with partitions out of order, say): the job is refused
// before anything is erased. An erased one is not written.
void BBMgr_MP_BBT_with_12BitECC::RefuseUnmappedData()
{
    const Record& boot = m_part_p[kSkipEnd];
    const Record& replaced = m_part_p[kReplaced];
    for (u32 l = 0; l < NumBlocksProgGet(); ++l) {
        const bool mapped = l < boot.end || (replaced.start <= l && l < replaced.end);
        if (mapped || !m_prog_api_p->SectorSelectGet(kProgramList, l) ||
            !bbm::ImageBlockHoldsData(*m_prog_api_p, l, m_pages_per_blk, m_page_sz_bytes))
            continue;
        ThrowError(553, kLineLayout, kFile,
                   strprintf("Image block %u holds data but lies neither below MP BBT Partition 3 End (%u) nor in "
                             "MP BBT Partition 4 (Start %u, End %u): no device block takes it.",
                             l, boot.end, replaced.start, replaced.end)
                       .c_str());
    }
}

// The records of partitions 2 to N - 1; the first and the last are never read. Partitions 3 and
// 4, which the maps are built from, must be read, in use and end within the device.
void BBMgr_MP_BBT_with_12BitECC::ReadPartitions()
{
    u32 n = 0;
    SFValueGetPrivate(kCountKey, &n, kLineKey, kFile);
    // N sizes the records and the key loop: no more partitions than the device has blocks.
    if (n < kReplaced + 2 || n > m_dev_blocks)
        ThrowError(553, kLineLayout, kFile, "the value of 'MP BBT Totoal Partition:' is over range!");
    m_part_p.clear();
    try {
        m_part_p.resize(n);
    } catch (const std::exception&) {
        ThrowError(553, kLineRecords, kFile, "Not Enough Available Memory. for m_part_p");
    }
    const auto key = [](const char* field, u32 i) {
        return strprintf("MP BBT Partition %d %s", static_cast<int>(i + 1), field);
    };
    for (u32 i = 1; i < n - 1; ++i) {
        Record& r = m_part_p[i];
        SFValueGetPrivate(key("Attribute", i).c_str(), &r.attribute, kLineKey, kFile);
        SFValueGetPrivate(key("Start", i).c_str(), &r.start, kLineKey, kFile);
        SFValueGetPrivate(key("End", i).c_str(), &r.end, kLineKey, kFile);
        SFValueGetPrivate(key("Length", i).c_str(), &r.length, kLineKey, kFile);
    }
    for (u32 i : {kSkipEnd, kReplaced}) {
        const Record& r = m_part_p[i];
        if (r.start == kUnset)
            ThrowError(553, kLineLayout, kFile, (key("Start", i) + " is not in use.").c_str());
        if (r.end > m_dev_blocks)
            ThrowError(553, kLineLayout, kFile, (key("End", i) + " exceeds device size.").c_str());
    }
}

int BBMgr_MP_BBT_with_12BitECC::BB_MarkQueryPage(int n, int block, int& page, u16* expected, u16* mask)
{
    page = n;
    std::fill_n(expected, m_page_words, kNotCompared);
    std::fill_n(mask, m_page_words, kNotCompared);
    if (n == 0 && TableBlock(block)) {
        expected[kMarkPos1] = expected[kMarkPos2] = kTableMark;
        mask[kMarkPos1] = mask[kMarkPos2] = kLowByte;
    } else {
        expected[kMarkPos1] = kBadMark;
        mask[kMarkPos1] = kLowByte;
    }
    return 1;
}

u16 BBMgr_MP_BBT_with_12BitECC::BB_MarkAnalyzePageResult(int n, int block, u16* words)
{
    const auto active = static_cast<u16>(theLM_Phapi.ActiveDUTMaskGet() & 0x0F);
    const bool table_page = n == 0 && TableBlock(block);
    // On a table page a socket fails where it differs; elsewhere where it matches the 0x00 mark.
    const u16 failing = table_page ? static_cast<u16>((words[kMarkPos1] | words[kMarkPos2]) & active)
                                   : static_cast<u16>(~words[kMarkPos1] & active);
    if (failing) {
        dbgprintf("pageidx = 0x%X, blkcnt = 0x%X, bb_val = 0x%X\n", static_cast<unsigned>(n),
                  static_cast<unsigned>(block), static_cast<unsigned>(failing));
        if (block >= 0 && static_cast<u32>(block) < m_marks.size())
            m_marks[static_cast<u32>(block)] |= static_cast<u8>(failing);
        if (table_page)
            m_table_present = 0;
    }
    return 0;
}

bool BBMgr_MP_BBT_with_12BitECC::BadBlocksReadNotify()
{
    FlashProgAPI& host = *m_prog_api_p;
    bool r = BadBlockMgr::BadBlocksReadNotify();
    const int active = theLM_Phapi.ActiveDUTMaskGet();
    for (int s = 0; s < 4; ++s) {
        const std::span<const BadBlkTable> list = BadBlockList(s);
        if ((active & (1 << s)) && !list.empty() && list.front().dwBadBlock < kFirstBadAllowed &&
            host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
            r = true;
    }
    if (!r) {
        MakeBRTable();
        // A socket short of room fails with its line; the others go on.
        const u8 shortage = static_cast<u8>(MapBlock() & active);
        for (int s = 0; s < 4; ++s) {
            if (!(shortage & (1u << s)))
                continue;
            host.EventLogPost(strprintf(kShortText, static_cast<int>(ShortPartition(s)),
                                        static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)))
                                  .c_str());
            if (host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
                r = true;
        }
        if (!r)
            GenBBTPage();
    }
    return r;
}

void BBMgr_MP_BBT_with_12BitECC::MakeBRTable()
{
    FlashProgAPI& host = *m_prog_api_p;
    for (int s = 0; s < 4; ++s) {
        const auto socket = static_cast<std::size_t>(s);
        const std::span<const BadBlkTable> list = BadBlockList(s);
        m_pool_built[socket] = list.size() <= m_pool_size;
        if (!m_pool_built[socket]) {
            host.EventLogPost(strprintf("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                                        static_cast<int>(list.size()),
                                        static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)),
                                        static_cast<int>(m_pool_size))
                                  .c_str());
            host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
            continue;
        }
        const std::vector<u32> pool = bbt::mpbbt::BuildPool(list, m_dev_blocks, m_pool_size);
        std::copy(pool.begin(), pool.end(), m_BB_RP_Table[socket].get());
    }
}

u8 BBMgr_MP_BBT_with_12BitECC::MapBlock()
{
    const Record& boot = m_part_p[kSkipEnd];
    const Record& replaced = m_part_p[kReplaced];
    u8 failing = 0;
    for (int s = 0; s < 4; ++s) {
        const auto socket = static_cast<std::size_t>(s);
        HostBuffer<u32>& map = m_dwBlockMap[socket];
        map.fill(bbt::mpbbt::kNoBlock);
        m_page_built[socket] = false;
        // A socket without a pool has failed already: it gets no map.
        if (!m_pool_built[socket])
            continue;
        bbt::mpbbt::FirstMap(BadBlockList(s), boot.end, map.span());
        bbt::mpbbt::SecondMap(BadBlockList(s), replaced.start, replaced.end, m_BB_RP_Table[socket].span(),
                              map.span());
    }
    m_last_boot_block = LastProgrammedBelow(boot.end);
    for (int s = 0; s < 4; ++s)
        if (ShortPartition(s) != 0)
            failing = static_cast<u8>(failing | 1u << s);
    return failing;
}

u32 BBMgr_MP_BBT_with_12BitECC::ShortPartition(int s) const
{
    const auto socket = static_cast<std::size_t>(s);
    const Record& boot = m_part_p[kSkipEnd];
    const Record& replaced = m_part_p[kReplaced];
    // A socket without a pool has failed already and has no map.
    if (!m_pool_built[socket])
        return 0;
    // The skip map runs from block 0, so every bad block below the last programmed block of
    // partition 3 pushes that block up: it must stay below the partition's End, short of
    // partition 4's blocks.
    if (m_last_boot_block != kUnset && m_dwBlockMap[socket][m_last_boot_block] >= boot.end)
        return kSkipEnd + 1;
    if (CountBad(s, replaced.start, u64{replaced.start} + replaced.length) > m_pool_size)
        return kReplaced + 1;
    return 0;
}

u32 BBMgr_MP_BBT_with_12BitECC::LastProgrammedBelow(u32 end) const
{
    for (u32 l = std::min(end, m_dev_blocks); l-- > 0;)
        if (m_prog_api_p->SectorSelectGet(kProgramList, l))
            return l;
    return kUnset;
}

void BBMgr_MP_BBT_with_12BitECC::GenBBTPage()
{
    const Record& replaced = m_part_p[kReplaced];
    for (int s = 0; s < 4; ++s) {
        const auto socket = static_cast<std::size_t>(s);
        if (!m_pool_built[socket])
            continue;
        bbt::mpbbt::BuildTablePage(m_bBBTPageBuff[socket].span(), BadBlockList(s), replaced.start, replaced.end,
                                   m_BB_RP_Table[socket].span());
        m_page_built[socket] = true;
    }
}

void BBMgr_MP_BBT_with_12BitECC::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                             ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (!TableBlock(static_cast<int>(block)))
        return;
    if (page != 0) {
        std::fill_n(data, 4, nullptr);
        return;
    }
    mode = DATA_MODE_PER_SOCKET;
    for (std::size_t s = 0; s < 4; ++s)
        data[s] = m_page_built[s] ? m_bBBTPageBuff[s].get() : nullptr;
}
