/*
 * Keeps one block-map area over the whole device and guards its map pages with a short code per
 * main-area sector, stored in the spare area. Initialize sizes the reserve and refuses a spare
 * area that cannot hold the codes before it sets up the area. The area logic lives in
 * FlashFx3Area; the protected overrides here supply its header values, list length and entry form,
 * and SealPage adds the codes to a built page.
 */
#include "schemes/ftl/BBMgr_Datalight_v3_MVECC.h"

#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "ecc/monahans_ecc.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/skip/bbmark_descriptor.h"

using namespace flashfx;

namespace {
constexpr const char* kFile = "..\\BBMgr_Datalight_v3_MVECC";
constexpr u16 kLineSpareTooSmall = 152;
constexpr u16 kLineMarkNoMemory = 166;

// A 2048-byte main area has four sectors, so their codes fill spare bytes 40 to 63 and a 64-byte
// spare area just suffices.
constexpr u32 kEccSpareOffset = 40; // spare byte of sector 0's code
} // namespace

BBMgrDatalight_v3MVECC::BBMgrDatalight_v3MVECC(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                               u32 page_size, u32 spare_words, FlashProgAPI* prog_api_p,
                                               u8 dev_width_bits, u32 die_avail_start, u32 die_user_start,
                                               u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                                               u32 bb_mark_offset)
    : FlashFx3Area(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_words, prog_api_p,
                   dev_width_bits, die_avail_start, die_user_start, die_avail_end, die_user_end, whole_avail_size,
                   bb_mark_offset, kFile),
      m_SpecialBBMark_p(prog_api_p)
{
}

void BBMgrDatalight_v3MVECC::Initialize()
{
    // HeaderValues derives the reserve start from this value too: 2048 blocks give 48 in reserve,
    // starting at block 2000.
    m_blk_bad_max = (m_dev_blocks * 24) >> 10;
    BadBlockMgr::Initialize();
    std::fill(std::begin(m_bad_blk_cnt), std::end(m_bad_blk_cnt), 0u);
    // Every sector's code must fit the spare area behind spare byte 40.
    if (m_spare_sz_bytes < kEccSpareOffset + kMonahansCodeBytes * (m_mainarea_sz_bytes / kMonahansSectorBytes))
        ThrowError(553, kLineSpareTooSmall, kFile, "Spare area too small for the sector ECC.");
    AreaSetUp();

    const u32 page_words = m_page_size + (m_prog_spare == 1 ? m_spare_words : 0);
    const u32 user_bytes = page_words * m_dev_word_size * m_BMPLogBlk * m_pages_per_blk;

    // The build runs only when no list exists yet and words are 2 bytes wide; skipping it is no
    // error, only a failed build throws.
    if (!m_SpecialBBMark_p && HasSpecialBBmark() &&
        !skip::BuildMarkDescriptor(m_SpecialBBMark_p, kWideBusMarkCodes, kWideBusMarks))
        ThrowError(553, kLineMarkNoMemory, kFile, "Malloc is not successful.");
    m_prog_api_p->EventLogPost(
        strprintf("Max user data size = %d bytes", static_cast<int>(static_cast<s32>(user_bytes))).c_str());
}

bool BBMgrDatalight_v3MVECC::HasSpecialBBmark() { return m_dev_word_size == 2; }

u16* BBMgrDatalight_v3MVECC::GetSpecialBBmark() { return m_SpecialBBMark_p.get(); }

// The page buffers and the mark list (host memory) are returned by their own destructors,
// right after this line and before the base's.
BBMgrDatalight_v3MVECC::~BBMgrDatalight_v3MVECC() { dbgputs("BBMgrDatalight_v3MVECC: dtor\n"); }

// The leading :: picks the free function; without it the method would call itself endlessly.
void BBMgrDatalight_v3MVECC::ECC_Monahans_6BYTE(const u8* data, u8* ecc, u8 width)
{
    ::ECC_Monahans_6BYTE(data, ecc, width);
}

flashfx::BmpValues BBMgrDatalight_v3MVECC::HeaderValues()
{
    u32 a = m_dev_blocks - m_blk_bad_max;
    InsertParityBit(a, 1, 31);
    u32 b = block_size_code(m_page_size * m_pages_per_blk * m_dev_word_size);
    InsertParityBit(b, 1, 15);
    u16 c = static_cast<u16>(m_blk_bad_max);
    InsertParityBit(c, 1, 15);
    return {a, static_cast<u16>(b), c};
}

u32 BBMgrDatalight_v3MVECC::MapListEntries() { return bmp_entries(m_mainarea_sz_bytes); }

flashfx::ReplacedEntryForm BBMgrDatalight_v3MVECC::EntryForm() { return {}; }

void BBMgrDatalight_v3MVECC::SealPage(std::span<u8> page)
{
    const u32 sectors = m_mainarea_sz_bytes / kMonahansSectorBytes;
    if (page.size() < u64{m_mainarea_sz_bytes} + kEccSpareOffset + u64{kMonahansCodeBytes} * sectors)
        return; // refused in Initialize
    for (u32 t = 0; t < sectors; ++t) {
        u8 code[kMonahansCodeBytes];
        // Sector 2, for example, is read from main-area byte 1024 and its code goes to spare byte
        // 52.
        ECC_Monahans_6BYTE(page.data() + std::size_t{t} * kMonahansSectorBytes, code, static_cast<u8>(m_dev_word_size));
        u8* out = page.data() + m_mainarea_sz_bytes + kEccSpareOffset + std::size_t{t} * kMonahansCodeBytes;
        std::copy(std::begin(code), std::end(code), out);
        // The exchange covers just the six bytes written above, an even count, so neighbouring
        // codes stay as they are.
        if (m_dev_word_size != 1)
            exchange_byte_pairs({out, kMonahansCodeBytes});
    }
}

BB_SCHEME_UNIT(BBMgrDatalight_v3MVECC, "FlashFX Pro 3.0 with MarvelECC", kFile, 142)
