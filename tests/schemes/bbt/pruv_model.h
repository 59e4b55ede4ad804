// The PRUV scheme's own pages worked out by the test from their definition, bit by bit: the
// sector parity groups, the table page and the block heads with their CRC.
#pragma once

#include <array>
#include <set>
#include <vector>

#include "platform/types.h"

namespace pruvmodel {

using Page = std::vector<u8>;
constexpr u32 kMain = 2048, kSpare = 128, kPage = kMain + kSpare, kHeadBytes = 131072;

inline u8 parity_of_bits(u32 v)
{
    u8 p = 0;
    for (; v; v >>= 1)
        p ^= v & 1;
    return p;
}

// LP0 .. LP17 and CP0 .. CP5 of a 512-byte sector whose byte i counts as address i ^ x.
inline std::array<u8, 7> sector_group(const u8* d, u32 x)
{
    std::array<u8, 18> lp{};
    u8 all = 0;
    for (u32 i = 0; i < 512; ++i) {
        const u32 a = i ^ x;
        const u8 bits = parity_of_bits(d[i]);
        for (u32 k = 0; k < 9; ++k)
            lp[2 * k + ((a >> k) & 1)] ^= bits;
        all ^= d[i];
    }
    const u32 cp_masks[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    std::array<u8, 7> g{};
    for (u32 j = 0; j < 8; ++j) {
        g[0] |= static_cast<u8>(lp[j] << j);
        g[1] |= static_cast<u8>(lp[8 + j] << j);
    }
    for (u32 c = 0; c < 6; ++c)
        g[2] |= static_cast<u8>(parity_of_bits(all & cp_masks[c]) << (c + 2));
    g[2] |= static_cast<u8>(lp[17] << 1 | lp[16]);
    g[3] = 'A';
    g[4] = 'F';
    g[5] = 'M';
    g[6] = static_cast<u8>(lp[16] + 2 * lp[17]);
    return g;
}

inline void put_groups(Page& p, u32 x)
{
    for (u32 c = 0; c < 4; ++c) {
        const auto g = sector_group(p.data() + 512 * c, x);
        std::copy(g.begin(), g.end(), p.begin() + kMain + 32 * c);
    }
}

// The table page of a socket with these bad blocks: main table or mirror.
inline Page table_page(const std::set<u32>& bad, bool main)
{
    Page p(kPage, 0xFF);
    for (u32 b : bad)
        p[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    put_groups(p, 3);
    const char* sig = main ? "Bbt0" : "1tbB";
    std::copy(sig, sig + 4, p.begin() + kMain + 8);
    p[kMain + 12] = 0x01;
    return p;
}

// CRC-32 table entry n: n x^24 reduced by 0x04C11DB7, bit by bit.
inline u32 crc_entry(u32 n)
{
    u32 c = n << 24;
    for (int k = 0; k < 8; ++k)
        c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
    return c;
}

// A head: word 0 the version, then the entries, the CRC in the last word; little-endian.
inline std::vector<u8> head(u32 version, const std::vector<u32>& entries)
{
    std::vector<u32> w(kHeadBytes / 4, 0);
    w[0] = version;
    for (std::size_t j = 0; j < entries.size(); ++j)
        w[1 + j] = entries[j];
    u32 crc = ~w[0];
    for (std::size_t i = 1; i + 1 < w.size(); ++i) {
        for (int k = 0; k < 4; ++k)
            crc = crc_entry(crc & 0xFF) ^ (crc >> 8);
        crc ^= w[i];
    }
    w.back() = ~crc;
    std::vector<u8> bytes(kHeadBytes);
    for (std::size_t i = 0; i < w.size(); ++i)
        for (u32 b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<u8>(w[i] >> (8 * b));
    return bytes;
}

// Page `page` of a head block.
inline Page head_page(const std::vector<u8>& h, u32 page)
{
    Page p(kPage, 0xFF);
    std::copy_n(h.begin() + page * kMain, kMain, p.begin());
    put_groups(p, 0);
    return p;
}

} // namespace pruvmodel
