// The DBBT read-back of a power-up: each socket's bad blocks from the DBBT an earlier
// programming left on its device.
#include <algorithm>

#include "core/LM_Phapi.h"
#include "schemes/imx_boot/imx_dbbt_format.h"
#include "schemes/imx_boot/imx_scheme.h"

namespace imx {

namespace {
constexpr u32 kFirstProbeBlock = 4;
constexpr u32 kMixedAddress = 0x4242;
} // namespace

u32 DbbtScheme::ActiveMask() const
{
    if (!LM_Phapi::IsInitialized())
        LM_Phapi::Initialize();
    return static_cast<u32>(theLM_Phapi.ActiveDUTMaskGet()) & 0xFF;
}

int DbbtScheme::BB_InitialHandleBBMark()
{
    m_DBBT_found = -1;
    m_DBBT_bb_cnt.fill(0);
    m_DBBT_header.fill(false);
    m_DBBT_own.fill(false);
    m_DBBT_listed.fill(false);
    if (m_DBBT_bb_info)
        m_DBBT_bb_info.fill(0);
    return 1;
}

int DbbtScheme::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index < 0 || index >= kProbes)
        return 0;
    page = index % 5;
    block = static_cast<int>(kFirstProbeBlock) + index / 4;
    if (m_debug_level >= m_variant.dbbt.probe_line_level)
        PostLine(m_variant.texts.query, index, block, page);
    return 1;
}

int DbbtScheme::BB_TableAnalyzeResult(int index, be16** words)
{
    if (m_debug_level != 0 && index == 0)
        PostLine(m_variant.texts.searching, index, kProbes, m_page_size);
    if (m_debug_level > 2 && index < 10)
        PostLine(m_variant.texts.searching_hex, index, m_dev_blocks, m_page_size);
    if (index < 0 || index >= kProbes)
        return 0;
    const u32 mask = ActiveMask();
    const u32 block = kFirstProbeBlock + static_cast<u32>(index) / 4, page = static_cast<u32>(index) % 5;
    const u32 at = m_variant.dbbt.meta_bytes + dbbt::kFingerprintAt;
    for (int s = 0; s < 4; ++s) {
        if (!(mask & (1u << s)))
            continue;
        HostBuffer<u8>& bytes = m_page_data[static_cast<std::size_t>(s)];
        Flexmemcpy(bytes.get(), words[s], m_page_words, 0);
        BBMgr_SwapEndian(bytes.get(), 0, nullptr, 0);
        if (m_debug_level > 1)
            PostLine(m_variant.texts.probe, static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)), index, m_page_size, mask,
                     static_cast<unsigned>(s), at, bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
        if (!m_DBBT_header[static_cast<std::size_t>(s)])
            TakeHeader(s, index, IsDbbtPage(block, page, false), bytes.span());
        else
            TakeList(s, index, IsDbbtPage(block, page, true), bytes.span());
    }
    return 1;
}

void DbbtScheme::TakeHeader(int s, int index, bool dbbt_place, std::span<const u8> page)
{
    const auto socket = static_cast<std::size_t>(s);
    const std::optional<dbbt::Header> header = dbbt::read_header(page, m_variant.dbbt.meta_bytes, dbbt_place, m_variant.dbbt.version);
    if (!header)
        return;
    if (m_debug_level != 0 && index < 5)
        PostLine(m_variant.texts.signature_found, static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)), index, header->count_at, header->count);
    ++m_DBBT_found;
    // At the fixed places a count of 0 is no table: the socket goes on searching.
    if (!header->own && header->count == 0)
        return;
    m_DBBT_header[socket] = true;
    m_DBBT_own[socket] = header->own;
    m_DBBT_bb_cnt[socket] = header->count;
}

void DbbtScheme::TakeList(int s, int index, bool dbbt_place, std::span<const u8> page)
{
    const auto socket = static_cast<std::size_t>(s);
    const bool own = m_DBBT_own[socket];
    const u32 count = m_DBBT_bb_cnt[socket];
    if (count == 0) // an own DBBT that announced no list page
        return;
    const int dut = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
    if (m_debug_level > 1) {
        const u32 at = own ? m_variant.dbbt.meta_bytes + dbbt::kCountAt : dbbt::kFixedCountAt;
        PostLine(m_variant.dbbt.list_search_line, dut, index, count, page[at], page[at + 1], page[at + 2],
                 page[at + 3]);
    }
    std::optional<std::vector<dbbt::Entry>> entries;
    if (!own)
        entries = dbbt::read_fixed_list(page, count, m_dev_blocks);
    else if (dbbt_place)
        entries = dbbt::read_own_list(ListData(page), m_variant.dbbt.meta_bytes, m_dev_blocks);
    // A version-2 list page holds exactly the entries its DBBT page counts.
    if (!entries || (own && m_variant.dbbt.version == dbbt::Version::V2 && entries->size() != count))
        return;
    m_DBBT_listed[socket] = true;
    if (own)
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

bool DbbtScheme::HasTable(int s) const
{
    const auto socket = static_cast<std::size_t>(s);
    return m_DBBT_header[socket] && (m_DBBT_listed[socket] || (m_DBBT_own[socket] && m_DBBT_bb_cnt[socket] == 0));
}

bool DbbtScheme::BB_GetBadBlockInfo(u8* info)
{
    if (!info || m_DBBT_found == -1 || !m_DBBT_bb_info)
        return false;
    const u32 mask = ActiveMask();
    for (int s = 0; s < 4; ++s) {
        if (!(mask & (1u << s)) || HasTable(s))
            continue;
        PostLine(m_variant.texts.mixed, static_cast<unsigned>(SocketNumChange(static_cast<u32>(s) + 1)), 1u << s,
                 static_cast<unsigned>(m_DBBT_found));
        m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), kMixedAddress, 1);
    }
    std::copy_n(m_DBBT_bb_info.get(), m_dev_blocks, info);
    return true;
}

u8 DbbtScheme::BB_MarkScanSockets(u32 block) { return m_DBBT_last_blk != 0 && block > m_DBBT_last_blk ? 0x0F : 0; }

void DbbtScheme::Flexmemcpy(u8* dst, const be16* src, u32 words, u8 width)
{
    const u32 bits = width == 0 ? m_dev_word_size * 8 : width;
    if (bits != 8 && bits != 16)
        ThrowError(553, m_variant.flexmemcpy_line, m_variant.file, m_variant.texts.flexmemcpy);
    BBTable_Flexmemcpy(dst, src, words, width);
}

} // namespace imx
