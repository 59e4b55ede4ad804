// The models of the relocation-table schemes' whole jobs: where each listed bad block of a
// socket is replaced, and the table page the scheme writes into the last page of block 0.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "platform/types.h"

namespace jobtest {

// Where each listed block of a socket goes: the r-th good block counted down from the top, or
// up from the reserve's start.
inline std::map<u32, u32> Replacements(const std::set<u32>& bad, bool top_down, u32 blocks, u32 reserve)
{
    std::map<u32, u32> out;
    u32 r = 0;
    for (u32 b : bad) {
        ++r;
        u32 found = 0;
        for (u32 i = 0; i < blocks; ++i) {
            const u32 c = top_down ? blocks - 1 - i : blocks - reserve + i;
            if (c >= blocks || bad.count(c))
                continue;
            if (++found == r) {
                out[b] = c;
                break;
            }
        }
    }
    return out;
}

// The table page: "NR", count and entries low byte first, 0xFF to the reserve's end, the image.
inline std::vector<u8> TablePageModel(const std::map<u32, u32>& repl, const std::vector<u8>& image_page, u32 reserve,
                                      u32 reserve_start)
{
    std::vector<u8> p = image_page;
    std::fill(p.begin(), p.begin() + 4 + 4 * reserve, u8{0xFF});
    p[0] = 'N';
    p[1] = 'R';
    p[2] = static_cast<u8>(repl.size());
    p[3] = 0;
    std::size_t at = 4;
    for (const auto& [bad, to] : repl) {
        const u32 shown = bad >= reserve_start ? 0xFFFF : to;
        p[at] = static_cast<u8>(bad);
        p[at + 1] = static_cast<u8>(bad >> 8);
        p[at + 2] = static_cast<u8>(shown);
        p[at + 3] = static_cast<u8>(shown >> 8);
        at += 4;
    }
    return p;
}

} // namespace jobtest
