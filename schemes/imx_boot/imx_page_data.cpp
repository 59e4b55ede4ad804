// The page producer of the iMX DBBT schemes: what each socket receives in a page.
#include "bbm/BadBlkTable.h"
#include "schemes/imx_boot/imx_fcb_check.h"
#include "schemes/imx_boot/imx_scheme.h"

namespace imx {

// Later steps override earlier ones: the window's page comes first, then the socket's own DBBT
// pages, and last the null pointers for bad blocks. Any change for a single socket also switches
// the mode to per-socket, because the four pointers may then differ.
void DbbtScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    mode = DATA_MODE_GANG;
    WindowPageData(block, page, mode, data, info);
    if (block >= m_FW_start_blk) {
        ImageAreaPageData(block, page, mode, data);
        const u8 out = LaidOnItselfBad(block);
        for (std::size_t s = 0; s < 4; ++s)
            if (out & (1u << s)) {
                mode = DATA_MODE_PER_SOCKET;
                data[s] = nullptr;
            }
        return;
    }
    // The check reads data[0] while it still points at the window's page, before the steps below
    // replace any pointer.
    if (imx_fcb_page_checked(m_variant.fcb.pages, block, page, m_FW_start_blk, m_FCB_copies))
        imx_fcb_verify(*m_prog_api_p, m_variant.fcb, m_debug_level, std::span<const u8>(data[0], m_page_sz_bytes),
                       block, page, m_page_sz_bytes, m_fcb_seen);
    // The socket's own DBBT page and list page where the scheme places them.
    const bool header = IsDbbtPage(block, page, false), list = IsDbbtPage(block, page, true);
    if (m_DBBT_create != 0 && (header || list)) {
        mode = DATA_MODE_PER_SOCKET;
        for (std::size_t s = 0; s < 4; ++s)
            data[s] = (header ? m_DBBT_page[s] : m_DBBT_BB_page[s]).get();
    }
    // A boot-area block is not written where it is bad.
    const u8 listed = ListedBad(block);
    // Runs after the DBBT pages are set, so a bad block in the DBBT area ends up with null rather
    // than the socket's table.
    for (int s = 0; s < 4; ++s)
        if (listed & (1u << s)) {
            mode = DATA_MODE_PER_SOCKET;
            data[s] = nullptr;
            BootBlockLeftOut(s, block, page);
        }
}

u8 DbbtScheme::ListedBad(u32 block) const
{
    u8 sockets = 0;
    for (int s = 0; s < 4; ++s)
        if (bbm::listed(BadBlockList(s), block))
            sockets = static_cast<u8>(sockets | (1u << s));
    return sockets;
}

// A socket's bit needs both conditions: its map sends the block to itself and its list names that
// block. If block 40 is listed, a map entry of 40 sets the bit and an entry of 41 does not; a
// block beyond the map sets none.
u8 DbbtScheme::LaidOnItselfBad(u32 block) const
{
    u8 sockets = 0;
    for (std::size_t s = 0; s < 4; ++s) {
        const HostBuffer<u32>& map = m_BlockMap_p[s];
        if (block < map.size() && map[block] == block)
            sockets = static_cast<u8>(sockets | (1u << s));
    }
    return static_cast<u8>(sockets & ListedBad(block));
}

// A replacement by own or either data counts at once, whereas a left-out block counts only if one
// of its sockets is active.
bool DbbtScheme::ImagePageReplaced(u32 block, u32 page)
{
    const bbm::PageReplacement r = ImagePageReplacement(block, page);
    if (r.own != 0 || r.either != 0)
        return true;
    for (int s = 0; s < 4; ++s) {
        const auto number = static_cast<u16>(SocketNumChange(static_cast<u32>(s) + 1));
        if ((r.left_out & (1u << s)) && m_prog_api_p->SocketStateGet(number) == SKT_STATE_ACTIVE)
            return true;
    }
    return false;
}

// Mirrors the choices of PageDataGet without touching data, so a change to the conditions there
// has to be made here too. The FCB check has no part in it, as it replaces no page.
bbm::PageReplacement DbbtScheme::ImagePageReplacement(u32 block, u32 page)
{
    bbm::PageReplacement r;
    if (block >= m_FW_start_blk) {
        r.left_out = LaidOnItselfBad(block);
        return r;
    }
    r.left_out = ListedBad(block);
    // Left-out sockets are masked off because PageDataGet gives them null even on a DBBT page.
    if (m_DBBT_create != 0 && (IsDbbtPage(block, page, false) || IsDbbtPage(block, page, true)))
        r.own = static_cast<u8>(bbm::PageReplacement::kEverySocket & ~r.left_out);
    return r;
}

void DbbtScheme::WindowPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
}

// Leaves mode and pointers as WindowPageData set them.
void DbbtScheme::ImageAreaPageData(u32, u32, DATA_MODE_E&, u8*[4]) {}

} // namespace imx
