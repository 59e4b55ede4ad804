#include "schemes/bbt/tolbrixan2_core.h"

#include <algorithm>

using namespace tolbrixan2;

namespace {
constexpr int SECTLIST_PROGRAM = 1; // the host's program list
constexpr const char* kLangKey = "Tolbrixan2 - language cnt";
constexpr u16 kLineNoMemory = 96;
constexpr u16 kLineLangKey = 102;
constexpr u16 kLineLangRange = 104;
constexpr u16 kLinePage = 108;
constexpr u16 kLineWorkSpace = 113;
constexpr u16 kLinePastDevice = 246;
// Image blocks the work space copies of each language region, region-relative.
constexpr u32 kLangCopies[6] = {0, 1, 2, 3, kLangTable2, kLangTable2 + 1};
} // namespace

std::span<u8> Tolbrixan2Core::Ws(u32 block) const
{
    return {m_work_space_p + std::size_t{block} * WsBlockBytes(), WsBlockBytes()};
}

u32 Tolbrixan2Core::LangImage(u32 m, u32 k) const
{
    return LangBase(m_layout, m_dev_blocks, m_lang_cnt) + kLangBlocks * m + kLangCopies[k];
}

void Tolbrixan2Core::Initialize()
{
    for (HostBuffer<u8>& page : m_mgmt_blk_buf_p)
        if (!page && !page.reserve(m_prog_api_p, m_page_bytes))
            ThrowError(553, kLineNoMemory, m_layout.file, "Malloc is not successful.");
    m_lang_cnt = m_layout.langs;
    if (!m_lang_cnt) {
        SFValueGetPrivate(kLangKey, &m_lang_cnt, kLineLangKey, m_layout.file);
        if (m_lang_cnt != 4 && m_lang_cnt != 5)
            ThrowError(553, kLineLangRange, m_layout.file, "Parameter out of range: Tolbrixan2 - language cnt ");
    }
    // Regions that overlap would map two of them onto the same blocks.
    if (!RegionsFit(m_layout, m_dev_blocks, m_lang_cnt))
        ThrowError(553, kLineLangRange, m_layout.file, m_layout.overlap);
    // The management page must reach the end of the longest bad-block list.
    if (m_page_bytes < kListAt + 4 * std::min(m_blk_bad_max, kListEntries))
        ThrowError(553, kLinePage, m_layout.file, "Page too small for the Tolbrixan2 management page");

    void* ws = nullptr;
    const u32 ws_size = m_prog_api_p->WorkSpaceGet(&ws);
    if (!ws || u64{ws_size} < u64{WorkSpaceBlocks(m_layout, m_lang_cnt)} * WsBlockBytes())
        ThrowError(545, kLineWorkSpace, m_layout.file, "Work Space not large enough, check Database !!!");
    m_work_space_p = static_cast<u8*>(ws);

    // The image copies; bytes the image does not hold stay 0xFF.
    const auto read = [this](u32 image_block, u32 ws_block) {
        std::span<u8> dst = Ws(ws_block);
        std::fill(dst.begin(), dst.end(), u8{0xFF});
        const u64 offset = u64{WsBlockBytes()} * image_block;
        if (offset > 0xFFFFFFFFu)
            return;
        ImagePageInfo info;
        info.beg_data_p = dst.data();
        info.buf_last = dst.data() + dst.size() - 1;
        m_prog_api_p->ImageBufGet(static_cast<u32>(offset), &info, WsBlockBytes());
    };
    const auto read_tables = [&] {
        for (u32 t = 0; t < m_layout.table_count; ++t) {
            read(m_layout.tables[t].table, m_layout.tables[t].ws);
            read(m_layout.tables[t].parity, m_layout.tables[t].ws + 1);
        }
    };
    if (m_layout.lang_ws)
        read_tables();
    for (u32 m = 0; m < m_lang_cnt; ++m)
        for (u32 k = 0; k < 6; ++k)
            read(LangImage(m, k), m_layout.lang_ws + kWsPerLang * m + k);
    if (!m_layout.lang_ws)
        read_tables();

    // Logical blocks groups_end .. fixed_target - 1 all translate to fixed_target's block:
    // only fixed_target is programmed there.
    FlashProgAPI& host = *m_prog_api_p;
    for (u32 b = m_layout.groups_end; b < m_layout.fixed_target; ++b)
        host.SectorSelectSet(SECTLIST_PROGRAM, b, false);
    host.SectorSelectSet(SECTLIST_PROGRAM, kGroupBlock, true);
    host.SectorSelectCommit();
    BadBlockMgr::Initialize();
}

void Tolbrixan2Core::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    for (int s = 0; s < 4; ++s) {
        if (m_mgmt_blk_buf_p[s])
            StartPage(m_mgmt_blk_buf_p[s].span(), m_layout, m_dev_blocks, BlockBytes());
        const auto copy = [this](u32 from, u32 to) { std::ranges::copy(Ws(from), Ws(to).begin()); };
        for (u32 m = 0; m < m_lang_cnt; ++m)
            for (u32 k = 0; k < 6; ++k) {
                const u32 first = m_layout.lang_ws + kWsPerLang * m;
                copy(first + k, first + 6 * (static_cast<u32>(s) + 1) + k);
            }
        for (u32 t = 0; t < m_layout.table_count; ++t) {
            const u32 ws = m_layout.tables[t].ws;
            copy(ws, ws + 2 + 2 * static_cast<u32>(s));
            copy(ws + 1, ws + 3 + 2 * static_cast<u32>(s));
        }
    }
}

bool Tolbrixan2Core::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    for (int s = 0; s < 4; ++s) {
        m_place[s] = Place(m_layout, m_dev_blocks, m_lang_cnt, BadBlockList(s));
        FinishPage(m_mgmt_blk_buf_p[s].span(), m_layout, m_dev_blocks, m_lang_cnt, BlockBytes(), BadBlockList(s),
                   m_place[s]);
    }
    const u32 a = BlockBytes();
    // The language regions' tables (copies 0, 1 and 4, their parities at 2, 3 and 5) into the
    // blocks each socket uses.
    const auto translate = [this](u32 c) {
        std::array<u32, 4> d;
        BlockNumTranslate(c, d.data());
        return d;
    };
    constexpr u32 kTables[3][2] = {{0, 2}, {1, 3}, {4, 5}};
    for (u32 m = 0; m < m_lang_cnt; ++m) {
        const u32 first = m_layout.lang_ws + kWsPerLang * m;
        for (const auto& [table, parity] : kTables) {
            std::array<std::span<u8>, 4> tables, parities;
            for (u32 s = 0; s < 4; ++s) {
                tables[s] = Ws(first + 6 * (s + 1) + table);
                parities[s] = Ws(first + 6 * (s + 1) + parity);
            }
            RewriteTable(tables[0], tables, parities, a, translate);
        }
    }
    // The group tables: every word into the same offset of the group's target block.
    for (u32 t = 0; t < m_layout.table_count; ++t) {
        const GroupTable& g = m_layout.tables[t];
        std::array<std::span<u8>, 4> tables, parities;
        std::array<u32, 4> target;
        for (u32 s = 0; s < 4; ++s) {
            tables[s] = Ws(g.ws + 2 + 2 * s);
            parities[s] = Ws(g.ws + 3 + 2 * s);
            target[s] = m_place[s].group_start[g.group] + g.target;
        }
        RewriteTable(tables[0], tables, parities, a, [&target](u32) { return target; });
    }
    return false;
}

void Tolbrixan2Core::BlockNumTranslate(u32 logical, u32 physical[4])
{
    for (int s = 0; s < 4; ++s) {
        const std::optional<u32> d =
            Translate(m_layout, m_dev_blocks, m_lang_cnt, BadBlockList(s), m_place[s], logical);
        if (!d)
            ThrowError(40, kLinePastDevice, m_layout.file, nullptr);
        physical[s] = *d;
    }
}

bool Tolbrixan2Core::SocketCopy(u32 b, int s, u32& ws) const
{
    const u32 sock = static_cast<u32>(s);
    for (u32 t = 0; t < m_layout.table_count; ++t) {
        const GroupTable& g = m_layout.tables[t];
        if (b == g.table || b == g.parity) {
            ws = g.ws + 2 + 2 * sock + (b == g.parity);
            return true;
        }
    }
    for (u32 m = 0; m < m_lang_cnt; ++m)
        for (u32 k = 0; k < 6; ++k)
            if (b == LangImage(m, k)) {
                ws = m_layout.lang_ws + kWsPerLang * m + 6 * (sock + 1) + k;
                return true;
            }
    return false;
}

void Tolbrixan2Core::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    if (page == 0 && (block == 0 || block == kGroupBlock)) {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < 4; ++s)
            data[s] = m_mgmt_blk_buf_p[s].get();
        return;
    }
    u32 ws = 0;
    if (page < m_pages_per_blk && SocketCopy(block, 0, ws)) {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < 4; ++s) {
            SocketCopy(block, s, ws);
            data[s] = Ws(ws).data() + std::size_t{page} * m_page_bytes;
        }
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
}
