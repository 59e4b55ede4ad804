// A model of the paired maps and table pages of id 183, written from the layout: a device pair
// is bad when either of its blocks is listed; partition 0 (blocks 0 up to T), partition 1 (T up
// to the free area) and the free area each take the good pairs in ascending order; a table page
// is the image page with 16-bit little-endian entries at the layout's offsets.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <set>
#include <vector>

#include "platform/types.h"
#include "tests/ecc/bch_reference.h"

namespace pairtest {

struct ModelMap {
    std::vector<u32> map;
    u32 free_pairs = 0;
};

inline ModelMap Model(const std::vector<u32>& bad, u32 dev, u32 t, u32 len, u32 free)
{
    const std::set<u32> listed(bad.begin(), bad.end());
    const auto good = [&listed](u32 d) { return listed.count(d) == 0 && listed.count(d + 1) == 0; };
    ModelMap m{std::vector<u32>(dev, 0xFFFFFFFF), 0};
    u32 l = 0, d = 0;
    const auto lay = [&](u32 end) {
        for (; l < end; l += 2, d += 2) {
            while (!good(d))
                d += 2;
            m.map[l] = d;
            m.map[l + 1] = d + 1;
        }
    };
    lay(t);
    l = d = t;
    lay(dev - free);
    if (m.map[t + len - 1] >= dev)
        return m;
    for (; l + 1 < dev; l += 2, d += 2) {
        while (!good(d))
            d += 2;
        m.map[l] = d;
        m.map[l + 1] = d + 1;
        if (d >= dev)
            break;
        ++m.free_pairs;
    }
    return m;
}

inline u32 BadPairBlocks(const std::vector<u32>& bad, u32 t)
{
    std::set<u32> pairs;
    for (const u32 b : bad)
        if (b >= t)
            pairs.insert(b / 2);
    return 2 * static_cast<u32>(pairs.size());
}

struct TableSettings {
    u32 table_start; // T
    u32 data_start;  // D
    u32 free_blocks;
};

inline void Put(std::vector<u8>& page, u32 at, u32 value)
{
    page[at] = static_cast<u8>(value & 0xFF);
    page[at + 1] = static_cast<u8>((value >> 8) & 0xFF);
    page[at + 2] = 0;
    page[at + 3] = 0;
}

// The 13 parity bytes of sector j of a page with a main area of `main` bytes: the BCH-8 code
// over GF(2^13) (x^13 + x^4 + x^3 + x + 1) of the sector's main bytes in swapped pairs, then
// spare bytes 2, 1, 0, every byte least significant bit first; byte k holds the remainder's
// coefficients of x^(8k) .. x^(8k + 7) in bits 0 .. 7.
inline std::vector<u8> SectorParity(const std::vector<u8>& page, u32 main, u32 j)
{
    std::vector<u8> message;
    for (u32 i = 0; i < 512; i += 2) {
        message.push_back(page[512 * j + i + 1]);
        message.push_back(page[512 * j + i]);
    }
    for (u32 k = 3; k-- > 0;)
        message.push_back(page[main + 16 * j + k]);
    static const bchref::Bits g = bchref::generator(13, 0x201B, 8);
    const bchref::Bits rem = bchref::remainder(bchref::stream_of(message, true), g);
    std::vector<u8> out(13, 0);
    for (std::size_t i = 0; i < rem.size(); ++i)
        out[i / 8] = static_cast<u8>(out[i / 8] | (rem[i] << (i % 8)));
    return out;
}

// The socket's table page n of (block, page): the image page with the entries.
inline std::vector<u8> Expected(std::vector<u8> page, const ModelMap& m, const TableSettings& ts, u32 block,
                                u32 page_no, u32 n, bool last, const std::vector<u32>& bad = {})
{
    const u32 dev = static_cast<u32>(m.map.size());
    const u32 main = static_cast<u32>(page.size()) - 128;
    const auto stamp = [&page, main](std::initializer_list<u32> sectors) {
        for (const u32 j : sectors) {
            const std::vector<u8> parity = SectorParity(page, main, j);
            std::copy(parity.begin(), parity.end(), page.begin() + main + 16 * j + 3);
        }
    };
    const u32 data = ts.data_start + 16 * n;
    if (page_no % 2 == 1) {
        for (u32 k = 0; k < 8; ++k)
            Put(page, 16 + 4 * k, m.map[data + 2 * k]);
        stamp({0});
        return page;
    }
    for (u32 k = 0; k < 24; ++k)
        Put(page, 12 + 4 * k, m.map[64 + 2 * k]);
    for (u32 k = 0; k < 8; ++k)
        Put(page, 1208 + 4 * k, m.map[data + 2 * k]);
    Put(page, 1804, m.map[block - block % 2]);
    if (last) {
        Put(page, 2256, m.free_pairs);
        for (u32 j = 0; j < m.free_pairs; ++j)
            Put(page, 2260 + 4 * j, m.map[dev - ts.free_blocks + 2 * j]);
    }
    const u32 bad_blocks = BadPairBlocks(bad, ts.table_start);
    Put(page, 3284, dev - ts.table_start - bad_blocks);
    Put(page, 3288, bad_blocks);
    if (last)
        stamp({0, 1, 2, 3, 4, 5, 6, 7});
    else
        stamp({0, 2, 3, 6});
    return page;
}

} // namespace pairtest
