/*
 * Reserves the top blocks of a device and works out, for each of four sockets, which reserve block
 * stands in for each bad block below them. Initialize has to run first: it fixes the reserve size,
 * the logical map blocks and the page buffers that the rest relies on. BMPBufferGenerate then
 * calls BlockMapGenerate per socket, which fills a map array and writes replacement numbers into
 * that socket's bad-block list, and turns the array into two page images. BlockNumTranslate reads
 * the same lists, so it yields replacements only once the maps are built.
 */
#include "schemes/ftl/BBMgr_Datalight_v3.h"

#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "ecc/dcl_ecc.h"
#include "platform/debug.h"
#include "platform/endian.h"
#include "platform/strfmt.h"

using namespace flashfx;

namespace {
constexpr const char* kFile = "..\\BBMgr_Datalight_v3";
// These numbers go to ThrowError beside error 553 and kFile, a different one for each place that
// can fail.
constexpr u16 kLineImageExceedsDevice = 118;
constexpr u16 kLineRbaExceedsMap = 121;
constexpr u16 kLineImageTooFew = 124;
constexpr u16 kLineMarkNarrowBus = 141;
constexpr u16 kLineMarkNoMemory = 146;
constexpr u16 kLineMarkWidth = 153;
constexpr u16 kLineTooManyBlocks = 227;
constexpr u16 kLineMapNoMemory = 262;

// Block-map page copies per socket, in two adjacent blocks.
constexpr u32 kCopies = 2;
// The replacement of a bad user block that got no reserve block.
constexpr u32 kNoReplacement = 0xFFFFFFFF;
} // namespace

BBMgrDatalight_v3::BBMgrDatalight_v3(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                     u32 page_size, u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits,
                                     u32 die_avail_start, u32 die_user_start, u32 die_avail_end, u32 die_user_end,
                                     u32 whole_avail_size, u32 bb_mark_offset)
    : FlashFxMapBlocks(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_words, prog_api_p,
                       dev_width_bits, die_avail_start, die_user_start, die_avail_end, die_user_end,
                       whole_avail_size, bb_mark_offset, kFile),
      m_SpecialBBMark_p(prog_api_p)
{
}

void BBMgrDatalight_v3::Initialize()
{
    // Rounds down: 4096 device blocks give 98304 >> 10 = 96 reserve blocks. This overwrites any
    // earlier maximum before the base set-up runs.
    m_blk_bad_max = (m_dev_blocks * 24) >> 10;
    BadBlockMgr::Initialize();
    std::fill(std::begin(m_bad_blk_cnt), std::end(m_bad_blk_cnt), 0u);

    // Main and spare area are both counted in device words, so their sum is scaled by the word
    // size to get bytes.
    const std::size_t page_bytes = std::size_t{m_page_size + m_spare_words} * m_dev_word_size;
    for (auto& copies : m_BMPBuf_p)
        for (auto& page : copies)
            page.assign(page_bytes, 0xFF);
    m_BlankPage_p.assign(page_bytes, 0xFF);

    m_usRBAStartNo = m_dev_blocks - m_blk_bad_max;
    m_usRBABlkAmount = m_blk_bad_max;
    if (m_img_blocks > m_dev_blocks)
        ThrowError(553, kLineImageExceedsDevice, kFile, "Image blks exceed device blks");
    // Every RBA block has its entry in the map page, and the image range holds the two map
    // blocks above the user blocks.
    if (m_mainarea_sz_bytes < kBmpHeaderBytes || m_usRBABlkAmount > bmp_entries(m_mainarea_sz_bytes))
        ThrowError(553, kLineRbaExceedsMap, kFile, "RBA area exceeds the block map page.");
    RequireImageRoom(m_usRBABlkAmount, kLineImageTooFew);
    // The subtraction is unsigned and would wrap if the image had fewer blocks than the reserve.
    // With 4096 image blocks and 96 reserve blocks, user data takes 0 to 3999 and the map copies
    // sit at logical 4000 and 4001.
    m_BMPLogBlk = m_img_blocks - m_usRBABlkAmount;

    SelectMapBlocks();

    // A list that already exists is kept on a repeated call. HasSpecialBBmark is virtual and true
    // here only for 2-byte words, so the two width checks can fire only if a derived class answers
    // differently.
    if (!m_SpecialBBMark_p && HasSpecialBBmark()) {
        if (m_dev_word_size == 1)
            ThrowError(553, kLineMarkNarrowBus, kFile,
                       "should not be calculating special BBMark if device has 8 bit words!?");
        if (m_dev_word_size != 2)
            ThrowError(553, kLineMarkWidth, kFile, "device data width specified niether 16 nor 8!?");
        if (!skip::BuildMarkDescriptor(m_SpecialBBMark_p, kWideBusMarkCodes, kWideBusMarks))
            ThrowError(553, kLineMarkNoMemory, kFile, "Malloc is not successful.");
    }

    // Spare words count as user data only when the spare area is programmed too.
    const u32 page_words = m_page_size + (m_prog_spare == 1 ? m_spare_words : 0);
    const u32 user_bytes = page_words * m_dev_word_size * m_BMPLogBlk * m_pages_per_blk;
    m_prog_api_p->EventLogPost(
        strprintf("Max user data size = %d bytes", static_cast<int>(static_cast<s32>(user_bytes))).c_str());
}

void BBMgrDatalight_v3::BlockNumTranslate(u32 logical, u32 physical[4])
{
    // Map blocks come first because their place differs per socket and is not recorded in the
    // bad-block lists.
    if (MapBlockTranslate(logical, physical))
        return;
    for (int s = 0; s < 4; ++s) {
        // The identity stands unless the socket's list names this block as bad. A bad block that
        // got no reserve block translates to kNoReplacement.
        physical[s] = logical;
        if (const BadBlkTable* hit = bbm::find_entry(BadBlockList(s), logical))
            physical[s] = hit->dwReplaceBlock;
    }
}

bool BBMgrDatalight_v3::HasSpecialBBmark() { return m_dev_word_size == 2; }

u16* BBMgrDatalight_v3::GetSpecialBBmark() { return m_SpecialBBMark_p.get(); }

// The mark list (host memory) is returned by its own destructor right after this line, the
// page buffers by FlashFxMapBlocks', all before BadBlockMgr's line.
BBMgrDatalight_v3::~BBMgrDatalight_v3() { dbgputs("BBMgrDatalight_v3: dtor\n"); }

// Worked out afresh from the geometry on each call, so BMPBufferGenerate and LayOwnPages put the
// same header on a page. The block size covers the main area only, without spare words.
flashfx::BmpValues BBMgrDatalight_v3::HeaderValues()
{
    u32 a = m_usRBAStartNo;
    InsertParityBit(a, 1, 31);
    u32 b = block_size_code(m_page_size * m_pages_per_blk * m_dev_word_size);
    InsertParityBit(b, 1, 15);
    u16 c = static_cast<u16>(m_blk_bad_max);
    InsertParityBit(c, 1, 15);
    return {a, static_cast<u16>(b), c};
}

bool BBMgrDatalight_v3::BMPBufferGenerate()
{
    // One array serves all four sockets in turn; it is copied into page images before the next
    // socket refills it.
    HostBuffer<u32> map(m_prog_api_p);
    if (!map.allocate(bmp_entries(m_mainarea_sz_bytes), BMP_ENTRY_FREE))
        ThrowError(553, kLineMapNoMemory, kFile, "Malloc is not successful.");
    const BmpValues values = HeaderValues();

    bool stop = false;
    for (int s = 0; s < 4; ++s) {
        map.fill(BMP_ENTRY_FREE);
        const u32 count = m_bad_blk_cnt[s];
        const std::vector<std::string> texts =
            socket_check_texts(count, m_blk_bad_max, m_usRBABlkAmount, m_mainarea_sz_bytes, s);
        // The |= still calls FailSocket for each text after a stop has been requested, so no
        // failure goes unreported.
        for (const std::string& text : texts)
            stop |= FailSocket(s, text);
        // A socket failed for its count may have more bad user blocks than free reserve blocks:
        // its map is built as far as the reserve reaches.
        m_RefusedSockets = texts.empty() ? m_RefusedSockets & ~(1u << s) : m_RefusedSockets | (1u << s);
        // The refused bit has to be up to date before this call, since it decides whether an
        // exhausted reserve throws or is tolerated.
        const u32 upper = BlockMapGenerate(s, map.span(), true);
        m_BMPPhyBlk[s] = upper - 1;
        // A socket without two adjacent good RBA blocks has nowhere for its map copies.
        const u32 upper_entry = m_dev_blocks - 1 - upper;
        // BlockMapGenerate answers the device's top block even when it found no pair, so the two
        // entries themselves have to be checked.
        const bool mapped = upper_entry + 1 < map.size() && map[upper_entry] == BMP_ENTRY_MAP &&
                            map[upper_entry + 1] == BMP_ENTRY_MAP;
        if (!mapped && texts.empty())
            stop |= FailSocket(s, reserve_too_small_text(count, s));

        for (u32 copy = 0; copy < kCopies; ++copy)
            build_bmp_page(m_BMPBuf_p[static_cast<std::size_t>(s)][copy],
                           m_mainarea_sz_bytes, values, static_cast<int>(copy), map.span(), m_dev_word_size != 1);
    }
    return stop;
}

// Works in three passes: mark bad reserve blocks, claim the first adjacent free pair for the map,
// then hand out replacements. With 4096 blocks, 96 in reserve and bad blocks 10 and 4095, entry 0
// becomes bad, entries 1 and 2 (blocks 4094 and 4093) hold the map, and block 4092 replaces block
// 10.
u32 BBMgrDatalight_v3::BlockMapGenerate(int socket, std::span<u32> map, bool fromTop)
{
    std::fill(map.begin(), map.end(), BMP_ENTRY_FREE);
    const u32 rba_start = m_dev_blocks - m_blk_bad_max;
    // Entry of device block b, or none for a block outside the map.
    const auto entry = [&](u32 block) -> u32* {
        // Wraps for a block past the device end; the block test on the next line discards that
        // value.
        const u32 e = m_dev_blocks - 1 - block;
        return block < m_dev_blocks && e < map.size() ? &map[e] : nullptr;
    };
    BadBlkTable* list = m_bad_blk_table_p[socket];
    const u32 count = list ? std::min(m_bad_blk_cnt[socket], m_bad_blk_capacity) : 0;

    // Walks back from the end and stops at the first block below the reserve, so the list has to
    // be in ascending order.
    for (u32 i = count; i-- > 0 && list[i].dwBadBlock >= rba_start;) {
        if (u32* e = entry(list[i].dwBadBlock)) {
            *e = BMP_ENTRY_BAD;
            m_prog_api_p->EventLogPost(strprintf("RBA area bad blocks - Skt:%X Index:%X", static_cast<unsigned>(socket_number(socket)),
                                                 static_cast<unsigned>(m_dev_blocks - 1 - list[i].dwBadBlock))
                                           .c_str());
        }
    }

    u32 upper = m_dev_blocks - 1;
    // Signed, so a reserve of fewer than three blocks skips the search instead of wrapping. With
    // 96 reserve blocks the last pair tried is entries 93 and 94; the lowest reserve block is
    // never part of a pair.
    const s64 last_pair = s64{m_blk_bad_max} - 2;
    for (s64 e = 0; e < last_pair && static_cast<u64>(e) + 1 < map.size(); ++e) {
        const std::size_t i = static_cast<std::size_t>(e);
        if (map[i] == BMP_ENTRY_FREE && map[i + 1] == BMP_ENTRY_FREE) {
            map[i] = map[i + 1] = BMP_ENTRY_MAP;
            upper = m_dev_blocks - 1 - static_cast<u32>(e);
            break;
        }
    }

    // From the top, single good blocks above the map pair are used as well. If only block 4094 is
    // bad in the reserve, the map takes 4093 and 4092; the first replacement is then 4095 from the
    // top, or 4091 from below the pair.
    s64 cursor = fromTop ? s64{m_dev_blocks} - 1 : s64{upper} - 2;
    for (u32 i = 0; i < count; ++i) {
        const u32 bad = list[i].dwBadBlock;
        if (bad >= rba_start)
            continue;
        u32* free = nullptr;
        // The cursor carries over from one bad block to the next and only moves down, so no
        // reserve block is handed out twice.
        for (; cursor >= rba_start; --cursor) {
            free = entry(static_cast<u32>(cursor));
            if (free && *free == BMP_ENTRY_FREE)
                break;
        }
        if (cursor < rba_start) {
            if (!(m_RefusedSockets & (1u << socket)))
                ThrowError(553, kLineTooManyBlocks, kFile, "BlockMapGenerate found too many blocks!\n");
            // The socket is out of the job: its remaining bad blocks get no device block.
            for (u32 k = i; k < count; ++k)
                if (list[k].dwBadBlock < rba_start)
                    list[k].dwReplaceBlock = kNoReplacement;
            break;
        }
        // The replacement is recorded twice: in the list for BlockNumTranslate and in the map for
        // the page written to the device.
        list[i].dwReplaceBlock = static_cast<u32>(cursor);
        *free = BMP_ENTRY_REPLACES + bad;
        --cursor;
    }
    return upper;
}

void BBMgrDatalight_v3::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                    std::vector<std::vector<u8>>& laid)
{
    const std::size_t page_bytes = std::size_t{m_page_size + m_spare_words} * m_dev_word_size;
    // A device page that is not exactly main plus spare area is left untouched.
    if (device.size() != page_bytes)
        return;
    // SealMapPage is passed along so that bytes a derived class adds to its map page are part of
    // the page laid here too.
    lay_bmp_pages(block, page, m_usRBAStartNo, m_dev_blocks, m_mainarea_sz_bytes, HeaderValues(), m_dev_word_size != 1,
                  device, laid, [this](std::span<u8> built) { SealMapPage(built); });
}

void BBMgrDatalight_v3::SealMapPage(std::span<u8>) {}

u32 BBMgrDatalight_v3::DclEccGenerate(const u8* data, unsigned count)
{
    return ecc::dcl_ecc_generate(std::span<const u8>(data, count));
}

BB_SCHEME_UNIT(BBMgrDatalight_v3, "Datalight FlashFX Pro 3.0", kFile, 76)
