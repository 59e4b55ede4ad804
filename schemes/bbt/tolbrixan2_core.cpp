/*
 * Builds, per socket, the management pages and address tables that go onto the device, and sends
 * image blocks to device blocks around each socket's bad blocks. Initialize copies the image's
 * tables into the host's work space and settles which blocks are programmed. For new devices
 * NewDevicesNotify restores pages and socket copies to their starting state; BadBlocksReadNotify
 * then places the regions, rewrites the copies for that placement and checks it. Translation and
 * page delivery rely on that state (m_place, the page buffers, the work space), so they give valid
 * results only after these steps have run in this order.
 */
#include "schemes/bbt/tolbrixan2_core.h"

#include <algorithm>
#include <string>

#include "core/LM_Phapi.h"
#include "platform/endian.h"
#include "platform/strfmt.h"
#include "bbm/placement_check.h"

using namespace tolbrixan2;

namespace {
constexpr int SECTLIST_PROGRAM = 1; // the host's program list
constexpr const char* kLangKey = "Tolbrixan2 - language cnt";
// The kLine values are handed to ThrowError together with m_layout.file, so they are part of what
// an error reports; changing one changes the message's source position and not the check.
constexpr u16 kLineNoMemory = 96;
constexpr u16 kLineLangKey = 102;
constexpr u16 kLineLangRange = 104;
constexpr u16 kLinePage = 108;
constexpr u16 kLineWorkSpace = 113;
constexpr u16 kLineFixedRegion = 120;
constexpr u16 kLineWordPastDevice = 122;
// Image blocks the work space copies of each language region, region-relative.
constexpr u32 kLangCopies[6] = {0, 1, 2, 3, kLangTable2, kLangTable2 + 1};
} // namespace

// One work-space block, main and spare bytes together. There is no bounds check: the size test in
// Initialize covers the block numbers the layout can produce, and m_work_space_p must already be
// set.
std::span<u8> Tolbrixan2Core::Ws(u32 block) const
{
    return {m_work_space_p + std::size_t{block} * WsBlockBytes(), WsBlockBytes()};
}

// The base moves with the number of language regions, so m_lang_cnt must be final before this is
// called. k is an index into kLangCopies, 0 to 5, not a block offset.
u32 Tolbrixan2Core::LangImage(u32 m, u32 k) const
{
    return LangBase(m_layout, m_dev_blocks, m_lang_cnt) + kLangBlocks * m + kLangCopies[k];
}

void Tolbrixan2Core::Initialize()
{
    // Buffers that are already there are kept, so a repeated Initialize does not reserve them
    // again.
    for (HostBuffer<u8>& page : m_mgmt_blk_buf_p)
        if (!page && !page.reserve(m_prog_api_p, m_page_bytes))
            ThrowError(553, kLineNoMemory, m_layout.file, "Malloc is not successful.");
    m_lang_cnt = m_layout.langs;
    // A layout with a count of 0 leaves it to the host's value, where just 4 and 5 are accepted.
    // The count fixes where the language regions begin, so the checks and copies below must come
    // after it.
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
    // Compared in 64 bits so that a large block size cannot wrap the product and let a small work
    // space pass.
    if (!ws || u64{ws_size} < u64{WorkSpaceBlocks(m_layout, m_lang_cnt)} * WsBlockBytes())
        ThrowError(545, kLineWorkSpace, m_layout.file, "Work Space not large enough, check Database !!!");
    m_work_space_p = static_cast<u8*>(ws);

    // The image copies; bytes the image does not hold stay 0xFF.
    const auto read = [this](u32 image_block, u32 ws_block) {
        std::span<u8> dst = Ws(ws_block);
        std::fill(dst.begin(), dst.end(), u8{0xFF});
        // An offset above 32 bits cannot be handed to ImageBufGet; cutting it down would read some
        // lower part of the image, so the block stays blank instead.
        const u64 offset = u64{WsBlockBytes()} * image_block;
        if (offset > 0xFFFFFFFFu)
            return;
        ImagePageInfo info;
        info.beg_data_p = dst.data();
        // The last byte of the buffer itself, not one behind it.
        info.buf_last = dst.data() + dst.size() - 1;
        m_prog_api_p->ImageBufGet(static_cast<u32>(offset), &info, WsBlockBytes());
    };
    const auto read_tables = [&] {
        for (u32 t = 0; t < m_layout.table_count; ++t) {
            read(m_layout.tables[t].table, m_layout.tables[t].ws);
            read(m_layout.tables[t].parity, m_layout.tables[t].ws + 1);
        }
    };
    // Both orders read in ascending work-space order: with lang_ws 20 the tables at 0 and 10 come
    // first, with lang_ws 0 the table at 90 comes last.
    if (m_layout.lang_ws)
        read_tables();
    for (u32 m = 0; m < m_lang_cnt; ++m)
        for (u32 k = 0; k < 6; ++k)
            read(LangImage(m, k), m_layout.lang_ws + kWsPerLang * m + k);
    if (!m_layout.lang_ws)
        read_tables();

    CheckLanguageTables();
    m_image_data.Reset(m_dev_blocks, m_pages_per_blk, m_page_bytes);
    // Asks m_image_data which blocks hold data, so it must follow the Reset; its changes to the
    // program list must precede the commit below.
    SelectFixedRegion();
    FlashProgAPI& host = *m_prog_api_p;
    // Page 0 of the group block is a management page, so the block has to be programmed even where
    // the image has nothing for it.
    host.SectorSelectSet(SECTLIST_PROGRAM, kGroupBlock, true);
    host.SectorSelectCommit();
    BadBlockMgr::Initialize();
}

// The language regions' tables are rewritten through the map: an address of a block past the
// device has no block to move to in any socket, whatever the devices hold.
void Tolbrixan2Core::CheckLanguageTables() const
{
    const u32 a = BlockBytes();
    for (u32 m = 0; m < m_lang_cnt; ++m)
        for (const u32 k : {0u, 1u, 4u}) {
            const std::span<u8> table = Ws(m_layout.lang_ws + kWsPerLang * m + k);
            // The walk covers whole pages, spare bytes included. With blocks of 0x20000 bytes, the
            // word 0x00A20010 addresses block 81; 0xFFFFFFFF counts as unused and is passed over.
            for (std::size_t o = 0; o + 4 <= table.size(); o += 4) {
                const u32 w = load_be32(&table[o]);
                if (w != 0xFFFFFFFFu && w / a >= m_dev_blocks)
                    ThrowError(553, kLineWordPastDevice, m_layout.file,
                               strprintf("Image block %u holds the address of block %u, past the device.",
                                         LangImage(m, k), w / a)
                                   .c_str());
            }
        }
}

// Blocks 0 and kGroupBlock count as holding data whatever the image has, because their page 0 is a
// management page. For a table block the socket's own copy decides, so the answer reflects the
// rewritten words once BadBlocksReadNotify has rewritten them.
bool Tolbrixan2Core::HoldsData(int s, u32 b)
{
    if (b == 0 || b == kGroupBlock)
        return true;
    u32 ws = 0;
    if (SocketCopy(b, s, ws)) {
        const std::span<u8> copy = Ws(ws);
        return std::any_of(copy.begin(), copy.end(), [](u8 v) { return v != 0xFF; });
    }
    return m_image_data.HoldsData(*m_prog_api_p, b);
}

// Logical blocks groups_end .. fixed_target all translate to fixed_target's block in every
// socket: the one that holds data is programmed there (fixed_target when none does), the others
// not; two that hold data cannot share the block, whatever the devices hold.
void Tolbrixan2Core::SelectFixedRegion()
{
    FlashProgAPI& host = *m_prog_api_p;
    const u32 first = m_layout.groups_end, target = m_layout.fixed_target;
    std::vector<u32> held;
    // The search ends at the second block with data, which is enough to refuse the image and name
    // both.
    for (u32 b = first; b <= target && held.size() < 2; ++b)
        if (m_image_data.HoldsData(host, b))
            held.push_back(b);
    if (held.size() > 1)
        ThrowError(553, kLineFixedRegion, m_layout.file,
                   strprintf("Image blocks %u and %u both hold data; blocks %u to %u all go to block %u.", held[0],
                             held[1], first, target, target)
                       .c_str());
    // With first 82 and target 192, an image with data in block 100 alone has 100 selected and the
    // rest of 82 to 192 deselected; Translate then sends 100 to 192. If none holds data, the
    // target's own selection stays as the host has it.
    const u32 kept = held.empty() ? target : held[0];
    for (u32 b = first; b <= target; ++b)
        if (b != kept)
            host.SectorSelectSet(SECTLIST_PROGRAM, b, false);
    if (kept != target)
        host.SectorSelectSet(SECTLIST_PROGRAM, kept, true);
}

// Brings pages and socket copies back to their state before any bad-block list. This is needed for
// every new set of devices, since BadBlocksReadNotify changes them in place and would otherwise
// start from the previous devices' addresses.
void Tolbrixan2Core::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    for (int s = 0; s < 4; ++s) {
        if (m_mgmt_blk_buf_p[s])
            StartPage(m_mgmt_blk_buf_p[s].span(), m_layout, m_dev_blocks, BlockBytes());
        const auto copy = [this](u32 from, u32 to) { std::ranges::copy(Ws(from), Ws(to).begin()); };
        for (u32 m = 0; m < m_lang_cnt; ++m)
            for (u32 k = 0; k < 6; ++k) {
                // Within a language region's share of the work space, blocks 0 to 5 are the image
                // copies and socket s has the six from 6 * (s + 1) on.
                const u32 first = m_layout.lang_ws + kWsPerLang * m;
                copy(first + k, first + 6 * (static_cast<u32>(s) + 1) + k);
            }
        for (u32 t = 0; t < m_layout.table_count; ++t) {
            // The image's table and parity block come first, then a pair per socket: with ws 90,
            // socket 1 has its table at 94 and its parity block at 95.
            const u32 ws = m_layout.tables[t].ws;
            copy(ws, ws + 2 + 2 * static_cast<u32>(s));
            copy(ws + 1, ws + 3 + 2 * static_cast<u32>(s));
        }
    }
}

bool Tolbrixan2Core::BadBlocksReadNotify()
{
    // When the base class asks to stop, nothing is placed or rewritten and m_place keeps its
    // former values.
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    for (int s = 0; s < 4; ++s) {
        // All four placements must be in m_place before any table is rewritten, since the
        // translate function below asks BlockNumTranslate for the four sockets at once.
        m_place[s] = Place(m_layout, m_dev_blocks, m_lang_cnt, BadBlockList(s));
        FinishPage(m_mgmt_blk_buf_p[s].span(), m_layout, m_dev_blocks, m_lang_cnt, BlockBytes(), BadBlockList(s),
                   m_place[s]);
    }
    const u32 a = BlockBytes();
    // The language regions' tables (copies 0, 1 and 4, their parities at 2, 3 and 5) into the
    // blocks each socket uses.
    // A word into a block that has no device block in a socket keeps the image's address there;
    // where that block holds data, the socket fails below.
    const auto translate = [this](u32 c) {
        std::array<u32, 4> d;
        BlockNumTranslate(c, d.data());
        for (u32& b : d)
            b = b < m_dev_blocks ? b : c;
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
            // Socket 0's copy is both the source and the first destination; at this point it still
            // holds the image's words, as NewDevicesNotify left them.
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
            // For the table in image block 79 the target is the third block of its triple: 81
            // without bad blocks. If block 65 is bad, the groups move up by one, the triple starts
            // at 80 and the target is 82.
            target[s] = m_place[s].group_start[g.group] + g.target;
        }
        RewriteTable(tables[0], tables, parities, a, [&target](u32) { return target; });
    }
    // Must come last: it judges data by the rewritten socket copies and places blocks through
    // m_place.
    return CheckPlacements();
}

bool Tolbrixan2Core::CheckPlacements()
{
    FlashProgAPI& host = *m_prog_api_p;
    const u32 n = m_dev_blocks;
    std::vector<bool> written(n);
    for (u32 l = 0; l < n; ++l)
        written[l] = host.SectorSelectGet(SECTLIST_PROGRAM, l) != 0;
    m_left_out.Reset(n);
    const int active = theLM_Phapi.ActiveDUTMaskGet();
    bool stop = false;
    for (int s = 0; s < 4; ++s) {
        const List list = BadBlockList(s);
        const auto place = [&](u32 l) {
            const std::optional<u32> d = Translate(m_layout, n, m_lang_cnt, list, m_place[s], l);
            // A block without a device block is passed on as n, the first number past the device.
            return d ? *d : n;
        };
        const std::optional<bbm::PlacementFault> fault = bbm::CheckPlacement(
            n, n, list, [&](u32 l) { return written[l]; }, place, [&](u32 l) { return HoldsData(s, l); },
            [&](u32 l) { m_left_out.Add(l, s); });
        // The check runs for inactive sockets too, so m_left_out is filled for all four, but a
        // fault is reported for active ones only.
        if (!fault || !(active & (1 << s)))
            continue;
        const auto [first, last] = RegionOf(m_layout, n, m_lang_cnt, fault->logical);
        const int dut = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
        std::string line;
        switch (fault->kind) {
        case bbm::PlacementFault::Shared:
            line = strprintf("Image block %u of region %u..%u lands on block %u, which image block %u takes, on SKT %d \n",
                             fault->logical, first, last, fault->block, fault->other, dut);
            break;
        case bbm::PlacementFault::OnBad:
            line = strprintf("Image block %u of region %u..%u lands on bad block %u on SKT %d \n", fault->logical,
                             first, last, fault->block, dut);
            break;
        case bbm::PlacementFault::Outside:
            line = strprintf("Image block %u of region %u..%u lands past the device on SKT %d \n", fault->logical,
                             first, last, dut);
            break;
        }
        host.EventLogPost(line.c_str());
        // An answer of 0 asks to stop; the loop still goes on, so the remaining sockets get their
        // own message and failure.
        if (host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
            stop = true;
    }
    return stop;
}

// Depends on m_place and the current bad-block lists. m_dev_blocks stands for "no device block" in
// an entry, so callers must compare with it before using the number.
void Tolbrixan2Core::BlockNumTranslate(u32 logical, u32 physical[4])
{
    for (int s = 0; s < 4; ++s) {
        // A block past the device end has no device block in that socket: the power-up left the
        // socket out of it or failed the socket.
        const std::optional<u32> d =
            Translate(m_layout, m_dev_blocks, m_lang_cnt, BadBlockList(s), m_place[s], logical);
        physical[s] = d ? *d : m_dev_blocks;
    }
}

bool Tolbrixan2Core::SocketCopy(u32 b, int s, u32& ws) const
{
    const u32 sock = static_cast<u32>(s);
    for (u32 t = 0; t < m_layout.table_count; ++t) {
        const GroupTable& g = m_layout.tables[t];
        if (b == g.table || b == g.parity) {
            // The comparison adds 1 for the parity block: image block 80 with ws 90 gives 93 for
            // socket 0. ws is left untouched when the method returns false.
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

void Tolbrixan2Core::LayOwnPages(u32 block, u32 page, u32, bbm::DeviceFields& device,
                                 std::vector<std::vector<u8>>& laid)
{
    // Without a language count and a work space there is no layout to lay pages from, and a page
    // of another size cannot be compared with one laid here.
    if (device.size() != m_page_bytes || m_lang_cnt == 0 || !m_work_space_p || page >= m_pages_per_blk)
        return;
    if (page == 0)
        LayManagementPage(block, device, laid);
    LayGroupTablePages(block, page, laid);
}

void Tolbrixan2Core::LayManagementPage(u32 block, bbm::DeviceFields& device, std::vector<std::vector<u8>>& laid) const
{
    // The bad-block list the page carries: block addresses up to the first unused entry.
    const u32 a = BlockBytes();
    std::vector<bbm::BadBlkTable> list;
    for (u32 j = 0; j < kListEntries && EntryOffset(200 + j) + 4 <= m_page_bytes; ++j) {
        const u32 w = load_be32(device.Take(EntryOffset(200 + j), 4).data());
        if (w == 0xFFFFFFFFu)
            break;
        // An entry that is not the start of a block on this device means the page carries no list
        // of this layout, so nothing is laid.
        if (w % a != 0 || w / a >= m_dev_blocks)
            return;
        list.push_back({w / a, 0});
    }
    // Placement follows the list found in the page, not the socket's present one. With only block
    // 65 listed, image block 65 is expected on 66. An empty translation compares unequal to any
    // block.
    const Placement place = Place(m_layout, m_dev_blocks, m_lang_cnt, list);
    if (block != Translate(m_layout, m_dev_blocks, m_lang_cnt, list, place, 0) &&
        block != Translate(m_layout, m_dev_blocks, m_lang_cnt, list, place, kGroupBlock))
        return;
    std::vector<u8>& out = laid.emplace_back(m_page_bytes);
    StartPage(out, m_layout, m_dev_blocks, a);
    FinishPage(out, m_layout, m_dev_blocks, m_lang_cnt, a, list, place);
}

void Tolbrixan2Core::LayGroupTablePages(u32 block, u32 page, std::vector<std::vector<u8>>& laid) const
{
    const u32 a = BlockBytes();
    const std::size_t at = std::size_t{page} * m_page_bytes;
    for (u32 t = 0; t < m_layout.table_count; ++t) {
        const GroupTable& g = m_layout.tables[t];
        u32 first = kGroupBlock; // the group's first image block
        for (u32 k = 0; k < g.group; ++k)
            first += m_layout.groups[k].size;
        // The table's image words are needed for the parity page as well, since each parity word
        // is computed from the address word at the same offset.
        const std::span<const u8> words = Ws(g.ws).subspan(at, m_page_bytes);
        for (const bool parity : {false, true}) {
            const u32 logical = parity ? g.parity : g.table;
            // A group lies on or after the blocks it takes on a device without bad blocks.
            if (logical < first || logical - first >= m_layout.groups[g.group].size || block < logical)
                continue;
            // Works back from the device block to the group start that would put this image block
            // there. For the triple at 79, device block 82 as the table gives target 84; as parity
            // block 80 it implies a start at 81 and gives target 83, so both pages are laid.
            const u32 target = block - (logical - first) + g.target;
            const std::span<const u8> image = Ws(g.ws + (parity ? 1 : 0)).subspan(at, m_page_bytes);
            std::vector<u8>& out = laid.emplace_back(image.begin(), image.end());
            // Every word into the same offset of the target block, as the power-up rewrites it.
            for (std::size_t o = 0; o + 4 <= words.size(); o += 4) {
                const u32 w = load_be32(&words[o]);
                if (w == 0xFFFFFFFFu || w / a == target)
                    continue;
                std::array<u8, 4> word, check;
                // Only the block number changes, the offset within the block stays: with blocks of
                // 0x20000 bytes, 0x00A20010 moved from block 81 to 84 becomes 0x00A80010. A lower
                // target works too, because the unsigned arithmetic wraps back.
                StoreWord(word, check, w + a * (target - w / a));
                std::ranges::copy(parity ? check : word, out.begin() + static_cast<std::ptrdiff_t>(o));
            }
        }
    }
}

void Tolbrixan2Core::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    PageData(block, page, mode, data, info);
    // Has to follow PageData, as it works on the mode and the pointers set there.
    m_left_out.Apply(block, mode, data);
}

void Tolbrixan2Core::PageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    if (page == 0 && (block == 0 || block == kGroupBlock)) {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < 4; ++s)
            data[s] = m_mgmt_blk_buf_p[s].get();
        return;
    }
    u32 ws = 0;
    // Socket 0 serves as the probe: whether a block has socket copies does not depend on the
    // socket. The pointers handed out lead into the work space, so the copies must stay unchanged
    // while they are in use.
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
