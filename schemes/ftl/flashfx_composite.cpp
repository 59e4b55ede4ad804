/*
 * Runs two bad-block schemes on one device: a front scheme for the lower blocks and a FlashFX
 * scheme for those from m_fxStart up. InnerSchemesSetUp creates and initializes both, and the
 * methods that forward to them without a null test need it to have run. Block numbers lose
 * m_fxStart on the way into the FlashFX scheme, and translated ones regain it on the way out.
 * Image data comes from the front scheme except for page 0 of the map blocks, which the FlashFX
 * scheme builds and this code stamps in the spare area.
 */
#include "schemes/ftl/flashfx_composite.h"

#include <algorithm>
#include <string>

#include "bbm/BBSchemeRegistry.h"
#include "platform/debug.h"
#include "platform/strfmt.h"

namespace flashfx {

namespace {
constexpr u16 kLineUnsupported = 52;
constexpr u16 kLineNoName = 57;
constexpr u16 kLineNotConstructed = 64;
constexpr u16 kLineFrontMissing = 171;
constexpr u16 kLineFlashfxMissing = 180;
constexpr u16 kLineTranslateRange = 226;
constexpr u16 kLinePageRange = 246;
constexpr u16 kLinePageOverMap = 271;

constexpr int kProgramList = 1;
// Shared by two failures in ConstructById, which only the line number passed along tells apart.
constexpr const char* kNotConstructed = "Error, BBM not contructed";
} // namespace

CompositeCore::CompositeCore(const CompositeVariant& variant, u32 dev_blocks, u32 img_blocks, u32 pages_per_blk,
                             u32 blk_bad_max, u32 page_size, u32 spare_words, FlashProgAPI* prog_api_p,
                             u8 dev_width_bits, u32 die_avail_start, u32 die_user_start, u32 die_avail_end,
                             u32 die_user_end, u32 whole_avail_size, u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_words, prog_api_p,
                  dev_width_bits, die_avail_start, die_user_start, die_avail_end, die_user_end, whole_avail_size,
                  bb_mark_offset),
      m_variant(variant)
{
}

bbm::DeviceFit CompositeCore::PageNeeds(u16 page_line, const bbm::DeviceShape& device)
{
    if (device.main_bytes != 2048)
        return bbm::DeviceRefusal{553, page_line, "Only 2048 page devices supportted by this BBM now",
                                  "2048-byte main areas"};
    return std::nullopt;
}

// The composite's own page rule is tested first, then the front scheme's, then the FlashFX
// scheme's, and the first refusal is returned. A scheme that is not registered or has no device
// check is passed over here; a missing registration is reported by ConstructById instead.
bbm::DeviceFit CompositeCore::CompositeNeeds(const CompositeVariant& variant, u16 page_line,
                                             const bbm::DeviceShape& device)
{
    if (bbm::DeviceFit own = PageNeeds(page_line, device))
        return own;
    for (const u32 id : {variant.front_id, kFlashfx41Id}) {
        QueryFunc query = nullptr;
        if (!GetBBSchemeCallBack(static_cast<int>(id), &query))
            continue;
        if (const bbm::DeviceCheck inner = bbm::SchemeDeviceCheck(query))
            if (bbm::DeviceFit fit = inner(device))
                return fit;
    }
    return std::nullopt;
}

// The caller owns the returned scheme and gives it back through DeleteObj, as the destructor does.
// A construct call that succeeds but yields null counts as a failure.
BadBlockMgr* CompositeCore::ConstructById(BB_SCHEME_PARAMS* params, int id, const char* file)
{
    FlashProgAPI* host = params->prog_api_p;
    QueryFunc query = nullptr;
    if (!GetBBSchemeCallBack(id, &query))
        host->ExceptionThrow(553, kLineUnsupported, file,
                             strprintf("%s ID=0x%2X", "Unsupported ", static_cast<unsigned>(id)).c_str());
    const char* name = nullptr;
    if (!BBSchemeGetName(query, &name))
        host->ExceptionThrow(553, kLineNoName, file, kNotConstructed);
    host->EventLogPost((std::string("Bad blocking scheme = ") + name).c_str());
    BadBlockMgr* scheme = nullptr;
    if (!BBSchemeContruct(query, params, &scheme) || !scheme)
        host->ExceptionThrow(553, kLineNotConstructed, file, kNotConstructed);
    return scheme;
}

BadBlockMgr::BB_SCHEME_PARAMS CompositeCore::InnerRecord(u32 cut) const
{
    // The values are positional, so their order must follow BB_SCHEME_PARAMS. The cut lowers only
    // the device and image block counts; the bad-block maximum and the die bounds pass unchanged.
    return BB_SCHEME_PARAMS{m_dev_blocks - cut,
                            m_img_blocks - cut,
                            m_pages_per_blk,
                            m_blk_bad_max,
                            m_page_size,
                            m_spare_words,
                            m_prog_api_p,
                            static_cast<u8>(m_dev_width_bits),
                            m_die_avail_start,
                            m_die_user_start,
                            m_die_avail_end,
                            m_die_user_end,
                            m_whole_avail_size};
}

void CompositeCore::InnerSchemesSetUp(u32 fx_start, u32 shift, u32 upper, u32 fx_cut)
{
    // Stored before the inner schemes are set up, since the translation and the routing of pages
    // and reports all work from these bounds.
    m_fxStart = fx_start;
    m_shift = shift;
    m_frontEnd = fx_start + shift;
    m_upper = upper;

    // An existing scheme is kept, so a repeated set-up initializes it again instead of replacing
    // and leaking it.
    if (!m_front_p) {
        BB_SCHEME_PARAMS record = InnerRecord(0);
        m_front_p = ConstructById(&record, static_cast<int>(m_variant.front_id), m_variant.file);
    }
    if (!m_FX41BBM_p) {
        BB_SCHEME_PARAMS record = InnerRecord(fx_cut);
        m_FX41BBM_p = ConstructById(&record, static_cast<int>(kFlashfx41Id), m_variant.file);
    }

    if (!m_front_p)
        ThrowError(553, kLineFrontMissing, m_variant.file, m_variant.front_missing);
    m_front_p->Initialize();
    m_front_p->NewImageDataNotify();

    if (!m_FX41BBM_p)
        ThrowError(553, kLineFlashfxMissing, m_variant.file, "FX41 not contructed");
    // The FlashFX scheme selects its two map blocks in its own numbering, which the host takes
    // as the composite's: blocks the front scheme took out of the program list, or image blocks
    // the host left out. Their state is kept across its set-up. Its map blocks lie at its image
    // blocks less its reserve of (device blocks x 24) / 1024.
    const u32 fx_dev = m_dev_blocks - fx_cut, fx_img = m_img_blocks - fx_cut;
    // The product is taken in 64 bits so that it cannot overflow. For 1024 blocks it gives 24
    // reserve blocks, and with 1000 image blocks own_map is 976.
    const u32 fx_reserve = static_cast<u32>((u64{fx_dev} * 24) >> 10);
    // Without room for the reserve and two map blocks the subtraction below would wrap, so nothing
    // is saved or restored then.
    const bool kept = u64{fx_img} >= u64{fx_reserve} + 2;
    const u32 own_map = kept ? fx_img - fx_reserve : 0;
    // Has to be read before Initialize, which changes these two selections.
    const int was[2] = {kept ? m_prog_api_p->SectorSelectGet(kProgramList, own_map) : 0,
                        kept ? m_prog_api_p->SectorSelectGet(kProgramList, own_map + 1) : 0};
    m_FX41BBM_p->Initialize();
    m_FX41BBM_p->NewImageDataNotify();
    // Restores only if the scheme really ends two blocks above the computed position, for example
    // a count of 978 for own_map 976; otherwise the saved states would land on unrelated blocks.
    if (kept && m_FX41BBM_p->NumBlocksProgGet() - 2 == own_map) {
        m_prog_api_p->SectorSelectSet(kProgramList, own_map, was[0] != 0);
        m_prog_api_p->SectorSelectSet(kProgramList, own_map + 1, was[1] != 0);
    }

    // Comes after the restore, which could otherwise deselect the composite's own map blocks where
    // the two pairs overlap.
    m_prog_api_p->SectorSelectSet(kProgramList, MapBlock(), true);
    m_prog_api_p->SectorSelectSet(kProgramList, MapBlock() + 1, true);
    m_prog_api_p->SectorSelectCommit();
}

void CompositeCore::BlockNumTranslate(u32 logical, u32 physical[4])
{
    // Gives each socket the untranslated number as a starting value before an inner scheme
    // overwrites it.
    std::fill(physical, physical + 4, logical);
    if (logical < m_frontEnd) {
        m_front_p->BlockNumTranslate(logical, physical);
        return;
    }
    if (logical >= m_upper)
        ThrowError(553, kLineTranslateRange, m_variant.file, "BlockNumTranslate() blk over range!");
    const bool map_or_above = logical >= MapBlock();
    // Blocks between the front end and the map close the gap of m_shift, while map blocks keep
    // their number. With m_fxStart 10 and m_shift 4, logical 14 becomes 10 and reaches the FlashFX
    // scheme as 0. As m_frontEnd is the sum of both, the subtractions do not go below zero.
    const u32 block = map_or_above ? logical : logical - m_shift;
    m_FX41BBM_p->BlockNumTranslate(block - m_fxStart, physical);
    for (int s = 0; s < 4; ++s)
        physical[s] += m_fxStart;
    if (map_or_above)
        dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n", static_cast<int>(block),
                  static_cast<int>(physical[0]));
}

u32 CompositeCore::NumBlocksProgGet()
{
    // Added in 64 bits so that the sum cannot wrap before the smallest is chosen. A FlashFX count
    // of 978 from start 10 ends at 988, which wins over 1024 device and 1000 image blocks.
    const u64 fx_end = u64{m_FX41BBM_p->NumBlocksProgGet()} + m_fxStart;
    return static_cast<u32>(std::min({fx_end, u64{m_dev_blocks}, u64{m_img_blocks}}));
}

u32 CompositeCore::NumBlocksReadGet() { return NumBlocksProgGet(); }

void CompositeCore::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
        ThrowError(40, kLinePageRange, m_variant.file, nullptr);
    mode = DATA_MODE_GANG;
    // The base class goes first, so that the inner scheme called next has the last word on the
    // data and the mode.
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    // The remaining pages of the map blocks also go to the front scheme; only page 0 carries the
    // map.
    if (block < MapBlock() || page != 0) {
        m_front_p->PageDataGet(block, page, mode, data, info);
        return;
    }
    if (block >= m_upper)
        ThrowError(553, kLinePageOverMap, m_variant.file, "PageDataGet() block_num over range!");
    m_FX41BBM_p->PageDataGet(block - m_fxStart, 0, mode, data, info);
    // The stamp replaces whatever the FlashFX scheme wrote there, its status byte included.
    for (int s = 0; s < 4; ++s) {
        // The mode is read after the FlashFX call, which may have changed it. In any mode but
        // per-socket the one buffer is stamped four times with the same bytes. A buffer must hold
        // the main area plus the stamp.
        u8* p = data[mode == DATA_MODE_PER_SOCKET ? s : 0];
        if (p)
            std::copy(kMapPageStamp.begin(), kMapPageStamp.end(), p + m_mainarea_sz_bytes);
    }
}

void CompositeCore::LayOwnPages(u32 block, u32 page, u32 socket, bbm::DeviceFields& device,
                                std::vector<std::vector<u8>>& laid)
{
    // The split here is m_fxStart and not m_frontEnd, because this block is a device block and not
    // a logical one.
    if (block < m_fxStart) {
        if (m_front_p)
            m_front_p->LayOwnPages(block, page, socket, device, laid);
        return;
    }
    if (!m_FX41BBM_p || page != 0)
        return;
    // A separate list keeps the stamp off pages that were already in laid. Pages too short for the
    // stamp are dropped.
    std::vector<std::vector<u8>> map_pages;
    m_FX41BBM_p->LayOwnPages(block - m_fxStart, page, socket, device, map_pages);
    for (std::vector<u8>& p : map_pages) {
        if (p.size() < m_mainarea_sz_bytes + kMapPageStamp.size())
            continue;
        std::copy(kMapPageStamp.begin(), kMapPageStamp.end(), p.begin() + m_mainarea_sz_bytes);
        laid.push_back(std::move(p));
    }
}

void CompositeCore::PageDataGetRead(u32 block, u32 page, u8*& dest, ImagePageInfo& info)
{
    BadBlockMgr::PageDataGetRead(block, page, dest, info);
}

// A non-zero answer from the base class ends the report before either inner scheme hears of it.
// When both inner schemes get the block, the FlashFX scheme's answer replaces the front scheme's.
int CompositeCore::ReportBadBlock(u16 socket_mask, u32 block)
{
    if (const int answer = BadBlockMgr::ReportBadBlock(socket_mask, block))
        return answer;
    int answer = 0;
    if (m_variant.front_gets_every_report || block < m_fxStart)
        answer = m_front_p->ReportBadBlock(socket_mask, block);
    if (block >= m_fxStart && block < m_upper)
        answer = m_FX41BBM_p->ReportBadBlock(socket_mask, block - m_fxStart);
    return answer;
}

void CompositeCore::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    m_front_p->NewDevicesNotify();
    m_FX41BBM_p->NewDevicesNotify();
}

bool CompositeCore::BadBlocksReadNotify()
{
    // The first true answer ends the chain, so the schemes after it are not called.
    return BadBlockMgr::BadBlocksReadNotify() || m_front_p->BadBlocksReadNotify() ||
           m_FX41BBM_p->BadBlocksReadNotify();
}

bool CompositeCore::ImagePageReplaced(u32 block, u32 page)
{
    if (block < m_frontEnd)
        return m_front_p->ImagePageReplaced(block, page);
    // The unsigned difference covers both bounds in one test: with the map at 900, blocks 900 and
    // 901 give 0 and 1, while 899 wraps to a huge value and fails.
    return page == 0 && block - MapBlock() < 2;
}

// Splits the blocks just as ImagePageReplaced does, so the two answers agree; from m_frontEnd up,
// a page that is not replaced gets a default PageReplacement.
bbm::PageReplacement CompositeCore::ImagePageReplacement(u32 block, u32 page)
{
    if (block < m_frontEnd)
        return m_front_p->ImagePageReplacement(block, page);
    return ImagePageReplaced(block, page) ? bbm::PageReplacement::OwnPage() : bbm::PageReplacement{};
}

// Either pointer may still be null if set-up never ran or stopped partway, so each is tested by
// itself.
CompositeCore::~CompositeCore()
{
    if (m_front_p) {
        m_front_p->DeleteObj();
        m_front_p = nullptr;
    }
    if (m_FX41BBM_p) {
        m_FX41BBM_p->DeleteObj();
        m_FX41BBM_p = nullptr;
    }
}

} // namespace flashfx
