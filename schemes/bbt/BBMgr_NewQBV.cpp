// The NewQBV scheme (id 313): up to 16 QMP partitions, each forward (image data at its Start,
// its blocks laid upward) or backward (data at its End, laid downward), and a flash bad-block
// table per socket in page 0 of logical blocks N - 1 ("Bbt0") and N - 2 ("1tbB"): two bits a
// block, a bad block written as 10, the version byte from the job and a 3-byte Hamming code per
// 512 table bytes in the spare area. At power-up the tables in page 0 of the device's top
// blocks are read back instead of the marks. 8-bit devices only.
#include <algorithm>
#include <array>
#include <cstring>

#include "bbm/SchemeUnit.h"
#include "bbm/two_bit_table.h"
#include "core/LM_Phapi.h"
#include "ecc/Ulmarden3Byte.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/bbt/pruv_pages.h"
#include "schemes/bbt/slot_ends.h"
#include "schemes/partition/directed_slots.h"
#include "schemes/skip/BBMgr_Qualcomm.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_NewQBV";
constexpr const char* kNoMemory = "No Enough memory allocated\n";
constexpr const char* kNoWidth16 = "16 bit width is not supported!";
constexpr const char* kNoWidth16Debug = "16 bit width is not supported in BBMgr_NewQBV at this version!!!";

constexpr u16 kLineVersion = 308;
constexpr u16 kLineLayout = 310;
constexpr u16 kLineGap = 311;
constexpr u16 kLineInfoMemory = 440;
constexpr u16 kLineTableMemory = 456;
constexpr u16 kLineWorkMemory = 463;
constexpr u16 kLineTableCovers = 480;
constexpr u16 kLineTableOutside = 482;
constexpr u16 kLineTableForward = 484;
constexpr u16 kLineAssertFwdEnd = 693;
constexpr u16 kLineAssertFwdStart = 694;
constexpr u16 kLineAssertBwdStart = 732;
constexpr u16 kLineAssertBwdEnd = 733;
constexpr u16 kLineCreate16 = 809;
constexpr u16 kLinePageRange = 904;
constexpr u16 kLineScratch = 947;
constexpr u16 kLinePage16 = 964;

constexpr int kProgramList = 1;
constexpr u32 kChunk = 512;
constexpr u32 kCodeAt = 2;      // spare byte of chunk 0's code; chunk j's at 16 j + 2
constexpr u32 kCodeStride = 16;
constexpr u8 kBadField = 0x2;   // the two bits of a bad block: 10

constexpr partition::SlotLines kSlotLines{
    .start_key = 299,
    .end_key = 300,
    .length_key = 301,
    .attribute_key = 302,
    .end_past_device = 306,
    .width = 533,
    .assert_end = 693,
    .assert_start = 694,
};

// The partitions: the QMP keys with a direction per slot; the checks and the blocks without
// data are the scheme's own (directed_slots.h).
constexpr partition::SlotVariant kNewQbvSlots{
    .file = kFile,
    .main_sizes = partition::kMainSizesTo8192,
    .no_memory = kNoMemory,
    .attribute_key = "QMP Partition %u Attribute",
    .layout_checked = false,
    .lines = &kSlotLines,
};
} // namespace

class BBMgr_NewQBV final : public partition::SlotPartitionScheme<BBMgr_Qualcomm> {
public:
    template <class... Args>
    explicit BBMgr_NewQBV(Args... args)
        : SlotPartitionScheme(kNewQbvSlots, args...), m_BadBlockInfo_p(m_prog_api_p),
          m_bbt_page{Buf(), Buf(), Buf(), Buf()}, m_work_page{Buf(), Buf(), Buf(), Buf()}
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_NewQBV() override;

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    int GetNumBlocksPreProg() override { return 2; }
    u32 GetPreProgBlock(u32 index, u32* physical) override;
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override
    {
        m_bbt_found_index = -1;
        m_bbt_taken.fill(0);
        m_BadBlockInfo_p.fill(0);
        return 1;
    }
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, be16** words) override;
    int BB_TableGetNumPages() override { return static_cast<int>(TablePages()); }
    // A socket without a table among sockets with one holds a device that was never programmed
    // with this scheme: its bad blocks are not in any table read, and the socket fails.
    bool BB_GetBadBlockInfo(u8* info) override
    {
        return bbm::HandOverTableInfo(*m_prog_api_p, info, m_BadBlockInfo_p.span().first(m_dev_blocks), m_bbt_taken,
                                      m_bbt_found_index);
    }
    // The table page is handed per socket from the scheme's own buffer, which the Stratoflux
    // engine cannot stream.
    bool StreamedImageSupported() override { return false; }
    // The two table blocks: page 0 the table, the others not written.
    bool ImagePageReplaced(u32 block, u32) override { return block < m_dev_blocks && block + 2 >= m_dev_blocks; }
    // Page 0 of a block the table blocks may lie on: the table page, either copy, over the table
    // of the job that wrote it and its version byte (this job's where the mark is read from it).
    void LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                     std::vector<std::vector<u8>>& laid) override;
    // The table page's codes (three bytes per 512-byte chunk), signature and version byte.
    bool OwnPageWithMarkByte(u32& block, u32& page) override
    {
        const u32 mark = m_mark_place.spare_byte;
        const bool code = mark % kCodeStride >= kCodeAt && mark % kCodeStride < kCodeAt + 3 &&
                          mark / kCodeStride < m_mainarea_sz_bytes / kChunk;
        const bool fields = mark >= pruv::kSignatureAt && mark <= pruv::kVersionAt;
        if (!code && !fields)
            return false;
        block = m_dev_blocks - 1;
        page = 0;
        return true;
    }

private:
    HostBuffer<u8> Buf() { return HostBuffer<u8>(m_prog_api_p); }
    partition::DirectedSlots Directed() const
    {
        return {{m_slots.m_PartStart, m_slots.m_PartEnd, m_slots.m_PartLength, m_slots.m_PartSize},
                m_slots.m_PartAttr};
    }
    // The pages the read-back reads: the top m_blk_bad_max blocks, never more than the device has.
    u32 TablePages() const { return std::min(m_blk_bad_max, m_dev_blocks); }
    void Deselect();
    void AllocateBuffers();
    void CheckTableBlocks() const;
    void MapBlocks();
    // A socket whose main table copy its map lays below the blocks the read-back reads (all of
    // them bad) holds a table no later power-up finds: it fails now, with a line naming them.
    void FailTableOutOfReach(int s);
    void CreateBBT();
    void TablePage(int s, u32 block);
    // The three code bytes of a chunk whose groups of four are held reversed, in their spare
    // order.
    static std::array<u8, 3> ChunkCode(std::span<const u8> reversed);
    // The spare fields of a table page over the table `main`: the signature `sig`, the job's
    // version byte and the code of every chunk, each where it fits in `spare`; the other spare
    // bytes are left as they are. `scratch` holds one chunk.
    void LayTableSpare(std::span<const u8> main, const std::array<u8, 4>& sig, std::span<u8> spare,
                       std::span<u8, kChunk> scratch);

    u32 m_version_number = 1;
    HostBuffer<u8> m_BadBlockInfo_p;
    std::array<HostBuffer<u8>, 4> m_bbt_page;
    std::array<HostBuffer<u8>, 4> m_work_page;
    int m_bbt_found_index = -1;     // the page a table was last taken from; -1: none
    std::array<u32, 4> m_bbt_taken{}; // per socket: the block a table page was taken from, 0: none
};

BB_SCHEME_UNIT(BBMgr_NewQBV, "NewQBV MP With BBT", kFile, 313)

BBMgr_NewQBV::~BBMgr_NewQBV()
{
    m_BadBlockInfo_p.reset();
    for (std::size_t s = 0; s < 4; ++s) {
        m_bbt_page[s].reset();
        m_work_page[s].reset();
    }
}

void BBMgr_NewQBV::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    m_slots.ReadSlots(*this);
    if (const std::optional<std::string> fault = bbt::EndPastDevice(m_slots, m_dev_blocks))
        ThrowError(553, kSlotLines.end_past_device, kFile, fault->c_str());
    SFValueGetPrivate("Version Number", &m_version_number, kLineVersion, kFile);
    // The blocks without data are counted from the slot before: a used slot behind an unused one
    // has none to count from.
    for (u32 k = 1; k < 16; ++k)
        if (m_slots.IsPartitionUsed(k) && !m_slots.IsPartitionUsed(k - 1))
            ThrowError(553, kLineGap, kFile,
                       strprintf("Partition %u is used behind an unused partition.", k + 1).c_str());
    // Partitions that share blocks would each map the logical blocks they share, and the blocks
    // without data of a layout whose slots overlap, stand out of order or run past the device
    // would wrap round 32 bits.
    if (const partition::LayoutFault fault = partition::DirectedLayoutFault(Directed(), m_dev_blocks); fault.error) {
        if (!fault.line.empty())
            m_prog_api_p->EventLogPost(fault.line.c_str());
        ThrowError(553, kLineLayout, kFile, fault.error);
    }
    Deselect();
    AllocateBuffers();
    m_slots.CheckPageSize(*this);
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        ThrowError(553, kSlotLines.width, kFile, "device data width specified niether 16 nor 8!?");
    // The table has a field for 4 blocks per main-area byte.
    if (m_dev_blocks > 4 * m_mainarea_sz_bytes)
        ThrowError(553, kLineTableCovers, kFile, "Bad block table does not cover the device.");
    CheckTableBlocks();
}

void BBMgr_NewQBV::Deselect()
{
    const partition::DirectedSlots slots = Directed();
    for (u32 k = 16; k-- > 0;) {
        for (const u32 b : partition::DirectedGapBlocks(slots, m_dev_blocks, k))
            m_prog_api_p->SectorSelectSet(kProgramList, b, false);
        m_prog_api_p->SectorSelectCommit();
    }
}

void BBMgr_NewQBV::AllocateBuffers()
{
    if (!m_BadBlockInfo_p && !m_BadBlockInfo_p.allocate(m_dev_blocks))
        ExcErrorMsg(32, kLineInfoMemory, kFile, "assert failed: m_BadBlockInfo_p");
    m_slots.AllocateMaps(*m_prog_api_p, m_dev_blocks, [this](int s) {
        const auto socket = static_cast<std::size_t>(s);
        if (!m_bbt_page[socket] && !m_bbt_page[socket].allocate(m_page_words * m_dev_word_size, 0xFF))
            ThrowError(553, kLineTableMemory, kFile, kNoMemory);
        if (!m_work_page[socket] && !m_work_page[socket].allocate(m_page_sz_bytes, 0xFF))
            ThrowError(553, kLineWorkMemory, kFile, kNoMemory);
    });
}

// Without a partition over logical blocks N - 1 and N - 2 the tables have no device block and
// would never be written, while the job passed. A forward partition lays N - 1 and N - 2 upward
// from its Start: each bad block of the partition pushes them past the device, so the tables
// must lie in a backward one.
void BBMgr_NewQBV::CheckTableBlocks() const
{
    for (const u32 logical : {m_dev_blocks - 1, m_dev_blocks - 2}) {
        u32 covering = 16;
        for (u32 k = 0; k < 16 && covering == 16; ++k)
            if (m_slots.IsPartitionUsed(k) && m_slots.m_PartStart[k] <= logical && logical <= m_slots.m_PartEnd[k])
                covering = k;
        if (covering == 16)
            ThrowError(553, kLineTableOutside, kFile, "Bad block table blocks lie outside every partition.");
        if (Directed().forward(covering))
            ThrowError(553, kLineTableForward, kFile,
                       strprintf("Partition %u holds the bad block table blocks and is a forward partition "
                                 "(Attribute 0xFFFFFFFF); the tables need a backward one.",
                                 covering + 1)
                           .c_str());
    }
}

bool BBMgr_NewQBV::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    MapBlocks();
    CreateBBT();
    return false;
}

void BBMgr_NewQBV::MapBlocks()
{
    const partition::DirectedSlots slots = Directed();
    for (int s = 0; s < 4; ++s) {
        const auto socket = static_cast<std::size_t>(s);
        const std::span<u32> map = m_slots.Map(s).span();
        std::fill(map.begin(), map.end(), partition::kNoBlock);
        std::fill(m_slots.m_PartBadCnt[socket].begin(), m_slots.m_PartBadCnt[socket].end(), 0u);
        const std::span<const bbm::BadBlkTable> list = BadBlockList(s);
        bool short_of_room = false;
        for (u32 k = 0; k < 16; ++k) {
            if (!slots.used(k))
                continue;
            const u32 start = m_slots.m_PartStart[k], end = m_slots.m_PartEnd[k];
            u32& count = m_slots.m_PartBadCnt[socket][k];
            count = static_cast<u32>(std::count_if(list.begin(), list.end(), [&](const bbm::BadBlkTable& e) {
                return start <= e.dwBadBlock && e.dwBadBlock <= end;
            }));
            if (count > m_slots.m_PartSize[k] - m_slots.m_PartLength[k]) {
                m_prog_api_p->EventLogPost(strprintf(partition::kShortageSkt, static_cast<int>(k),
                                                     static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)))
                                               .c_str());
                m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
                short_of_room = true;
            }
            if (slots.forward(k)) {
                if (end >= m_dev_blocks)
                    ExcErrorMsg(32, kLineAssertFwdEnd, kFile, "assert failed: endBlock < m_dev_blocks");
                if (static_cast<s32>(start) < 0)
                    ExcErrorMsg(32, kLineAssertFwdStart, kFile, "assert failed: logBlock >= 0");
            } else {
                if (static_cast<s32>(start) < 0)
                    ExcErrorMsg(32, kLineAssertBwdStart, kFile, "assert failed: startBlock >= 0");
                if (end >= m_dev_blocks)
                    ExcErrorMsg(32, kLineAssertBwdEnd, kFile, "assert failed: logBlock < m_dev_blocks");
            }
            partition::MapDirectedSlot(slots, k, list, map);
        }
        if (short_of_room)
            continue;
        FailTableOutOfReach(s);
    }
}

void BBMgr_NewQBV::FailTableOutOfReach(int s)
{
    const u32 pages = TablePages();
    const u32 main = m_slots.Map(s)[m_dev_blocks - 1];
    if (pages == 0 || !(theLM_Phapi.ActiveDUTMaskGet() & (1 << s)) ||
        (main != partition::kNoBlock && main >= m_dev_blocks - pages))
        return;
    bbm::FailTableOutOfReach(*m_prog_api_p, s, SocketNumChange(static_cast<u32>(s) + 1), m_dev_blocks - pages,
                             m_dev_blocks - 1);
}

void BBMgr_NewQBV::CreateBBT()
{
    for (int s = 0; s < 4; ++s) {
        HostBuffer<u8>& page = m_bbt_page[static_cast<std::size_t>(s)];
        page.fill(0xFF);
        for (const bbm::BadBlkTable& e : BadBlockList(s)) {
            if (m_dev_word_size == 2) {
                dbgputs(kNoWidth16Debug);
                ThrowError(553, kLineCreate16, kFile, kNoWidth16);
            }
            // Only the lower bit of the block's field is cleared: 10.
            const u32 at = e.dwBadBlock / 4;
            if (at < m_mainarea_sz_bytes)
                page[at] = static_cast<u8>(page[at] & ~(1u << (2 * (e.dwBadBlock % 4))));
        }
    }
}

u32 BBMgr_NewQBV::GetPreProgBlock(u32 index, u32* physical)
{
    const u32 logical = m_dev_blocks - 1 - index;
    BlockNumTranslate(logical, physical);
    m_prog_api_p->EventLogPost(strprintf("PreProgram (BB-table) Block # %d ", static_cast<int>(logical)).c_str());
    return logical;
}

void BBMgr_NewQBV::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    partition::RequirePageInRange(*this, block, page, kLinePageRange, kFile);
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_GANG;
    if (block != m_dev_blocks - 1 && block != m_dev_blocks - 2)
        return;
    if (page != 0) {
        std::fill_n(data, 4, nullptr);
        return;
    }
    mode = DATA_MODE_PER_SOCKET;
    const int active = theLM_Phapi.ActiveDUTMaskGet();
    for (int s = 0; s < 4; ++s) {
        if (!(active & (1 << s))) {
            data[s] = nullptr;
            continue;
        }
        TablePage(s, block);
        data[s] = m_bbt_page[static_cast<std::size_t>(s)].get();
    }
}

void BBMgr_NewQBV::TablePage(int s, u32 block)
{
    const std::span<u8> page = m_bbt_page[static_cast<std::size_t>(s)].span();
    const std::span<u8> spare = page.subspan(m_mainarea_sz_bytes);
    const auto& sig = block == m_dev_blocks - 1 ? pruv::kMainSignature : pruv::kMirrorSignature;
    HostBuffer<u8> scratch(m_prog_api_p);
    if (!scratch.allocate(m_mainarea_sz_bytes))
        ThrowError(553, kLineScratch, kFile, kNoMemory);
    if (m_dev_word_size == 2) {
        dbgputs(kNoWidth16Debug);
        ThrowError(553, kLinePage16, kFile, kNoWidth16);
    }
    LayTableSpare(page.first(m_mainarea_sz_bytes), sig, spare, scratch.span().first<kChunk>());
}

void BBMgr_NewQBV::LayTableSpare(std::span<const u8> main, const std::array<u8, 4>& sig, std::span<u8> spare,
                                 std::span<u8, kChunk> scratch)
{
    if (spare.size() <= pruv::kVersionAt)
        return;
    std::copy(sig.begin(), sig.end(), spare.begin() + pruv::kSignatureAt);
    spare[pruv::kVersionAt] = static_cast<u8>(m_version_number);
    for (u32 j = 0; j < main.size() / kChunk && kCodeStride * j + kCodeAt + 3 <= spare.size(); ++j) {
        // The code numbers the bytes of each group of four from its end: the chunk goes in with
        // its groups reversed, so that the code is that of the chunk in natural order.
        std::copy_n(main.begin() + j * kChunk, kChunk, scratch.begin());
        BBMgr_SwapEndian(scratch.data(), kChunk, nullptr, 32);
        const std::array<u8, 3> code = ChunkCode(scratch);
        std::copy(code.begin(), code.end(), spare.begin() + kCodeStride * j + kCodeAt);
    }
}

std::array<u8, 3> BBMgr_NewQBV::ChunkCode(std::span<const u8> reversed)
{
    std::array<u8, 3> code{};
    ECC_Ulmarden_3BYTE(reversed.first(kChunk), code);
    return {code[1], code[0], code[2]};
}

void BBMgr_NewQBV::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                               std::vector<std::vector<u8>>& laid)
{
    // The table blocks, the last two logical blocks, lie among the highest blocks: below them at
    // most as many blocks as a socket that passes lists bad.
    if (page != 0 || block >= m_dev_blocks || u64{block} + 2 + m_blk_bad_max < m_dev_blocks ||
        m_dev_word_size != 1 || device.size() != m_dev_page_sz_bytes)
        return;
    std::vector<u8> table(m_dev_page_sz_bytes, 0xFF);
    const u32 fields = std::min(m_mainarea_sz_bytes, m_dev_blocks / 4 + (m_dev_blocks % 4 != 0));
    std::ranges::copy(device.Take(0, fields), table.begin());
    // The version byte is the job's that wrote the table: read from the device page, but where
    // the mark is read from it, this job's (a field there would prove nothing).
    const std::size_t version_at = std::size_t{m_mainarea_sz_bytes} + pruv::kVersionAt;
    const bool version_field = version_at < device.size() && !device.AtMark(version_at);
    const u8 version = version_field ? device.Byte(version_at) : static_cast<u8>(m_version_number);
    std::array<u8, kChunk> scratch{};
    for (const auto* sig : {&pruv::kMainSignature, &pruv::kMirrorSignature}) {
        std::vector<u8> own = table;
        const std::span<u8> spare = std::span<u8>(own).subspan(m_mainarea_sz_bytes);
        LayTableSpare(std::span<const u8>(table).first(m_mainarea_sz_bytes), *sig, spare, scratch);
        if (spare.size() > pruv::kVersionAt)
            spare[pruv::kVersionAt] = version;
        laid.push_back(std::move(own));
    }
}

int BBMgr_NewQBV::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index < 0 || static_cast<u32>(index) >= TablePages())
        return 0;
    block = static_cast<int>(m_dev_blocks - 1 - static_cast<u32>(index));
    page = 0;
    return 1;
}

int BBMgr_NewQBV::BB_TableAnalyzeResult(int index, be16** words)
{
    if (index < 0 || static_cast<u32>(index) >= TablePages())
        return 0;
    const int active = theLM_Phapi.ActiveDUTMaskGet();
    for (int s = 0; s < 4; ++s) {
        if (!(active & (1 << s)))
            continue;
        HostBuffer<u8>& work = m_work_page[static_cast<std::size_t>(s)];
        work.fill(0xFF);
        BBTable_Flexmemcpy(work.get(), words[s], m_page_words, static_cast<u8>(m_dev_width_bits));
        BBMgr_SwapEndian(work.get(), 0, nullptr, static_cast<u8>(m_dev_width_bits));
        const u8* sig = work.get() + m_mainarea_sz_bytes + pruv::kSignatureAt;
        if (!std::equal(pruv::kMainSignature.begin(), pruv::kMainSignature.end(), sig) &&
            !std::equal(pruv::kMirrorSignature.begin(), pruv::kMirrorSignature.end(), sig))
            continue;
        // Fields of blocks past the device are not taken.
        for (u32 j = 0; j < m_mainarea_sz_bytes && 4 * j < m_dev_blocks; ++j) {
            if (work[j] == 0xFF)
                continue;
            for (u32 i = 0; i < 4 && 4 * j + i < m_dev_blocks; ++i)
                if (((work[j] >> (2 * i)) & 3u) == kBadField)
                    m_BadBlockInfo_p[4 * j + i] = static_cast<u8>(m_BadBlockInfo_p[4 * j + i] | (1u << s));
        }
        m_bbt_taken[static_cast<std::size_t>(s)] = m_dev_blocks - 1 - static_cast<u32>(index);
        m_bbt_found_index = index;
    }
    return 1;
}
