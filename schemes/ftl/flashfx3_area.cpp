/*
 * Reserves the top blocks of the device for bad-block replacement, builds both block-map page
 * copies for four sockets and translates logical blocks to device blocks. AreaSetUp has to run
 * first, because the page size, reserve bounds and first map block it stores are read by the rest.
 * BMPBufferGenerate then lets walk_area_map fill a working list and write replacements into each
 * socket's bad-block table, and BlockNumTranslate reads those replacements back. Derived schemes
 * steer the result through the header values, list size, entry form and SealPage.
 */
#include "schemes/ftl/flashfx3_area.h"

#include <algorithm>

#include "core/HostBuffer.h"
#include "platform/strfmt.h"

using namespace flashfx;

namespace {
constexpr u16 kLineImageExceedsDevice = 131;
constexpr u16 kLineUbaExceedsDevice = 135;
constexpr u16 kLineRbaExceedsDevice = 139;
constexpr u16 kLineUbaInRba = 144;
constexpr u16 kLineImageTooFew = 148;
constexpr u16 kLineMapNoMemory = 271;

constexpr u32 kCopies = 2;

// Must stay identical to the text socket_check_texts builds: BMPBufferGenerate compares the two so
// that one failure is not reported twice.
const char* kMapTooSmall = "Map table is too small for %d blocks on DUT%d \n";
} // namespace

FlashFx3Area::FlashFx3Area(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                           u32 spare_words, FlashProgAPI* prog_api_p, u8 dev_width_bits, u32 die_avail_start,
                           u32 die_user_start, u32 die_avail_end, u32 die_user_end, u32 whole_avail_size,
                           u32 bb_mark_offset, const char* file)
    : FlashFxMapBlocks(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_words, prog_api_p,
                       dev_width_bits, die_avail_start, die_user_start, die_avail_end, die_user_end,
                       whole_avail_size, bb_mark_offset, file),
      m_LastBlk(dev_blocks - 1)
{
}

void FlashFx3Area::AreaSetUp()
{
    m_PageBytes = (m_page_size + m_spare_words) * m_dev_word_size;
    for (std::size_t s = 0; s < m_BMPBuf_p.size(); ++s)
        for (std::size_t copy = 0; copy < kCopies; ++copy)
            m_BMPBuf_p[s][copy].assign(m_PageBytes, static_cast<u8>(0x50 + 2 * s + copy));
    m_BlankPage_p.assign(m_PageBytes, 0xFF);

    // If m_blk_bad_max exceeds m_dev_blocks this wraps to a huge start, and the 64-bit sum checked
    // below then exceeds the device and throws.
    m_RBAStartBlk = m_dev_blocks - m_blk_bad_max;
    m_RBABlocks = m_blk_bad_max;
    m_UBAStartBlk = 0;
    if (m_img_blocks > m_dev_blocks)
        ThrowError(553, kLineImageExceedsDevice, m_file, "Image blks exceed device blks");
    if (m_UBAStartBlk >= m_dev_blocks)
        ThrowError(553, kLineUbaExceedsDevice, m_file, "UBA area exceeds device size.");
    if (u64{m_RBAStartBlk} + m_RBABlocks > m_dev_blocks)
        ThrowError(553, kLineRbaExceedsDevice, m_file, "RBA area exceeds device size.");
    // As the user area starts at 0, this fires only when the reserve covers the whole device and
    // so starts at 0 too.
    if (m_UBAStartBlk >= m_RBAStartBlk && u64{m_RBAStartBlk} + m_RBABlocks >= m_UBAStartBlk)
        ThrowError(553, kLineUbaInRba, m_file, "UBA start block is in RBA area.");
    // The image range holds the two map blocks above the image blocks.
    const u64 below = m_RBAStartBlk > m_UBAStartBlk ? u64{m_RBABlocks} + m_UBAStartBlk : m_UBAStartBlk;
    RequireImageRoom(below, kLineImageTooFew);
    // The room check comes first because this subtraction would wrap for an image smaller than
    // below. With 1024 image blocks and at most 24 bad blocks, the first map block is logical
    // 1000.
    m_BMPLogBlk = m_img_blocks - static_cast<u32>(below);

    SelectMapBlocks();
}

void FlashFx3Area::BlockNumTranslate(u32 logical, u32 physical[4])
{
    if (MapBlockTranslate(logical, physical))
        return;
    u32 p = logical + m_UBAStartBlk;
    if (m_UBAStartBlk <= m_RBAStartBlk && m_RBAStartBlk <= p)
        p += m_RBABlocks;
    for (int s = 0; s < 4; ++s) {
        physical[s] = p;
        // The lookup uses the placed block p, not the logical one; a socket with no entry for p
        // keeps p.
        if (const BadBlkTable* hit = bbm::find_entry(BadBlockList(s), p))
            physical[s] = hit->dwReplaceBlock;
    }
}

void FlashFx3Area::SealPage(std::span<u8>) {}

void FlashFx3Area::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid)
{
    // Also turns away calls made before AreaSetUp has set m_PageBytes, unless the device page is
    // empty.
    if (device.size() != m_PageBytes)
        return;
    lay_bmp_pages(block, page, m_RBAStartBlk, m_dev_blocks, m_mainarea_sz_bytes, HeaderValues(), m_dev_word_size != 1,
                  device, laid, [this](std::span<u8> built) { SealPage(built); });
}

bool FlashFx3Area::BMPBufferGenerate()
{
    // One list serves all four sockets, since walk_area_map resets it to free entries at the start
    // of each walk.
    HostBuffer<u32> map(m_prog_api_p);
    if (!map.allocate(MapListEntries(), BMP_ENTRY_FREE))
        ThrowError(553, kLineMapNoMemory, m_file, "Malloc is not successful.");
    const BmpValues values = HeaderValues();
    const ReplacedEntryForm form = EntryForm();

    bool stop = false;
    for (int s = 0; s < 4; ++s) {
        const auto index = static_cast<std::size_t>(s);
        for (std::size_t copy = 0; copy < kCopies; ++copy)
            std::fill(m_BMPBuf_p[index][copy].begin(), m_BMPBuf_p[index][copy].end(), static_cast<u8>(0x50 + 2 * s + copy));
        const u32 count = m_bad_blk_cnt[s];
        BadBlkTable* table = m_bad_blk_table_p[s];
        // The walk sees no more entries than the table can hold, while the checks below use the
        // full count. A null table gives an empty list.
        const std::span<BadBlkTable> list(table, table ? std::min(count, m_bad_blk_capacity) : 0);
        const MapWalk walk = walk_area_map(list, m_dev_blocks, m_RBABlocks, map.span(), form);
        m_BMPPhyBlk[s] = walk.map_block;

        std::vector<std::string> texts = socket_check_texts(count, m_blk_bad_max, m_RBABlocks, m_mainarea_sz_bytes, s);
        // A walk that ran out of reserve blocks or of list entries fails the socket as well.
        const std::string reserve = reserve_too_small_text(count, s);
        const std::string table_full = strprintf(kMapTooSmall, static_cast<int>(count), socket_number(s));
        if (walk.fault == MapWalkFault::reserve_too_small && (texts.empty() || texts.front() != reserve))
            texts.insert(texts.begin(), reserve);
        if (walk.fault == MapWalkFault::list_too_small && (texts.empty() || texts.back() != table_full))
            texts.push_back(table_full);
        // The |= does not short-circuit, so the remaining texts are still reported after the host
        // asked to stop.
        for (const std::string& text : texts)
            stop |= FailSocket(s, text);

        // A failed socket gets its pages too, from the entries written before the fault.
        for (std::size_t copy = 0; copy < kCopies; ++copy) {
            std::span<u8> page = m_BMPBuf_p[index][copy];
            build_bmp_page(page, m_mainarea_sz_bytes, values, static_cast<int>(copy), map.span(), m_dev_word_size != 1);
            SealPage(page);
        }
    }
    return stop;
}
