// The DBBT read-back of a power-up: each socket's bad blocks from the DBBT an earlier
// programming left on its device, read where this layout writes it.
#include <algorithm>

#include "core/LM_Phapi.h"
#include "schemes/imx_boot/imx_dbbt_format.h"
#include "schemes/imx_boot/imx_scheme.h"

namespace imx {

namespace {
constexpr u32 kMixedAddress = 0x4242;
constexpr u32 kAllSockets = 0x0F;
} // namespace

u32 DbbtScheme::ActiveMask() const
{
    if (!LM_Phapi::IsInitialized())
        LM_Phapi::Initialize();
    return static_cast<u32>(theLM_Phapi.ActiveDUTMaskGet()) & 0xFF;
}

u32 DbbtScheme::DbbtAreaBlocks() const
{
    const u32 first = DbbtFirstBlock();
    const u32 end = std::min(m_FW_start_blk, m_dev_blocks); // a DBBT block past the device is none
    if (m_DBBT_create == 0 || first >= end || u64{DbbtHeaderPage()} + kListPageAfter >= m_pages_per_blk)
        return 0;
    return end - first;
}

bool DbbtScheme::IsDbbtPage(u32 block, u32 page, bool list) const
{
    return block >= DbbtFirstBlock() && block < m_FW_start_blk &&
           u64{page} == u64{DbbtHeaderPage()} + (list ? kListPageAfter : 0);
}

int DbbtScheme::BB_InitialHandleBBMark()
{
    m_DBBT_found = -1;
    m_DBBT_bb_cnt.fill(0);
    m_DBBT_header.fill(false);
    m_DBBT_pending.fill(false);
    m_DBBT_listed.fill(false);
    m_DBBT_room.fill(false);
    if (m_DBBT_bb_info)
        m_DBBT_bb_info.fill(0);
    return 1;
}

// Two probes a block of the DBBT area: its DBBT page, then its list page.
int DbbtScheme::BB_TableGetNumPages() { return static_cast<int>(2 * DbbtAreaBlocks()); }

int DbbtScheme::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index < 0 || index >= BB_TableGetNumPages())
        return 0;
    const auto i = static_cast<u32>(index);
    block = static_cast<int>(DbbtFirstBlock() + i / 2);
    page = static_cast<int>(DbbtHeaderPage() + (i % 2 != 0 ? kListPageAfter : 0));
    if (m_debug_level >= m_variant.dbbt.probe_line_level)
        PostLine(m_variant.texts.query, index, block, page);
    return 1;
}

int DbbtScheme::BB_TableAnalyzeResult(int index, be16** words)
{
    const int probes = BB_TableGetNumPages();
    if (m_debug_level != 0 && index == 0)
        PostLine(m_variant.texts.searching, index, probes, m_page_size);
    if (m_debug_level > 2 && index < 10)
        PostLine(m_variant.texts.searching_hex, index, m_dev_blocks, m_page_size);
    if (index < 0 || index >= probes)
        return 0;
    const u32 mask = ActiveMask();
    const bool list = index % 2 != 0;
    const u32 at = m_variant.dbbt.meta_bytes + dbbt::kFingerprintAt;
    for (int s = 0; s < 4; ++s) {
        const auto socket = static_cast<std::size_t>(s);
        if (!(mask & (1u << s)))
            continue;
        HostBuffer<u8>& bytes = m_page_data[socket];
        Flexmemcpy(bytes.get(), words[s], m_page_words, 0);
        // A DBBT block whose DBBT page shows a bad-block mark took no DBBT: the layout writes
        // nothing on a bad block.
        if (!list && (!m_mark_place.OnPage(DbbtHeaderPage()) || !ShowsMark(bytes.span())))
            m_DBBT_room[socket] = true;
        BBMgr_SwapEndian(bytes.get(), 0, nullptr, 0);
        if (m_debug_level > 1)
            PostLine(m_variant.texts.probe, static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)), index, m_page_size, mask,
                     static_cast<unsigned>(s), at, bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
        if (m_DBBT_listed[socket])
            continue;
        if (list)
            TakeList(s, index, bytes.span());
        else
            TakeHeader(s, index, bytes.span());
    }
    return 1;
}

void DbbtScheme::TakeHeader(int s, int index, std::span<const u8> page)
{
    const auto socket = static_cast<std::size_t>(s);
    m_DBBT_pending[socket] = false;
    const std::optional<dbbt::Header> header = dbbt::read_header(page, m_variant.dbbt.meta_bytes, m_variant.dbbt.version);
    if (!header)
        return;
    if (m_debug_level != 0 && index < 5)
        PostLine(m_variant.texts.signature_found, static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)), index, header->count_at, header->count);
    // Each socket counts once, at its first DBBT page.
    if (!m_DBBT_header[socket])
        ++m_DBBT_found;
    m_DBBT_header[socket] = true;
    m_DBBT_bb_cnt[socket] = header->count;
    // A DBBT without entries has no list page to wait for.
    if (header->count == 0)
        m_DBBT_listed[socket] = true;
    else
        m_DBBT_pending[socket] = true;
}

void DbbtScheme::TakeList(int s, int index, std::span<const u8> page)
{
    const auto socket = static_cast<std::size_t>(s);
    if (!m_DBBT_pending[socket])
        return;
    m_DBBT_pending[socket] = false;
    const u32 count = m_DBBT_bb_cnt[socket];
    const int dut = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
    if (m_debug_level > 1) {
        const u32 at = m_variant.dbbt.meta_bytes + dbbt::kCountAt;
        PostLine(m_variant.dbbt.list_search_line, dut, index, count, page[at], page[at + 1], page[at + 2],
                 page[at + 3]);
    }
    const std::optional<std::vector<dbbt::Entry>> entries =
        dbbt::read_own_list(ListData(page), m_variant.dbbt.meta_bytes, m_dev_blocks);
    // A version-2 list page holds exactly the entries its DBBT page counts.
    if (!entries || (m_variant.dbbt.version == dbbt::Version::V2 && entries->size() != count))
        return;
    m_DBBT_listed[socket] = true;
    m_DBBT_bb_cnt[socket] = static_cast<u32>(entries->size());
    PostLine(m_variant.texts.table_found, dut, index, m_DBBT_bb_cnt[socket]);
    for (std::size_t j = 0; j < entries->size(); ++j) {
        const dbbt::Entry& e = (*entries)[j];
        m_DBBT_bb_info[e.block] = static_cast<u8>(m_DBBT_bb_info[e.block] | (1u << s));
        if (m_debug_level >= m_variant.dbbt.entry_line_level)
            PostLine(m_variant.texts.tables_here, static_cast<unsigned>(dut),
                     static_cast<unsigned>(j), static_cast<int>(m_DBBT_bb_cnt[socket]), static_cast<int>(e.block),
                     static_cast<int>(e.first_byte));
    }
}

bool DbbtScheme::BB_GetBadBlockInfo(u8* info)
{
    if (!info || m_DBBT_found == -1 || !m_DBBT_bb_info)
        return false;
    // A socket without any DBBT page among sockets with one holds a fresh device. One whose
    // DBBT pages came without their list pages is no fresh device, nor one whose DBBT blocks all
    // read bad by their marks, where no programming could have put a DBBT: their marks tell
    // their bad blocks (BB_MarkScanSockets).
    const u32 mask = ActiveMask();
    for (int s = 0; s < 4; ++s) {
        const auto socket = static_cast<std::size_t>(s);
        if (!(mask & (1u << s)) || m_DBBT_header[socket] || !m_DBBT_room[socket])
            continue;
        PostLine(m_variant.texts.mixed, static_cast<unsigned>(SocketNumChange(static_cast<u32>(s) + 1)), 1u << s,
                 static_cast<unsigned>(m_DBBT_found));
        m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), kMixedAddress, 1);
    }
    std::copy_n(m_DBBT_bb_info.get(), m_dev_blocks, info);
    return true;
}

u8 DbbtScheme::BB_MarkScanSockets(u32 block)
{
    // A DBBT lists its socket's bad blocks up to the last block it covers: past that block, and
    // in a socket without a whole DBBT, the marks alone tell.
    if (m_DBBT_last_blk != 0 && block > m_DBBT_last_blk)
        return kAllSockets;
    u8 open = 0;
    for (std::size_t s = 0; s < 4; ++s)
        if (!m_DBBT_listed[s])
            open = static_cast<u8>(open | (1u << s));
    return open;
}

void DbbtScheme::Flexmemcpy(u8* dst, const be16* src, u32 words, u8 width)
{
    const u32 bits = width == 0 ? m_dev_word_size * 8 : width;
    if (bits != 8 && bits != 16)
        ThrowError(553, m_variant.flexmemcpy_line, m_variant.file, m_variant.texts.flexmemcpy);
    BBTable_Flexmemcpy(dst, src, words, width);
}

} // namespace imx
