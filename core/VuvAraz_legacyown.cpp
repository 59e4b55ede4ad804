// The own-page answers of the schemes not yet laying their pages whole (LayOwnPages).
#include <algorithm>
#include <vector>

#include "core/LaidPageCompare.h"
#include "core/VuvAraz_ScanState.h"

using namespace vuvaraz;

// At most one of r.own and r.ownMarked gets set here, and an answer already in r stands.
void VuvAraz::LegacyOwnPage(u32 block, u32 page, u32 s, std::span<const u8> bytes, PageAgainstLaid& r)
{
    BadBlockMgr& scheme = *m_bb_mgr_p;
    if (r.own || r.ownMarked)
        return;
    if ((!MadeAsMark(bytes) || scheme.OwnPageReadsAsMark(block, page)) && scheme.OwnPageOnDevice(block, page, s, bytes)) {
        r.own = true;
        return;
    }
    const std::vector<bool> mark = JudgedMarkBytes(true);
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < bytes.size() && i < mark.size(); ++i)
        if (mark[i] && bytes[i] == 0x00)
            at.push_back(i);
    // A 0x00 at a judged mark byte may cover the scheme's own value, so other values are tried
    // there until the scheme accepts the page: up to 255 tries for one byte, 65535 for two.
    if (!at.empty() && at.size() <= 2) {
        std::vector<u8> tried(bytes.begin(), bytes.end());
        const u32 combos = 1u << (8 * at.size());
        // Starts at 1, as 0 would rebuild the page as read.
        for (u32 c = 1; c < combos && !r.ownMarked; ++c) {
            // With c = 0x0102, at[0] gets 0x02 and at[1] gets 0x01.
            for (std::size_t k = 0; k < at.size(); ++k)
                tried[at[k]] = static_cast<u8>(c >> (8 * k));
            r.ownMarked = scheme.OwnPageOnDevice(block, page, s, tried);
        }
    }
    std::vector<u8> own;
    const std::size_t main = std::size_t{m_MainSize} * (m_DataWidth / 8u);
    // Equal sizes are checked first, so std::equal cannot run past own.
    if (!r.ownMarked && scheme.OwnPageFromMainArea(block, page, s, bytes, own) && own.size() == bytes.size() &&
        std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(main, bytes.size())), own.begin()))
        r.ownMarked = CompareLaid(bytes, own, mark) == LaidPage::MarkedOver;
}
