/*
 * Maps the partitions of four sockets around their bad blocks, gives variants with table blocks
 * the two highest good blocks for them, and reads such tables back from a device. Initialize
 * checks settings, selection and work space; NewDevicesNotify clears per-device state;
 * BadBlocksReadNotify then maps the sockets, fails those whose blocks would collide and has the
 * tables built. For the read-back, BB_InitialHandleBBMark resets, BB_TableQueryPage names pages by
 * index, BB_TableAnalyzeResult collects bad blocks in m_block_info and BB_GetBadBlockInfo hands
 * them over. m_variant decides which steps take place.
 */
#include "schemes/bbt/partitioned_frame.h"

#include <algorithm>

#include "bbm/two_bit_table.h"
#include "core/LM_Phapi.h"
#include "ecc/Bch18.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "schemes/bbt/partitioned_map.h"
#include "schemes/bbt/slot_ends.h"

namespace vjframe {

namespace {
constexpr int kProgramList = 1;

constexpr u16 kLineGeometry = 121;
constexpr u16 kLineNoMemory = 187;
constexpr u16 kLineOnePage = 196;
constexpr u16 kLineMissingKey = 214;
constexpr u16 kLineNoMap = 236;
constexpr u16 kLineWorkSpace = 291;

constexpr const char* kSpareSetting = "Spare area size in data file";

} // namespace

void PartitionedSkipFrame::Construct()
{
    // Word counts become bytes here: 2048 main and 64 spare words of one byte give 2112 bytes a
    // page, and 64 such pages 135168 bytes a block.
    m_main_bytes = m_page_size * m_dev_word_size;
    m_spare_bytes = m_spare_words * m_dev_word_size;
    m_page_bytes = m_main_bytes + m_spare_bytes;
    m_block_bytes = m_page_bytes * m_pages_per_blk;
    if (m_variant.geometry_check) {
        if (m_page_size != kMainWords)
            Throw(553, kLineGeometry, "Not supported NAND GEOMETRY ");
        m_bb_mark_offset = kMarkOffset;
    }
}

PartitionedSkipFrame::~PartitionedSkipFrame()
{
    m_block_info.reset();
    m_host_selected.reset();
    for (HostBuffer<u32>& map : m_dwBlockMap)
        map.reset();
}

void PartitionedSkipFrame::Throw(u32 code, u16 line, const std::string& text) const
{
    ThrowError(code, line, m_variant.slot.file, text.c_str());
}

bool PartitionedSkipFrame::Active(int s) const
{
    return (theLM_Phapi.ActiveDUTMaskGet() & (1 << s)) != 0;
}

void PartitionedSkipFrame::Initialize()
{
    FlashProgAPI& host = *m_prog_api_p;
    const char* file = m_variant.slot.file;
    InitializeStarting();
    BadBlockMgr::Initialize();
    BaseInitialized();
    if (!m_block_info && !m_block_info.allocate(m_dev_blocks))
        Throw(553, kLineNoMemory, partition::kNoMemory);
    if (m_variant.select_all && !m_host_selected.allocate(m_dev_blocks))
        Throw(553, kLineNoMemory, partition::kNoMemory);
    // Two bits a block must fit in the main area of a single page: 8192 blocks take 2048 bytes.
    // The product runs in 64 bits so that a large block count cannot wrap.
    if (u64{2} * m_dev_blocks / 8 > m_mainarea_sz_bytes) {
        const std::string text = strprintf("Current only support BBT 1 page,Device block is %d, page main area size "
                                           "is %d\n",
                                           static_cast<int>(m_dev_blocks), static_cast<int>(m_mainarea_sz_bytes));
        host.EventLogPost(text.c_str());
        Throw(553, kLineOnePage, text);
    }
    m_slots.ReadSlots(*this);
    if (const std::optional<std::string> fault = bbt::EndPastDevice(m_slots, m_dev_blocks))
        Throw(553, kLineMissingKey, *fault);
    if (m_variant.spare_setting) {
        u32 spare = 0;
        SFValueGetPrivate(kSpareSetting, &spare, kLineMissingKey, file);
        m_data_file_page_bytes = spare + m_mainarea_sz_bytes;
    }
    for (HostBuffer<u32>& map : m_dwBlockMap)
        if (!map && !map.allocate(m_dev_blocks, kNoBlock))
            Throw(545, kLineNoMap, kNoMapMemory);
    m_slots.Deselect(host, m_dev_blocks);
    // This has to follow Deselect, which works on the same selection: the two top blocks are to
    // end up selected whatever it did to them.
    if (m_variant.reselect_tables) {
        host.SectorSelectSet(kProgramList, m_dev_blocks - 1, true);
        host.SectorSelectSet(kProgramList, m_dev_blocks - 2, true);
        host.SectorSelectCommit();
    }
    if (m_variant.select_all) {
        // The selection is recorded as it stands after the steps above and before it is forced on.
        // Later SectorSelectGet can no longer tell which blocks had been left out, so
        // ImagePageReplaced relies on this copy.
        for (u32 b = 0; b < m_dev_blocks; ++b) {
            const int selected = host.SectorSelectGet(kProgramList, b);
            m_host_selected[b] = selected != 0 ? 1 : 0;
            // A block the job left out is programmed again, for its marker page alone; the image
            // data it may hold is named as not written (ImagePageReplaced).
            if (selected == 0)
                host.SectorSelectSet(kProgramList, b, true);
        }
        host.SectorSelectCommit();
    }
    if (m_variant.area != TableArea::None)
        CheckWorkSpace();
    m_main_hdr_found.fill(0);
    m_mirror_hdr_found.fill(0);
    m_image_data.Reset(m_img_blocks, m_pages_per_blk, m_page_sz_bytes);
}

void PartitionedSkipFrame::CheckWorkSpace()
{
    void* start = nullptr;
    const u32 bytes = m_prog_api_p->WorkSpaceGet(&start);
    u64 layout = 0;
    switch (m_variant.area) {
    case TableArea::Pages:
        // Sixteen pages are four sockets times two copies times two pages, the arrangement
        // NewDevicesNotify fills; at 2112 bytes a page that is 33792 bytes.
        layout = u64{16} * m_page_bytes;
        break;
    case TableArea::Blocks:
        layout = u64{8} * m_block_bytes;
        break;
    case TableArea::BlocksAndMarker:
        layout = u64{8} * m_block_bytes + m_page_bytes;
        break;
    case TableArea::None:
        break;
    }
    // The minimum is tested besides the layout because NewDevicesNotify fills min_work_space bytes
    // in the block layouts. m_work_space is set only after these tests; while it is null,
    // NewDevicesNotify fills nothing.
    if (!start || bytes < m_variant.min_work_space || bytes < layout)
        Throw(545, kLineWorkSpace, "Work Space not large enough, check Database !!!");
    m_work_space = static_cast<u8*>(start);
    m_work_space_bytes = bytes;
}

void PartitionedSkipFrame::BlockNumTranslate(u32 logical, u32 physical[4])
{
    for (std::size_t s = 0; s < 4; ++s)
        physical[s] = logical < m_dwBlockMap[s].size() ? m_dwBlockMap[s][logical] : kNoBlock;
}

void PartitionedSkipFrame::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    // Zero stands for no table found yet, so BB_TableAnalyzeResult starts afresh on each socket.
    m_table_block.fill(0);
    if (!m_work_space)
        return;
    if (m_variant.area == TableArea::Pages) {
        for (u32 s = 0; s < 4; ++s)
            for (u32 copy = 0; copy < 2; ++copy) {
                // Socket 1, copy 1 starts at page 4 + 2 = 6. The copies of a socket lie two pages
                // apart, the distance SetMarkerInBBT0_and_BBT1 counts on.
                u8* pair = At((4 * s + 2 * copy) * m_page_bytes);
                std::fill_n(pair, 2 * std::size_t{m_page_bytes}, u8{0xFF});
                std::fill_n(pair, std::min(m_variant.header_zeros, m_page_bytes), u8{0x00});
            }
    } else if (m_variant.area != TableArea::None) {
        std::fill_n(m_work_space, m_variant.min_work_space, u8{0xFF});
    }
}

bool PartitionedSkipFrame::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    // The sockets are all mapped before anything is checked or built: the checks read the maps,
    // FailSharedBlocks adds to m_left_out, which is emptied just before, and BuildTables comes
    // last.
    MapsStarting();
    for (int s = 0; s < 4; ++s)
        MapSocket(s);
    m_left_out.Reset(m_dev_blocks);
    for (int s = 0; s < 4; ++s) {
        if (m_variant.writes_table)
            FailImageOnTable(s);
        FailSharedBlocks(s);
    }
    BuildTables();
    return false;
}

void PartitionedSkipFrame::MapSocket(int s)
{
    FlashProgAPI& host = *m_prog_api_p;
    const auto socket = static_cast<std::size_t>(s);
    const std::span<const bbm::BadBlkTable> list = BadBlockList(s);
    const partition::SlotTable table{m_slots.m_PartStart, m_slots.m_PartEnd, m_slots.m_PartLength,
                                     m_slots.m_PartSize};
    const partition::MapRules rules{
        .shortage = kShortage,
        .shortage_address = m_variant.shortage_address,
    };
    // A broken boot rule reports the socket as failed but does not stop the mapping; slots other
    // than 0 pass unchecked.
    const auto boot_rule = [&](u32 k) {
        if (!m_variant.boot_rule || k != 0 || HasSixGoodInARow(list, table.start[0], table.end[0]))
            return;
        host.EventLogPost("Bootloader partition don't have six contiguous good blocks!");
        host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
    };
    const std::span<u32> map = m_dwBlockMap[socket].span();
    partition::MapSlots(host, m_variant.slot.file, rules, table, m_variant.slot.slots, s, list, map,
                        m_slots.m_PartBadCnt[socket], {}, boot_rule);
    // More than two bad among the last four leaves fewer than two good blocks there. The size test
    // comes first so that m_dev_blocks - 4 cannot wrap.
    if (m_variant.last_blocks_line && m_dev_blocks >= 4 && CountListed(list, m_dev_blocks - 4, m_dev_blocks - 1) > 2) {
        host.EventLogPost(m_variant.last_blocks_line);
        host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
    }
    if (m_variant.reserve_map)
        MapReservesAndTail(map, table, list);
    if (m_variant.table_blocks) {
        // With 1024 blocks of which only 1023 is bad, logical 1023 goes to block 1022 and logical
        // 1022 to 1021, which is also the candidate kept. These entries are set after the reserves
        // so that they override them, and before MapBelowTables works on the map.
        const std::array<u32, 2> top = bbm::TwoHighestUnlisted(list, m_dev_blocks);
        m_table_block_cand[socket] = top[1];
        map[m_dev_blocks - 1] = top[0];
        map[m_dev_blocks - 2] = top[1];
    }
    if (m_variant.reserve_map)
        MapBelowTables(map, list);
}

// Whether the job writes into socket s's device block of logical block l (below the table
// blocks): the image blocks of the partitions; in a scheme that programs every block, every
// block of program list 1 whose map names a device block.
bool PartitionedSkipFrame::ProgramsInto(int s, u32 l) const
{
    if (m_variant.select_all) {
        const u32 b = MapOf(s, l);
        // A map entry of 0 counts as a device block for logical block 0 only; elsewhere it is
        // taken as unplaced.
        return b != kNoBlock && (b != 0 || l == 0) && m_prog_api_p->SectorSelectGet(kProgramList, l) != 0;
    }
    // The partition's length counts here, not its end: start 100 and length 20 cover blocks 100 to
    // 119. The sum is 64 bits wide so that it cannot wrap.
    for (u32 k = 0; k < m_variant.slot.slots; ++k)
        if (IsPartitionUsed(k) && l >= m_slots.m_PartStart[k] && l < u64{m_slots.m_PartStart[k]} + m_slots.m_PartLength[k])
            return true;
    return false;
}

bool PartitionedSkipFrame::WritesData(u32 l)
{
    // Table blocks carry data whatever the image holds, and so does each block when the scheme
    // puts its own spare bytes everywhere; the image is asked only after that.
    if ((m_variant.writes_table && l + 2 >= m_dev_blocks && l < m_dev_blocks) || m_variant.own_spare.every_block)
        return true;
    return m_image_data.HoldsData(*m_prog_api_p, l);
}

// A block that both an image block with data and a table copy land on would be programmed
// twice and one of them lost: the socket fails instead. A blank image block there is left out
// (FailSharedBlocks).
void PartitionedSkipFrame::FailImageOnTable(int s)
{
    // With fewer than two blocks the subtractions below would wrap.
    if (m_dev_blocks < 2)
        return;
    bbm::FailFirstImageOnTable(
        *m_prog_api_p, s, m_dev_blocks - 2, {MapOf(s, m_dev_blocks - 1), MapOf(s, m_dev_blocks - 2)},
        SocketNumChange(static_cast<u32>(s) + 1), [this, s](u32 l) { return MapOf(s, l); },
        [this, s](u32 l) { return ProgramsInto(s, l) && WritesData(l); });
}

// Whatever rule put a block there (a partition's walk, its reserve laid block for block, the
// tail, or the blocks below the tables kept in place), two logical blocks the job writes data
// with on one device block would be programmed into each other, and one without a device block
// would be lost: the socket fails instead. A blank block in such a place needs no device block:
// the socket is left out of it.
void PartitionedSkipFrame::FailSharedBlocks(int s)
{
    if (!Active(s))
        return;
    const u32 n = m_dev_blocks;
    // The two top logical blocks count as written when a table goes there, even where ProgramsInto
    // finds no partition over them.
    const auto written = [this, s, n](u32 l) { return (m_variant.writes_table && l + 2 >= n) || ProgramsInto(s, l); };
    const std::optional<bbm::PlacementFault> fault = bbm::CheckPlacement(
        n, n, BadBlockList(s), written, [this, s](u32 l) { return MapOf(s, l); },
        [this](u32 l) { return WritesData(l); }, [this, s](u32 l) { m_left_out.Add(l, s); });
    if (!fault)
        return;
    // Sockets count from 0 here, while SocketNumChange is given a number from 1 and its answer
    // goes into the message. The failure report takes a bit mask instead, 0x04 for socket 2.
    const int dut = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
    m_prog_api_p->EventLogPost(bbm::PlacementLine(*fault, dut).c_str());
    m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
}

void PartitionedSkipFrame::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    // Applied after the base call, so that it acts on the mode and data pointers the base has
    // settled. It needs the blocks FailSharedBlocks collected.
    m_left_out.Apply(block, mode, data);
}

bool PartitionedSkipFrame::OwnPageWithMarkByte(u32& block, u32& page)
{
    const OwnSpareBytes& own = m_variant.own_spare;
    const u32 mark = m_mark_place.spare_byte;
    if (mark < own.from || mark >= own.to)
        return false;
    page = 0;
    // The last block is the answer unless own bytes go into every block: then the first used
    // partition's start is named, and the last block remains if no partition is used.
    block = m_dev_blocks - 1;
    if (own.every_block)
        for (u32 k = 0; k < m_variant.slot.slots; ++k)
            if (IsPartitionUsed(k)) {
                block = m_slots.m_PartStart[k];
                break;
            }
    return true;
}

void PartitionedSkipFrame::PutWordIntoWorkspace(u32 value, u32 offset)
{
    store_le32(At(offset), value);
}

void PartitionedSkipFrame::SetMarkerInPrimBBT(u8 mark, u32 block, u32 offset)
{
    bbm::SetTwoBitMark(std::span<u8>(At(offset), std::size_t{bbm::TwoBitByte(block)} + 1), block, mark);
}

void PartitionedSkipFrame::SetMarkerInBBT0_and_BBT1(u8 mark, u32 block, u32 offset)
{
    SetMarkerInPrimBBT(mark, block, offset);
    // The finished byte is copied instead of marked again, so the mirror two pages on also takes
    // over the neighbouring blocks' bits.
    const u32 at = bbm::TwoBitByte(block);
    *At(offset + 2 * m_page_bytes + at) = *At(offset + at);
}

bool PartitionedSkipFrame::ImagePageReplaced(u32 block, u32)
{
    if (block >= m_dev_blocks)
        return false;
    if (m_variant.writes_table && block + 2 >= m_dev_blocks)
        return true;
    return m_variant.select_all && m_host_selected[block] == 0;
}

int PartitionedSkipFrame::BB_QueryStyle()
{
    return m_variant.read_back == ReadBack::None ? BBMARK_DEFAULT : BBMARK_TABLE;
}

int PartitionedSkipFrame::BB_TableGetNumPages()
{
    if (m_variant.read_back == ReadBack::TopDown)
        return static_cast<int>(2 * TableSearchBlocks());
    return m_variant.read_back == ReadBack::None ? BadBlockMgr::BB_TableGetNumPages() : m_variant.table_pages;
}

// The main table lies on the socket's highest good block: below the top at most as many blocks
// as a socket the base evaluation lets pass lists bad; its mirror on the next good block down.
u32 PartitionedSkipFrame::TableSearchBlocks() const
{
    // With at most 20 bad blocks, 22 are searched: even with all 20 at the top, the two good ones
    // below are reached. The sum is 64 bits wide, and a small device caps it.
    return static_cast<u32>(std::min<u64>(u64{m_blk_bad_max} + 2, m_dev_blocks));
}

int PartitionedSkipFrame::AnalyzeLimit() const
{
    // A limit below the number of pages offered would leave the lowest copies unanalyzed, so it is
    // raised to that number.
    if (m_variant.read_back == ReadBack::TopDown)
        return std::max(m_variant.analyze_limit, static_cast<int>(2 * TableSearchBlocks()));
    return m_variant.analyze_limit;
}

int PartitionedSkipFrame::BB_InitialHandleBBMark()
{
    if (m_variant.read_back == ReadBack::None)
        return BadBlockMgr::BB_InitialHandleBBMark();
    // -1 means no table page taken yet. m_table_block is not cleared here; NewDevicesNotify does
    // that.
    m_table_index = -1;
    m_block_info.fill(0);
    m_main_hdr_found.fill(0);
    m_mirror_hdr_found.fill(0);
    return 1;
}

namespace {
// What the read-back does with the page of one index.
struct TablePage {
    bool valid = false;
    u32 block = 0;
    u32 page = 0;
    bool header = false; // the page's signature is looked at
    bool bitmap = false; // the page's bitmap is taken once a header was recognised
};

// `blocks`: how many blocks from the top a TopDown read-back looks at.
TablePage PageOf(ReadBack kind, int index, u32 dev_blocks, u32 last_page, u32 blocks)
{
    const auto i = static_cast<u32>(index);
    switch (kind) {
    case ReadBack::LastPageThenFirst:
        if (index < 0 || index >= 8)
            return {};
        // Even indices give the last page with the signature, odd ones page 0 of the same block
        // with the bitmap: with 1024 blocks, index 3 is page 0 of block 1022. Header before bitmap
        // matters, since a bitmap is taken only after a header was seen.
        return {true, dev_blocks - 1 - i / 2, i % 2 ? 0 : last_page, i % 2 == 0, i % 2 == 1};
    case ReadBack::FirstPage:
        if (index < 0 || index >= 4)
            return {};
        return {true, dev_blocks - 1 - i, 0, true, true};
    case ReadBack::TopDown:
        if (index < 0 || i >= 2 * blocks)
            return {};
        return {true, dev_blocks - 1 - i / 2, i % 2 ? 0 : last_page, i % 2 == 0, i % 2 == 1};
    case ReadBack::None:
        break;
    }
    return {};
}
} // namespace

int PartitionedSkipFrame::BB_TableQueryPage(int index, int& block, int& page)
{
    if (m_variant.read_back == ReadBack::None)
        return BadBlockMgr::BB_TableQueryPage(index, block, page);
    const TablePage p = PageOf(m_variant.read_back, index, m_dev_blocks, m_pages_per_blk - 1, TableSearchBlocks());
    if (!p.valid)
        return 0;
    block = static_cast<int>(p.block);
    page = static_cast<int>(p.page);
    return 1;
}

int PartitionedSkipFrame::BB_TableAnalyzeResult(int index, be16** words)
{
    if (m_variant.read_back == ReadBack::None)
        return BadBlockMgr::BB_TableAnalyzeResult(index, words);
    AnalyzeStarting(index);
    if (index < 0 || index >= AnalyzeLimit())
        return 0;
    const TablePage p = PageOf(m_variant.read_back, index, m_dev_blocks, m_pages_per_blk - 1, TableSearchBlocks());
    // On an 8-bit bus a word read carries the device byte in its low half; the high half is not
    // driven. A signature in the spare area is read where the scheme writes it, at spare byte 12,
    // whatever the image's spare area holds.
    const u32 bus_mask = m_dev_word_size == 1 ? 0xFFu : 0xFFFFu;
    const bool low_bytes = m_variant.read_back == ReadBack::FirstPage;
    const u32 sig_mask = low_bytes ? 0xFFu : bus_mask;
    // With 2048 main bytes the spare signature starts at word 2060 on an 8-bit bus; in the other
    // layouts the signature starts at word 0.
    const u32 sig_at = low_bytes ? (m_main_bytes + kSpareSignatureAt) / m_dev_word_size : 0;
    const int mask = theLM_Phapi.ActiveDUTMaskGet();
    for (int s = 0; s < 4; ++s) {
        const auto socket = static_cast<std::size_t>(s);
        // A socket whose table has been found ignores later pages, so the first copy accepted
        // wins.
        if (!(mask & (1 << s)) || !p.valid || m_table_block[socket] != 0)
            continue;
        const be16* w = words[s];
        if (p.header && u64{sig_at} + 4 <= m_page_words) {
            const auto matches = [&](const u8(&sig)[4]) {
                for (u32 k = 0; k < 4; ++k)
                    if ((u16{w[sig_at + k]} & sig_mask) != sig[k])
                        return false;
                return true;
            };
            if (matches(kMainSignature))
                m_main_hdr_found[socket] = 1;
            if (matches(kMirrorSignature))
                m_mirror_hdr_found[socket] = 1;
        }
        // The flags outlive the call: the header page sets one, and the bitmap page of the next
        // index uses it. Either signature will do.
        if (!p.bitmap || (m_main_hdr_found[socket] == 0 && m_mirror_hdr_found[socket] == 0))
            continue;
        // A bitmap page that is not whole (zeroed since, say) is no table: the next copy down is
        // read, its own header first.
        if (m_variant.bitmap_parity && !WholeBitmap(w)) {
            m_main_hdr_found[socket] = 0;
            m_mirror_hdr_found[socket] = 0;
            continue;
        }
        TableFound(s, index, p.block);
        // Four blocks share an entry, rounded up: 1030 blocks take 258. The page's size caps the
        // count so that w is not read past its end.
        const u32 entries = std::min<u32>({m_mainarea_sz_bytes, m_page_words, m_dev_blocks / 4 + (m_dev_blocks % 4 != 0)});
        bbm::ForEachTwoBitBad(
            entries, m_dev_blocks, [&](u32 j) { return u16{w[j]} & bus_mask; },
            [&](u32 b, u32) {
                // One bit a socket: a block bad on sockets 0 and 2 reads 0x05.
                m_block_info[b] = static_cast<u8>(m_block_info[b] | (1u << s));
                dbgprintf("BBT: block %d bad on socket %d\n", static_cast<int>(b), socket_number(s));
            });
        m_table_block[socket] = p.block;
        m_table_index = index;
    }
    return mask & 0xF ? 1 : 0;
}

bool PartitionedSkipFrame::BB_GetBadBlockInfo(u8* info)
{
    if (m_variant.read_back == ReadBack::None)
        return BadBlockMgr::BB_GetBadBlockInfo(info);
    return bbm::HandOverTableInfo(*m_prog_api_p, info, m_block_info.span().first(m_dev_blocks), m_table_block,
                                  m_table_index);
}

bool HeaderInForm(std::span<const u8> image, const u8 (&signature)[4], std::string_view tool)
{
    if (image.size() < kHeaderBytes || !std::equal(signature, signature + 4, image.begin()) || load_le32(&image[4]) != 1)
        return false;
    for (std::size_t i = kHeaderFillAt; i < image.size(); ++i) {
        // Each byte from kHeaderFillAt on has one allowed value: the fill pattern, the tool's
        // name, 0x00 in the rest of the header, and 0xFF behind it. A single deviation rejects the
        // page.
        u8 expected = i < kHeaderBytes ? 0x00 : 0xFF;
        if (i < kHeaderFillAt + kHeaderFillBytes)
            expected = kHeaderFill;
        else if (i >= kHeaderToolAt && i < kHeaderToolAt + tool.size())
            expected = static_cast<u8>(tool[i - kHeaderToolAt]);
        if (image[i] != expected)
            return false;
    }
    return true;
}

std::vector<u8> Bch18TableImage(std::span<const u8> bytes)
{
    std::vector<u8> image = Bch18PageData(bytes);
    // Bytes behind the coded page must still be 0xFF; an empty answer is how callers learn of a
    // failure.
    if (image.empty() || !std::all_of(bytes.begin() + kBch18PageBytes, bytes.end(), [](u8 v) { return v == 0xFF; }))
        return {};
    return image;
}

bool Bch18TablePage(std::span<const u8> bytes, u32 dev_blocks, std::string_view tool)
{
    const std::vector<u8> image = Bch18TableImage(bytes);
    // A coded page can be either header or a bitmap, so one matching form out of the three is
    // enough.
    return !image.empty() && (HeaderInForm(image, kMainSignature, tool) || HeaderInForm(image, kMirrorSignature, tool) ||
                              bbm::TwoBitTableInForm(image, dev_blocks, 0));
}

bool PartitionedSkipFrame::WholeBitmap(const be16* words)
{
    std::vector<u8> page(m_page_bytes, 0xFF);
    BBTable_Flexmemcpy(page.data(), words, 0, 0);
    const std::vector<u8> image = Bch18TableImage(page);
    return !image.empty() && bbm::TwoBitTableInForm(image, m_dev_blocks, 0);
}

} // namespace vjframe
