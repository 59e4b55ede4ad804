// The GBBM 2.2 whole jobs on this build's devices: the areas, the bad blocks of each socket with
// the special and replacement blocks worked out by hand from the replacement rules, and the
// sectors and pages of the layouts, for the models the tests build.
#pragma once

#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "schemes/ftl/gbbm_job.h"
#include "schemes/ftl/gbbm_reference.h"

namespace gbbmtest::job22 {
using namespace gbbmtest::job;

// UBA from 1980, unlocked area from 1990, RBA 2016 to 2047: 36 image blocks (device blocks 1980
// to 2015), then the six special blocks as logical blocks 36 to 41.
constexpr gbbmtest::Areas kAreas{1980, 1990, 2016, 32};
constexpr u32 kLogical = 36;

// What the model expects of one socket.
struct SocketModel {
    std::set<u32> bad;
    std::map<u32, u32> replacement;  // bad block -> replacement
    std::array<u32, 6> special;      // empty, empty, UPCB, UPCB, LPCB, LPCB
    std::vector<std::pair<u32, u32>> ubmp, lbmp; // {bad block, replacement - RBA start}

    u32 place(u32 logical) const
    {
        if (logical >= kLogical)
            return special[logical - kLogical];
        const u32 b = logical + kAreas.uba_start;
        return replacement.count(b) ? replacement.at(b) : b;
    }
};

// Worked out by hand from the replacement rules for each socket's bad blocks.
inline const std::array<SocketModel, 4> kSockets{{
    {{1500, 1985, 2000, 2020}, {{1500, 2045}, {1985, 2044}, {2000, 2021}, {2020, 2020}},
     {2016, 2017, 2018, 2019, 2047, 2046}, {{2000, 5}}, {{1500, 29}, {1985, 28}}},
    {{2016, 2047}, {{2016, 2016}, {2047, 2047}}, {2017, 2018, 2019, 2020, 2046, 2045}, {}, {}},
    {{}, {}, {2016, 2017, 2018, 2019, 2047, 2046}, {}, {}},
    {{1982, 1995, 2030}, {{1982, 2045}, {1995, 2020}, {2030, 2030}}, {2016, 2017, 2018, 2019, 2047, 2046},
     {{1995, 4}}, {{1982, 29}}},
}};

inline void le32(Bytes& b, std::size_t at, u32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<u8>(v >> (8 * i));
}

inline Bytes control_sector(const std::string& signature, u32 number)
{
    Bytes s(512, 0xFF);
    std::copy(signature.begin(), signature.end(), s.begin());
    s[8] = 1;
    s[9] = 0;
    s[10] = static_cast<u8>(number);
    s[11] = static_cast<u8>(number >> 8);
    std::fill(s.begin() + 12, s.begin() + 20, u8{0});
    return s;
}

inline Bytes map_sector(const std::vector<std::pair<u32, u32>>& entries)
{
    Bytes s(512, 0xFF);
    const u8 header[] = {0xFE, 0xFC, 0x01, 0x00};
    std::copy(std::begin(header), std::end(header), s.begin());
    for (std::size_t e = 0; e < entries.size(); ++e) {
        s[4 + 4 * e] = static_cast<u8>(entries[e].first);
        s[5 + 4 * e] = static_cast<u8>(entries[e].first >> 8);
        s[6 + 4 * e] = static_cast<u8>(entries[e].second);
        s[7 + 4 * e] = static_cast<u8>(entries[e].second >> 8);
    }
    return s;
}

// A page of four sectors and four spare groups (null: blank), 0xFF after them.
inline Bytes large_page(const std::array<const Bytes*, 4>& sectors, const std::array<const Bytes*, 4>& groups)
{
    Bytes page(kPageBytes, 0xFF);
    for (u32 i = 0; i < 4; ++i) {
        if (sectors[i])
            std::copy(sectors[i]->begin(), sectors[i]->begin() + 512, page.begin() + 512 * i);
        if (groups[i])
            std::copy(groups[i]->begin(), groups[i]->end(), page.begin() + kMain + 16 * i);
    }
    return page;
}

} // namespace gbbmtest::job22
