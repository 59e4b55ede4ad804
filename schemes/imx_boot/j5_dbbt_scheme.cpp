/*
 * Decides which image pages of the last partition reach each socket, cutting off the erased tail
 * of the ETFS partition. The settings and the 0xFF page with its eight-letter mark come first,
 * since the later decisions compare against both. The tail's start comes from the settings or from
 * the first page 0 that equals the pattern. TailStart searches ahead and caches its result, while
 * ImageAreaPageData settles the start as pages pass and stores it in m_ETFS_Erased_Block_Start,
 * which TailFromSettings then reads.
 */
#include "schemes/imx_boot/j5_dbbt_scheme.h"

#include <algorithm>

#include "platform/debug.h"

namespace imx {

namespace {
// The erased-block pattern of the ETFS partition: an erased page with these letters at bytes
// 8 to 15.
constexpr char kEtfsMark[] = "iwlufmbp";
constexpr u32 kEtfsMarkAt = 8;
} // namespace

void J5DbbtScheme::ReadSettings()
{
    m_debug_level = Optional(kDebugKey, 1);
    m_FW_start_blk = Optional(kFwStartKey, m_variant.fw_start_default);
    m_DBBT_create = Optional(kDbbtCreateKey, 0);
    m_FCB_copies = Optional(kFcbCopiesKey, m_variant.fcb_copies_default);
    m_DBBT_copies = Optional(kDbbtCopiesKey, m_variant.dbbt_copies_default);
    m_ETFS_Erased_Block_Start = Optional(kEtfsStartKey, kUnused);
    m_ETFS_scan = Optional(kEtfsScanKey, kUnused);
    ReadDbbtLastPart();
    m_ChipID_prog = Optional(kChipIdProgKey, 0);
    m_ChipID_sector = Optional(kChipIdSectorKey, 4096);
}

void J5DbbtScheme::BuildPages()
{
    Bch8DbbtScheme::BuildPages();
    Require(m_ETFS_erased_page, m_page_sz_bytes, m_variant.texts.no_memory);
    m_ETFS_erased_page.fill(0xFF);
    const std::span<u8> pattern = m_ETFS_erased_page.span();
    // Pages shorter than 16 bytes have no room for the mark and stay all 0xFF.
    if (pattern.size() >= kEtfsMarkAt + 8)
        std::copy_n(kEtfsMark, 8, pattern.begin() + kEtfsMarkAt);
}

void J5DbbtScheme::TraceStep(int socket, const partition::WalkStep& w)
{
    PostLine("BB found, Skt=%d PartitionStart=%d, i=%d, LogBlk=%d, Map2block=%d PartitionEnd=%d", socket,
             static_cast<int>(w.slot), static_cast<int>(w.position), static_cast<int>(w.logical),
             static_cast<int>(w.physical), static_cast<int>(w.end));
}

u32 J5DbbtScheme::TailFromSettings() const
{
    if (m_ETFS_Erased_Block_Start != kUnused)
        return m_ETFS_Erased_Block_Start;
    return m_ETFS_scan < m_dev_blocks ? m_ETFS_scan : kUnused;
}

bool J5DbbtScheme::FirstPage(u32 block, HostBuffer<u8>& page)
{
    // The product is formed in 64 bits so that the range test sees the true offset. With 64 pages
    // of 2112 bytes, block 31775 still passes and block 31776 is refused.
    const u64 offset = u64{block} * m_pages_per_blk * m_dev_page_sz_bytes;
    if (offset > 0xFFFFFFFF)
        return false;
    ImagePageAsWindowed(static_cast<u32>(offset), page);
    return true;
}

bool J5DbbtScheme::MayStayUnwritten(u32 block, HostBuffer<u8>& page)
{
    if (block < m_last_part_start || block < m_FW_start_blk || !m_ETFS_erased_page || !FirstPage(block, page))
        return false;
    const u32 tail = TailFromSettings();
    const bool pattern = IsPattern(page);
    if (tail == kUnused)
        return pattern;
    const bool erased = std::all_of(page.get(), page.get() + page.size(), [](u8 v) { return v == 0xFF; });
    // With a start of 100, block 120 passes on a pattern or erased page 0, and block 90 fails on
    // either. Without a start, a merely erased page is not enough.
    return tail <= block && (pattern || erased);
}

u32 J5DbbtScheme::TailStart()
{
    const u32 tail = TailFromSettings();
    if (tail != kUnused || !m_ETFS_erased_page || m_tail_looked_for)
        return tail != kUnused ? tail : m_tail_found;
    // Set before the search, so a search that finds nothing is not repeated either.
    m_tail_looked_for = true;
    // The search overwrites this buffer's contents.
    HostBuffer<u8>& page = m_page_data[0];
    for (u32 b = std::max(m_last_part_start, m_FW_start_blk); b < m_dev_blocks; ++b) {
        if (m_prog_api_p->SectorSelectGet(1, b) && FirstPage(b, page) && IsPattern(page)) {
            m_tail_found = b;
            break;
        }
    }
    return m_tail_found;
}

bbm::PageReplacement J5DbbtScheme::ImagePageReplacement(u32 block, u32 page)
{
    bbm::PageReplacement r = Bch8DbbtScheme::ImagePageReplacement(block, page);
    if (block < m_FW_start_blk || block < m_last_part_start || block >= m_dev_blocks)
        return r;
    // Page 0 is tested first, so asking for it never starts the search.
    if (page != 0 && TailStart() <= block) {
        r.left_out = bbm::PageReplacement::kEverySocket;
        return r;
    }
    // Adds one bit per socket to the family's answer: socket 2 without a block sets 0x04.
    for (std::size_t s = 0; s < 4; ++s)
        if (m_BlockMap_p[s] && m_BlockMap_p[s][block] == kUnused)
            r.left_out = static_cast<u8>(r.left_out | (1u << s));
    return r;
}

void J5DbbtScheme::ImageAreaPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4])
{
    // Outside the last partition, and past the device (the chip-ID block) where no map reaches,
    // the image page serves every socket.
    if (block < m_last_part_start || block >= m_dev_blocks)
        return;
    // Once set, the start stays. If page 0 of block 200 matches, later pages of block 200 and
    // beyond lose their data, so page 0 must come first.
    if (m_ETFS_Erased_Block_Start == kUnused) {
        if (m_ETFS_scan < m_dev_blocks) {
            m_ETFS_Erased_Block_Start = m_ETFS_scan;
        } else if (page == 0 && std::equal(m_ETFS_erased_page.get(), m_ETFS_erased_page.get() + m_page_sz_bytes,
                                           data[0])) {
            m_ETFS_Erased_Block_Start = block;
            dbgprintf("m_ETFS_Erased_Block_Start = %d\n", static_cast<int>(block));
        }
    }
    if (m_ETFS_Erased_Block_Start <= block && page != 0)
        std::fill_n(data, 4, nullptr);
    for (std::size_t s = 0; s < 4; ++s)
        if (m_BlockMap_p[s][block] == kUnused) {
            mode = DATA_MODE_PER_SOCKET;
            data[s] = nullptr;
        }
}

} // namespace imx
