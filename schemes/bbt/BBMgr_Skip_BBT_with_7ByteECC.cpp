/*
 * Builds each socket's own pages for logical blocks 0 to 3 and turns those pages back into a
 * bad-block map. When programming, PageDataGet fetches the image page, and CreateBootPage or
 * CreateBBTablePage patches a copy in m_PageBuf_p and seals it with parity. LayOwnPages goes the
 * other way, laying fields taken from a device page over the image. When reading, table pages must
 * be analysed in index order: index 0 fills m_ListBlock, which places pages 1 to 4, and index 4
 * parses all four lists into m_BBInfo_p and m_BBTSocketMask for BB_GetBadBlockInfo. Initialize
 * must come first, as it reserves the buffers.
 */
#include "schemes/bbt/BBMgr_Skip_BBT_with_7ByteECC.h"

#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "bbm/image_data.h"
#include "core/LM_Phapi.h"
#include "ecc/bch_engine.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_BBT_with_7ByteECC";
constexpr u16 kLineWidth = 96, kLineGeometry = 101, kLineInfo = 107, kLineBuffers = 116, kLineMixed = 377;
constexpr const char* kMixed = "Can not put new device and programmed device together!\n";
constexpr u32 kRowsPerBlock = 64;
// The parity covers bytes 0 to 519, so the fields at 512 to 518 are protected with the data, and
// it occupies bytes 520 to 526.
constexpr u32 kCovered = 520, kParityAt = 520, kParityBytes = 7;
constexpr u32 kBootMark = 512, kLogical2At = 517, kLogical3At = 518, kRowAt = 514, kBootRowPages = 8;
constexpr u8 kBootValid = 0xC9, kListMark0 = 0xBB, kListMark1 = 0xFF;
constexpr u32 kOtherCopyAt = 514;
constexpr u32 kSecondArea = 528, kSecondParityAt = 1041, kAreaEntries = 256;
// One boot page, then one list page for each of the four sockets.
constexpr u32 kTablePages = 5;
} // namespace

BBMgr_SkipWithBBT7ByteECC::BBMgr_SkipWithBBT7ByteECC(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk,
                                                     u32 blk_bad_max, u32 page_size, u32 spare_words,
                                                     FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                                                     u32 die_user_start, u32 die_avail_end, u32 die_user_end,
                                                     u32 whole_avail_size, u32 bb_mark_offset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_words, prog_api_p,
                 dev_width_bits, die_avail_start, die_user_start, die_avail_end, die_user_end, whole_avail_size,
                 bb_mark_offset)
{
    dbgputs("BBMgr_SkipWithBBT7ByteECC: Ctor\n");
}

BB_SCHEME_UNIT(BBMgr_SkipWithBBT7ByteECC, "Skip BBT With 7ByteECC", kFile, 305)

void BBMgr_SkipWithBBT7ByteECC::ecc_caculator(const u8* data, int n, u8* out)
{
    // The 52 parity bits, highest power first, flush left in 7 bytes.
    ecc::BchCode::get(13, 4)->encode({data, static_cast<std::size_t>(n)}, {out, kParityBytes}, ecc::BchLayout{});
}

bbm::DeviceFit BBMgr_SkipWithBBT7ByteECC::DeviceNeeds(const bbm::DeviceShape& device)
{
    return bbm::NeedsPage8Bit(device, 2048, 64, kLineWidth, kLineGeometry, "Current only support 2048+64 8bit.",
                              "2048 + 64-byte pages, 8-bit bus");
}

void BBMgr_SkipWithBBT7ByteECC::Initialize()
{
    BadBlockMgr::Initialize();
    bbm::RefuseUnfit(*this, DeviceNeeds(bbm::ShapeOf(*this)), kFile);
    // One byte per device block, in which bit s means the block is bad on socket s.
    if (!m_BBInfo_p.reserve(m_prog_api_p, m_dev_blocks))
        ThrowError(553, kLineInfo, kFile, "Malloc is not successful.");
    m_BBInfo_p.fill(0);
    for (std::size_t s = 0; s < 4; ++s) {
        if (!m_PageBuf_p[s].reserve(m_prog_api_p, m_dev_page_sz_bytes) ||
            !m_ReadBuf_p[s].reserve(m_prog_api_p, m_dev_page_sz_bytes))
            ThrowError(553, kLineBuffers, kFile, "Malloc is not successful.\n");
        m_PageBuf_p[s].fill(0xFF);
        m_ReadBuf_p[s].fill(0xFF);
    }
}

void BBMgr_SkipWithBBT7ByteECC::BlockNumTranslate(u32 logical, u32 physical[4])
{
    BlockNumTranslate_Skip(logical, physical, 0);
}

u32 BBMgr_SkipWithBBT7ByteECC::NumBlocksProgGet() { return m_dev_blocks; }

u32 BBMgr_SkipWithBBT7ByteECC::ListEntries(int s) const
{
    const auto list = BadBlockList(s);
    // This must be the same filter that CreateBBTablePage applies, or the count checked against
    // the page's room would differ from what is written.
    return static_cast<u32>(std::count_if(list.begin(), list.end(), [this](const BadBlkTable& e) {
        return e.dwBadBlock >= 1 && e.dwBadBlock < m_dev_blocks;
    }));
}

bool BBMgr_SkipWithBBT7ByteECC::BadBlocksReadNotify()
{
    bool r = BadBlockMgr::BadBlocksReadNotify();
    // The list page holds 512 entries: a socket with more bad blocks cannot carry its list.
    for (int s = 0; s < 4; ++s) {
        if (ListEntries(s) <= kMaxEntries)
            continue;
        m_prog_api_p->EventLogPost(strprintf("Too many bad blocks for the bad block list on dut%d",
                                             static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)))
                                       .c_str());
        // A zero return makes the result true, but the loop goes on so that the remaining sockets
        // are still checked and reported.
        if (m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
            r = true;
    }
    return r;
}

bool BBMgr_SkipWithBBT7ByteECC::CreateBootPage(u32 page, u8* data[4])
{
    u32 log1[4], log2[4], log3[4];
    BlockNumTranslate(1, log1);
    BlockNumTranslate(2, log2);
    BlockNumTranslate(3, log3);
    // Kept before the loop because the first pass redirects data[0]; without it, sockets 1 to 3
    // would copy socket 0's patched page.
    const u8* image = data[0];
    for (std::size_t i = 0; i < 4; ++i) {
        u8* buf = m_PageBuf_p[i].get();
        std::copy_n(image, m_dev_page_sz_bytes, buf);
        if (page < kBootRowPages) {
            // A position of 5 gives row 320 (0x000140), stored as 40 01 00; the third byte is
            // first needed at block 1024, row 0x010000.
            const u32 row = log1[i] * kRowsPerBlock; // 24 bits, low byte first
            store_le16(buf + kRowAt, static_cast<u16>(row));
            buf[kRowAt + 2] = static_cast<u8>(row >> 16);
        }
        // BB_TableAnalyzeResult reads this byte back to find the socket's list page.
        buf[kLogical2At] = static_cast<u8>(log2[i]);
        buf[kLogical3At] = static_cast<u8>(log3[i]);
        // The pointer leads into a member buffer that the next page built for this socket
        // overwrites.
        data[i] = SealBootPage(buf, image) ? buf : const_cast<u8*>(image);
    }
    return true;
}

bool BBMgr_SkipWithBBT7ByteECC::SealBootPage(u8* page, const u8* image)
{
    // Bytes 514 to 518 are the only ones CreateBootPage patches. If they all match, the image's
    // own parity bytes stay untouched.
    if (std::equal(page + kRowAt, page + kLogical3At + 1, image + kRowAt))
        return false;
    // Each page's parity covers its own bytes, in logical block 1 as in block 0.
    ecc_caculator(page, kCovered, page + kParityAt);
    return true;
}

u32 BBMgr_SkipWithBBT7ByteECC::EntryAt(u32 n)
{
    // Entry 255 lies at 510, entry 256 jumps to 528 and entry 511 ends at byte 1039, so the fields
    // and parity from 512 to 527 are never overwritten by the list.
    return n < kAreaEntries ? 2 * n : kSecondArea + 2 * (n - kAreaEntries);
}

bool BBMgr_SkipWithBBT7ByteECC::SealListPage(u8* page, const u8* image, u32 entries)
{
    // With an empty list only the other copy's position can differ. With one or more entries the
    // parity is recomputed even if the image already held the same bytes.
    if (entries == 0 && std::equal(page + kOtherCopyAt, page + kOtherCopyAt + 2, image + kOtherCopyAt))
        return false;
    ecc_caculator(page, kCovered, page + kParityAt);
    if (entries >= kAreaEntries)
        ecc_caculator(page + kSecondArea, 512, page + kSecondParityAt);
    return true;
}

void BBMgr_SkipWithBBT7ByteECC::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                            std::vector<std::vector<u8>>& laid)
{
    // Logical block 3 is pushed back by at most the reserve: with m_blk_bad_max at 40, blocks
    // above 43 cannot hold one of these pages. The size test keeps the second parity inside the
    // page.
    if (device.size() != m_dev_page_sz_bytes || block > 3 + m_blk_bad_max || m_dev_page_sz_bytes <= kSecondParityAt + kParityBytes)
        return;
    const auto image = [&](u32 logical) {
        std::vector<u8> bytes = bbm::ImagePage(*m_prog_api_p, logical, page, m_pages_per_blk, m_page_sz_bytes);
        // An image page shorter than the device page is filled up with the erased value, so the
        // fixed offsets exist in it.
        bytes.resize(m_dev_page_sz_bytes, 0xFF);
        return bytes;
    };
    // The ranges overlap: from block 2 up to this limit, page 0 may be a boot page or a list page,
    // so candidates for both are laid.
    if (block <= 1 + m_blk_bad_max) {
        // The row of logical block 1 (on the first eight pages) and the blocks of logical blocks
        // 2 and 3.
        const u32 from = page < kBootRowPages ? kRowAt : kLogical2At;
        // Five bytes from 514 on the first eight pages, otherwise just the two at 517 and 518.
        const std::span<const u8> fields = device.Take(from, kLogical3At + 1 - from);
        for (const u32 logical : {0u, 1u}) {
            const std::vector<u8> original = image(logical);
            std::vector<u8> own = original;
            std::ranges::copy(fields, own.begin() + from);
            if (SealBootPage(own.data(), original.data()))
                laid.push_back(std::move(own));
        }
    }
    // The skip only moves blocks towards higher numbers, so logical blocks 2 and 3 never lie below
    // device block 2.
    if (page != 0 || block < 2)
        return;
    // The list's entries ascend from block 1 on; the entry that ends it is the image's.
    std::vector<u16> entries;
    for (u32 n = 0; n < kMaxEntries; ++n) {
        const u16 e = load_le16(device.Take(EntryAt(n), 2).data());
        // On a 1024-block device, 12, 40, 0xFFFF yields two entries, as 0xFFFF is past the device.
        if (e == 0 || e >= m_dev_blocks || (!entries.empty() && e <= entries.back()))
            break;
        entries.push_back(e);
    }
    const std::span<const u8> other = device.Take(kOtherCopyAt, 2);
    for (const u32 logical : {2u, 3u}) {
        const std::vector<u8> original = image(logical);
        std::vector<u8> own = original;
        std::ranges::copy(other, own.begin() + kOtherCopyAt);
        for (u32 n = 0; n < entries.size(); ++n)
            store_le16(&own[EntryAt(n)], entries[n]);
        if (SealListPage(own.data(), original.data(), static_cast<u32>(entries.size())))
            laid.push_back(std::move(own));
    }
}

bool BBMgr_SkipWithBBT7ByteECC::CreateBBTablePage(u32 block, u32 page, u8* data[4])
{
    if (page != 0)
        return false;
    u32 other[4];
    BlockNumTranslate(block == 2 ? 3 : 2, other);
    const u8* image = data[0];
    for (int i = 0; i < 4; ++i) {
        u8* buf = m_PageBuf_p[static_cast<std::size_t>(i)].get();
        std::copy_n(image, m_dev_page_sz_bytes, buf);
        store_le16(buf + kOtherCopyAt, static_cast<u16>(other[i]));
        u32 n = 0;
        for (const BadBlkTable& e : BadBlockList(i)) {
            // Skipped blocks do not advance n, so the list has no holes, which a reader would take
            // for its end. The limit on n keeps the writes inside the page even for a socket
            // already reported as overfull.
            if (e.dwBadBlock < 1 || e.dwBadBlock >= m_dev_blocks || n >= kMaxEntries)
                continue;
            store_le16(buf + EntryAt(n), static_cast<u16>(e.dwBadBlock));
            ++n;
        }
        data[i] = SealListPage(buf, image, n) ? buf : const_cast<u8*>(image);
    }
    return true;
}

void BBMgr_SkipWithBBT7ByteECC::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                            ImagePageInfo& info)
{
    // The base call has to come first: the builders take the image page from data[0].
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_GANG;
    bool own = false;
    if (block <= 1)
        own = CreateBootPage(page, data);
    else if (block <= 3)
        own = CreateBBTablePage(block, page, data);
    if (own)
        mode = DATA_MODE_PER_SOCKET;
}

int BBMgr_SkipWithBBT7ByteECC::BB_QueryStyle() { return BBMARK_TABLE; }

int BBMgr_SkipWithBBT7ByteECC::BB_TableGetNumPages() { return kTablePages; }

int BBMgr_SkipWithBBT7ByteECC::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index < 0 || index >= static_cast<int>(kTablePages))
        return 0;
    // Bad blocks can put the list at a different block on each socket, so each gets its own query,
    // using the position that index 0 stored.
    block = index == 0 ? 0 : m_ListBlock[static_cast<std::size_t>(index - 1)];
    page = 0;
    return 1;
}

int BBMgr_SkipWithBBT7ByteECC::BB_TableAnalyzeResult(int index, be16** words)
{
    if (index < 0 || index >= static_cast<int>(kTablePages))
        return 0;
    if (index == 0) {
        for (std::size_t i = 0; i < 4; ++i) {
            const be16* w = words[i];
            // Without the boot mark the position byte means nothing, so block 2 is tried, where
            // the list lies if no earlier block is bad.
            m_ListBlock[i] = static_cast<u8>(w[kBootMark]) == kBootValid ? static_cast<u8>(w[kLogical2At]) : 2;
        }
        return 1;
    }
    const std::size_t s = static_cast<std::size_t>(index - 1);
    // Only socket s's words are kept, since the block queried was chosen for that socket. Each u16
    // then holds a single device byte.
    for (u32 k = 0; k < m_dev_page_sz_bytes; ++k)
        m_ReadBuf_p[s].get()[k] = static_cast<u8>(words[s][k]);
    // Parsing waits for the last page because it goes through all four read buffers.
    if (index == 4)
        return BBT_PageAnalyzeResult() ? 1 : 0;
    return 1;
}

bool BBMgr_SkipWithBBT7ByteECC::BBT_PageAnalyzeResult()
{
    m_BBTSocketMask = 0;
    m_BBInfo_p.fill(0);
    const u32 active = static_cast<u32>(theLM_Phapi.ActiveDUTMaskGet());
    for (u32 s = 0; s < 4; ++s) {
        const u16* page = m_ReadBuf_p[s].get();
        // The list mark comes from the image page, as CreateBBTablePage does not write it. A
        // socket without it keeps its mask bit clear.
        if (!(active & (1u << s)) || page[kBootMark] != kListMark0 || page[kBootMark + 1] != kListMark1)
            continue;
        // Set before the entries are read, so a socket with an empty list still counts as carrying
        // one.
        m_BBTSocketMask = static_cast<u8>(m_BBTSocketMask | (1u << s));
        for (u32 n = 0; n < kMaxEntries; ++n) {
            const u32 at = n < kAreaEntries ? 2 * n : kSecondArea + 2 * (n - kAreaEntries);
            const u32 e = page[at] | u32{page[at + 1]} << 8;
            if (e == 0xFFFF || e >= m_dev_blocks)
                break;
            // Bytes 23 01 give block 0x0123, or 291; on socket 2 this sets bit value 4 in that
            // block's byte and leaves the other sockets' bits alone.
            m_BBInfo_p.get()[e] = static_cast<u8>(m_BBInfo_p.get()[e] | (1u << s));
        }
    }
    return true;
}

bool BBMgr_SkipWithBBT7ByteECC::BB_GetBadBlockInfo(u8* info)
{
    if (m_BBTSocketMask == 0)
        return false;
    // The map is handed out only if every active socket had a list. Active mask 0b1011 with list
    // mask 0b0011 means socket 3 has none, and the job ends with the error below.
    if (m_BBTSocketMask == (static_cast<u32>(theLM_Phapi.ActiveDUTMaskGet()) & 0xF)) {
        std::copy_n(m_BBInfo_p.get(), m_dev_blocks, info);
        return true;
    }
    m_prog_api_p->EventLogPost(kMixed);
    ThrowError(553, kLineMixed, kFile, kMixed);
}

BBMgr_SkipWithBBT7ByteECC::~BBMgr_SkipWithBBT7ByteECC()
{
    dbgputs("BBMgr_SkipWithBBT7ByteECC: dtor\n");
    for (std::size_t s = 0; s < 4; ++s) {
        m_PageBuf_p[s].reset();
        m_ReadBuf_p[s].reset();
    }
    m_BBInfo_p.reset();
}
