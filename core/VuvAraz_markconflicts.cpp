// VuvAraz: blocks whose bad-block mark reads bad although the scheme's table read back calls
// them good, while the data file's marks are not checked, so that a byte at the mark may be data
// a scheme wrote. The scheme's map decides which they are: where it puts a logical block whose
// image bytes at the mark are what the device holds there, or whose pages in the scheme's own
// format carry a byte at the mark, the mark is taken for that data and the table stands. Every
// other such block is bad, as its mark says.
#include <array>
#include <vector>

#include "bbm/image_data.h"
#include "core/VuvAraz.h"
#include "platform/strfmt.h"

using namespace vuvaraz;

bool VuvAraz::MarkIsImageData(u32 b, u32 s, u32 logical)
{
    const bbm::MarkPlace& mark = m_bb_mgr_p->m_mark_place;
    const std::size_t n = mark.pages.size();
    if (m_MarkValues.size() < (std::size_t{b} + 1) * n * 4)
        return false;
    const u32 mainBytes = m_MainSize * (m_DataWidth / 8u);
    for (std::size_t k = 0; k < n; ++k) {
        const std::vector<u8> page =
            bbm::ImagePage(*m_FlashProgApi_p, logical, mark.pages[k], m_PagesPerBlk, m_PageBytes);
        const u64 at = u64{mainBytes} + mark.spare_byte;
        if (at + mark.bytes > page.size())
            return false;
        // The word the scan read: one byte on an 8-bit bus, the pair (first byte high) otherwise.
        const u16 image = mark.bytes == 1 ? page[static_cast<std::size_t>(at)]
                                          : static_cast<u16>((page[static_cast<std::size_t>(at)] << 8) |
                                                             page[static_cast<std::size_t>(at) + 1]);
        const u16 device = m_MarkValues[(std::size_t{b} * n + k) * 4 + s];
        const u16 erased = mark.bytes == 1 ? 0xFF : 0xFFFF;
        if ((device == 0xFFFF ? erased : device) != image)
            return false;
    }
    return true;
}

bool VuvAraz::ResolveMarkConflicts()
{
    std::vector<u8> conflicts;
    conflicts.swap(m_MarkConflicts);
    u8 any = 0;
    for (const u8 c : conflicts)
        any = static_cast<u8>(any | c);
    if (any == 0) {
        m_MarkValues.clear();
        return true;
    }

    // The logical block the scheme's map puts on each such device block, per socket.
    constexpr u32 kNone = 0xFFFFFFFF;
    std::array<std::vector<u32>, 4> writer;
    for (auto& w : writer)
        w.assign(m_DevBlocks, kNone);
    const auto note = [&](u32 logical, const u32 physical[4]) {
        for (u32 s = 0; s < 4; ++s) {
            const u32 b = physical[s];
            if (b < m_DevBlocks && (conflicts[b] & (1u << s)) && writer[s][b] == kNone)
                writer[s][b] = logical;
        }
    };
    BadBlockMgr& scheme = *m_bb_mgr_p;
    FlashProgAPI* host = m_FlashProgApi_p;
    const u32 n = scheme.NumBlocksProgGet();
    for (u32 l = 0; l < n; ++l) {
        if (!host->SectorSelectGet(SECTLIST_PROGRAM, HostSector(l)))
            continue;
        u32 physical[4] = {l, l, l, l};
        scheme.BlockNumTranslate(l, physical);
        note(l, physical);
    }
    for (int i = 0; i < scheme.GetNumBlocksPreProg(); ++i) {
        u32 physical[4] = {0, 0, 0, 0};
        const u32 l = scheme.GetPreProgBlock(static_cast<u32>(i), physical);
        note(l, physical);
    }

    u8* info = m_PrimaryBadBlockInfo_p.get();
    const int active = ActiveMask();
    u8 failed = 0;
    for (u32 b = 0; b < m_DevBlocks; ++b) {
        for (u32 s = 0; s < 4; ++s) {
            const u8 bit = static_cast<u8>(1u << s);
            if (!(conflicts[b] & bit))
                continue;
            const u32 l = writer[s][b];
            if (l != kNone && (scheme.OwnBytesAtMark(l) || MarkIsImageData(b, s, l)))
                continue; // the scheme's own data at the mark
            info[b] = static_cast<u8>(info[b] | bit);
            if (l == kNone || (failed & bit) || !(active & bit))
                continue;
            host->EventLogPost(strprintf("Block %u reads bad by its mark on Skt%d, where the bad block table read back "
                                         "calls it good and the map puts image block %u\n",
                                         b, socket_number(static_cast<int>(s)), l)
                                   .c_str());
            failed = static_cast<u8>(failed | bit);
        }
    }
    m_MarkValues.clear();
    return failed == 0 || MisCompare(READ, failed, 0, 1);
}
