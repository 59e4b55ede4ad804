/*
 * Gives each of four sockets a block map and a bad-block table page for schemes that replace bad
 * blocks from a reserve at the top of the device. Initialize checks the layout and allocates the
 * buffers. Once the bad blocks are read, MapBlocks chooses replacements and fills the maps, and
 * BMPBufferGenerate then writes the same results into the table pages. BlockNumTranslate and
 * PageDataGet only read those maps and buffers, so they depend on that order. The m_variant
 * settings choose word order, counting rule and chunked layout.
 */
#include "bbm/MaxAllowedRoom.h"
#include "schemes/reserved_area/bcm_core.h"

#include <algorithm>

#include "core/LM_Phapi.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "schemes/reserved_area/reserve_host.h"
#include "schemes/reserved_area/reserve_walk.h"

namespace reserved_area {

namespace {
constexpr u16 kLineLayout = 0;
constexpr u16 kLineMemory = 0;
constexpr u16 kLineRange = 0;
constexpr u32 kSector = 512;
constexpr u32 kSparePerSector = 16;
constexpr u32 kChunk = kSector + kSparePerSector;
constexpr u32 kHeaderBytes = 12;
constexpr u32 kPairBytes = 8;
constexpr int kProgramList = 1;

// Bit s of the mask stands for socket s. The programmer layer is initialised on first use because
// the mask is read from it.
int ActiveSockets()
{
    if (!LM_Phapi::IsInitialized())
        LM_Phapi::Initialize();
    return theLM_Phapi.ActiveDUTMaskGet();
}
} // namespace

// Works on its arguments alone, so a layout can be judged without an initialised object. A table
// block may equal rba_start but not lie above it.
bbm::DeviceFit BcmCore::ReserveNeeds(u32 dev_blocks, u32 rba_start, u32 rba_blocks, u32 map_blk1, u32 map_blk2,
                                     bool needs_reserve, const char* needs)
{
    // The sum is taken in 64 bits to catch a wrapped reserve size. With 1024 device blocks and a
    // start of 4000, a size computed as 1024 - 4000 wraps; a 32-bit sum would come back to exactly
    // 1024 and pass, while the 64-bit sum is 4294968320 and is refused.
    if (u64{rba_start} + rba_blocks > dev_blocks || map_blk1 > rba_start || map_blk2 > rba_start ||
        (needs_reserve && dev_blocks <= rba_start))
        return bbm::DeviceRefusal{553, kLineLayout, "RBA area exceeds device size.", needs};
    return std::nullopt;
}

void BcmCore::Initialize()
{
    SetLayout();
    const char* file = m_variant.file;
    if (m_img_blocks > m_dev_blocks)
        ThrowError(553, kLineLayout, file, "Image blks exceed device blks");
    if (m_usUBAStart >= m_dev_blocks)
        ThrowError(553, kLineLayout, file, "UBA area exceeds device size.");
    // A fixed layout on too small a device would put the table blocks or the
    // reserve past its end (the reserve's size, a difference, wraps): the maps
    // could not hold them.
    bbm::RefuseUnfit(*this,
                     ReserveNeeds(m_dev_blocks, m_usRBAStart, m_usRBABlkAmount, m_usMapBlk1, m_usMapBlk2,
                                  m_variant.needs_reserve, nullptr),
                     file);
    if (m_usRBAStart <= m_usUBAStart && m_usUBAStart <= m_usRBAStart + m_usRBABlkAmount)
        ThrowError(553, kLineLayout, file, "UBA start block is in RBA area.");
    CheckLayout();

    // No socket may list more bad blocks than the reserve holds.
    m_blk_bad_max = std::min(m_blk_bad_max, m_usRBABlkAmount);
    // The header and every entry must fit the table's room, and every sector
    // needs its 16 spare bytes and must lie in the page (528-byte chunks when
    // chunked).
    const u64 sectors = Sectors();
    // Chunked pages keep table bytes only in the 512-byte data parts; otherwise the whole main
    // area is available. A room of 2048 bytes holds 254 entries: 12 + 8 * 254 = 2044, and one more
    // would need 2052.
    const u64 room = m_variant.chunked ? kSector * sectors : m_mainarea_sz_bytes;
    if (kHeaderBytes + kPairBytes * u64{m_blk_bad_max} > room || kSparePerSector * sectors > m_spare_sz_bytes
        || (m_variant.chunked ? kChunk : kSector) * sectors > PageBytes()) {
        // Where the setting is the cause, the event log names it beside the scheme's own words.
        if (kHeaderBytes + kPairBytes * u64{m_blk_bad_max} > room)
            m_prog_api_p->EventLogPost(
                bbm::MaxAllowedRoomLine(m_blk_bad_max, bbm::EntryRoom(kHeaderBytes, room, kPairBytes)).c_str());
        ThrowError(553, kLineLayout, file, "No Enough space for the BB table\n");
    }

    BadBlockMgr::Initialize();
    for (int s = 0; s < 4; ++s) {
        // Every map entry starts as kNoBlock, so until MapBlocks has run PageDataGet supplies no
        // data for any device block.
        if (!m_dwBlockMap[s].allocate(m_dev_blocks, kNoBlock) || !m_BMPPage_p[s].allocate(PageBytes(), 0x00))
            ThrowError(553, kLineMemory, file, "No Enough memory allocated\n");
    }
    BuildBankPage();
    SelectProgramBlocks();
}

void BcmCore::BlockNumTranslate(u32 logical, u32 physical[4])
{
    // The maps hold exactly m_dev_blocks entries, so a larger number must throw before it is used
    // as an index. The result can still be kNoBlock for a bad block without a replacement.
    if (logical >= m_dev_blocks)
        ThrowError(40, kLineRange, m_variant.file, nullptr);
    for (int s = 0; s < 4; ++s)
        physical[s] = m_dwBlockMap[s][logical];
}

void BcmCore::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    mode = DATA_MODE_GANG;
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    // Gang mode is set again because the base call receives mode by reference and may have changed
    // it.
    mode = DATA_MODE_GANG;
    if (IsTableBlock(block)) {
        if (page == 0) {
            mode = DATA_MODE_PER_SOCKET;
            for (int s = 0; s < 4; ++s)
                data[s] = m_BMPPage_p[s].get();
        } else if (m_PBankpage) {
            // All sockets share this one buffer, so the mode can stay gang, unlike page 0, whose
            // table differs per socket.
            for (int s = 0; s < 4; ++s)
                data[s] = m_PBankpage.get();
        }
    }
    // A socket with no device block for this block gets nothing: no device block
    // receives two blocks' data.
    for (int s = 0; s < 4; ++s) {
        // Runs last so that it also overrides table and bank pages. Per-socket mode is needed as
        // soon as one socket's pointer is null while the others still carry data.
        if (block < m_dev_blocks && m_dwBlockMap[s] && m_dwBlockMap[s][block] == kNoBlock) {
            mode = DATA_MODE_PER_SOCKET;
            data[s] = nullptr;
        }
    }
}

bool BcmCore::BadBlocksReadNotify()
{
    // A true result ends the notification here, leaving maps and table pages as they were.
    if (EvaluateLists())
        return true;
    // Must precede BMPBufferGenerate, which reads the replacements and header values set here. The
    // pages are built even when stop is true.
    const bool stop = MapBlocks();
    BMPBufferGenerate();
    return stop;
}

bool BcmCore::MapBlocks()
{
    bool stop = false;
    for (int s = 0; s < 4; ++s) {
        // Fetched before ReplaceBadBlocks fills in the replacements but read again afterwards, so
        // it has to view the live table entries, not a copy.
        const BadList list = BadBlockList(s);
        m_stBadBlkInfo[s].dwMagic = m_variant.magic;
        if (m_variant.report_block0 && is_listed(list, 0)) {
            const std::string line = strprintf("0 block is bad block on DUT%d \n",
                                               static_cast<int>(SocketNumChange(s + 1)));
            stop |= FailSocket(*m_prog_api_p, s, line.c_str());
        }
        ReplaceBadBlocks(s);

        HostBuffer<u32>& map = m_dwBlockMap[s];
        for (u32 m = 0; m < m_dev_blocks; ++m)
            map[m] = m;
        for (const BadBlkTable& e : list) {
            if (e.dwBadBlock >= m_dev_blocks)
                continue;
            // Replacement 0 means none was assigned. A bad block inside the reserve then keeps its
            // own number, since only blocks below m_usRBAStart become kNoBlock.
            if (e.dwReplaceBlock != 0)
                map[e.dwBadBlock] = e.dwReplaceBlock;
            else if (e.dwBadBlock < m_usRBAStart)
                map[e.dwBadBlock] = kNoBlock; // a bad block below the reserve left
                                              // without a replacement
        }
        // Runs after the map is filled, because the loops above would overwrite anything it placed
        // there. A true result already stops the job, so CheckPlacedData is skipped for that
        // socket.
        const bool no_table_block = PlaceTableBlocks(s);
        stop |= no_table_block || CheckPlacedData(s);
    }
    return stop;
}

bool BcmCore::CheckPlacedData(int s)
{
    // Sockets outside the active mask are not checked and cannot stop the job.
    if (!(ActiveSockets() & (1 << s)))
        return false;
    std::vector<u32> unplaced;
    // Only blocks selected for programming matter: an unplaced block the user left out loses no
    // data.
    for (u32 b = 0; b < NumBlocksProgGet() && b < m_dev_blocks; ++b)
        if (m_dwBlockMap[s][b] == kNoBlock && m_prog_api_p->SectorSelectGet(kProgramList, b))
            unplaced.push_back(b);
    return SettleUnplacedBlocks(*m_prog_api_p, s, unplaced, m_pages_per_blk, m_page_sz_bytes, [&](u32 b) {
        return strprintf("Bad block table area %d-%d: image block %d has no good block on DUT%d \n",
                         static_cast<int>(m_usMapBlk1), static_cast<int>(m_usMapBlk2), static_cast<int>(b),
                         static_cast<int>(SocketNumChange(s + 1)));
    });
}

// Hands out good reserve blocks from the device's end downwards, in list order. With 1024 blocks,
// a reserve from 1004, m_replace_below 1004 and bad blocks 5 and 1023, candidate 1023 is passed
// over, block 5 gets 1022 and dwReDirectBlkIdx ends at 1021. With count_handed_out the count is 2:
// one passed over, one handed out.
void BcmCore::ReplaceBadBlocks(int s)
{
    const BadList list = BadBlockList(s);
    const std::size_t n = list.size();
    BadBlkTable* entries = m_bad_blk_table_p[s];
    // Clears results of an earlier run; entries not reached below must read 0, which MapBlocks
    // takes as no replacement.
    for (std::size_t j = 0; j < n; ++j)
        entries[j].dwReplaceBlock = 0;

    u32 used = 0;
    if (!m_variant.count_handed_out)
        used = static_cast<u32>(std::count_if(list.begin(), list.end(),
                                              [this](const BadBlkTable& e) { return e.dwBadBlock < m_count_below; }));
    // Candidates count down from the device's last block to the reserve's first.
    s64 k = s64{m_dev_blocks} - 1;
    // Signed 64-bit values let k drop to one below the reserve, even to -1 if the reserve starts
    // at 0, so the loops end instead of wrapping.
    const s64 bottom = m_usRBAStart;
    for (std::size_t j = 0; j < n && k >= bottom; ++j) {
        if (list[j].dwBadBlock >= m_replace_below)
            continue;
        // Bad candidates are counted as used in both counting modes.
        while (k >= bottom && is_listed(list, static_cast<u32>(k))) {
            --k;
            ++used;
        }
        if (k < bottom)
            break;
        entries[j].dwReplaceBlock = static_cast<u32>(k);
        --k;
        if (m_variant.count_handed_out)
            ++used;
    }
    m_stBadBlkInfo[s].dwBadBlkCnt = used;
    // This is the next candidate to try, or m_usRBAStart - 1 once the reserve is exhausted.
    m_stBadBlkInfo[s].dwReDirectBlkIdx = static_cast<u32>(k);
}

void BcmCore::PutWord(u8* at, u32 value) const
{
    if (m_variant.order == WordOrder::MostSignificantFirst)
        store_be32(at, value);
    else
        store_le32(at, value);
}

// Lays a sample table page as a socket without bad blocks would get it: count 0 and the last
// device block as next candidate, matching ReplaceBadBlocks on an empty list. It then looks for a
// page whose bytes cover the mark position.
bool BcmCore::OwnPageWithMarkByte(u32& block, u32& page)
{
    const bbm::MarkPlace& mark = m_mark_place;
    std::vector<u8> stream(kHeaderBytes);
    PutWord(stream.data(), m_variant.magic);
    PutWord(stream.data() + 4, 0);
    PutWord(stream.data() + 8, m_dev_blocks - 1);
    std::vector<u8> table(PageBytes(), 0x00);
    LayTablePage(table, stream);
    const auto carries = [&](u32 p) {
        if (!mark.OnPage(p))
            return false;
        if (p == 0)
            return mark.Carries(table, m_mainarea_sz_bytes);
        return m_PBankpage && mark.Carries(m_PBankpage.span(), m_mainarea_sz_bytes);
    };
    // Page 1 and the last page both stand for the bank page, as every page but 0 carries it.
    for (const u32 p : {0u, 1u, m_pages_per_blk - 1}) {
        if (p < m_pages_per_blk && carries(p)) {
            block = m_usMapBlk1;
            page = p;
            return true;
        }
    }
    return false;
}

u32 BcmCore::StreamByteAt(u32 i) const
{
    // Skips the 16 spare bytes after each 512 data bytes: stream byte 600 lies at 1 * 528 + 88 =
    // 616.
    return m_variant.chunked ? i / kSector * kChunk + i % kSector : i;
}

// Rebuilds the page the scheme would have written, using the count, next candidate and entries
// read from the device but its own magic, and appends it to laid.
void BcmCore::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid)
{
    // The scheme's pages lie only on the blocks its table copies may take.
    if (device.size() != PageBytes() || block >= m_dev_blocks || !TableCopyMayLieOn(block))
        return;
    if (page != 0) {
        if (m_PBankpage) {
            const std::span<const u8> bank = m_PBankpage.span().first(PageBytes());
            laid.emplace_back(bank.begin(), bank.end());
        }
        return;
    }
    // A word of the stream never straddles a chunk's data part: both are whole words.
    const auto take = [&](std::vector<u8>& stream) {
        // The stream's current length is the offset of the next word, so each call continues where
        // the last one ended.
        const std::span<const u8> word = device.Take(StreamByteAt(static_cast<u32>(stream.size())), 4);
        stream.insert(stream.end(), word.begin(), word.end());
        return word.size() == 4 && std::any_of(word.begin(), word.end(), [](u8 v) { return v != 0x00; });
    };
    std::vector<u8> stream(4);
    PutWord(stream.data(), m_variant.magic);
    take(stream);
    take(stream);
    for (u32 k = 0; k < m_blk_bad_max; ++k) {
        // Both words are taken before the test. Joining the calls with || would skip the second
        // word and shift every later offset by 4.
        const bool bad = take(stream);
        const bool replacement = take(stream);
        if (!bad && !replacement)
            break;
    }
    // The table page buffer is cleared to 0x00 before a page is laid into it.
    std::vector<u8> own(PageBytes(), 0x00);
    LayTablePage(own, stream);
    laid.push_back(std::move(own));
}

void BcmCore::BMPBufferGenerate()
{
    const auto put = [this](u8* at, u32 v) { PutWord(at, v); };
    for (int s = 0; s < 4; ++s) {
        const BadList list = BadBlockList(s);
        // Sized for the full list. Entries dropped by m_list_below leave zeros at the tail, and
        // LayOwnPages takes an all-zero pair as the end.
        std::vector<u8> stream(kHeaderBytes + kPairBytes * list.size(), 0x00);
        put(stream.data(), m_stBadBlkInfo[s].dwMagic);
        put(stream.data() + 4, m_stBadBlkInfo[s].dwBadBlkCnt);
        put(stream.data() + 8, m_stBadBlkInfo[s].dwReDirectBlkIdx);
        u8* at = stream.data() + kHeaderBytes;
        for (const BadBlkTable& e : list) {
            if (e.dwBadBlock >= m_list_below)
                continue;
            put(at, e.dwBadBlock);
            put(at + 4, e.dwReplaceBlock);
            at += kPairBytes;
        }
        m_BMPPage_p[s].fill(0x00);
        LayTablePage(m_BMPPage_p[s].span(), stream);
    }
}

// For each sector the code covers 521 bytes: 512 of data and the first 9 of its spare chunk, still
// 0xFF from the fill. The result goes in at spare byte 9, so it must fit the remaining 7 bytes.
void BcmCore::LayMainAreaTable(std::span<u8> page, std::span<const u8> stream, SectorParity code) const
{
    std::copy(stream.begin(), stream.end(), page.begin());
    const auto spare = page.subspan(m_mainarea_sz_bytes);
    std::fill(spare.begin(), spare.end(), u8{0xFF});
    constexpr u32 kCovered = kSector + 9;
    for (u32 i = 0; i < Sectors(); ++i) {
        u8 buf[kCovered];
        const auto sector = page.subspan(u64{i} * kSector, kSector);
        std::copy(sector.begin(), sector.end(), buf);
        const auto chunk = spare.subspan(u64{i} * kSparePerSector, kSparePerSector);
        std::copy_n(chunk.begin(), 9, buf + kSector);
        code(buf, chunk.data() + 9);
    }
}

void BcmCore::PostLayoutLines() const
{
    m_prog_api_p->EventLogPost(strprintf("Device Total Blocks=%d, Reserved Area Blocks = %d",
                                         static_cast<int>(m_dev_blocks), static_cast<int>(m_usRBABlkAmount))
                                   .c_str());
    m_prog_api_p->EventLogPost(strprintf("User Block Start=%d", static_cast<int>(m_usUBAStart)).c_str());
}

bool BcmCore::ReportNoTableBlock(int s)
{
    const std::string line = strprintf("Not enough blocks for bad block table area %d on DUT%d \n",
                                       static_cast<int>(m_usMapBlk1), static_cast<int>(SocketNumChange(s + 1)));
    return FailSocket(*m_prog_api_p, s, line.c_str());
}

} // namespace reserved_area
