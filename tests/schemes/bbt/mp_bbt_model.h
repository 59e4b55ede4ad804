// "MP BBT with 12BitECC" worked out for tests: the job's partition settings (partition 2 blocks
// [3, 100) with 50 of data, partition 3 [100, 300) with 150, partition 4 [300, 1900) with 1500),
// where each logical block lies in a socket with given bad blocks, and the socket's replacement
// table page from its layout; the parity comes from the codec, whose bytes are pinned apart.
#pragma once

#include <array>
#include <set>
#include <string>
#include <vector>

#include "schemes/bbt/mp_bbt_table.h"
#include "sim/Settings.h"

namespace mpbbttest {

inline constexpr u32 kBlocks = 2048, kPool = 102, kStart4 = 300, kEnd4 = 1900, kEnd3 = 300;

// `count` partitions; partitions 2, 3 and 4 (attribute 0) from these rows of Start, End, Length.
inline void SetRows(sim::Settings& settings, const std::array<std::array<u32, 3>, 3>& rows, u32 count = 5)
{
    settings.set_number("MP BBT Totoal Partition:", count);
    for (u32 k = 2; k <= 4; ++k) {
        const std::string n = "MP BBT Partition " + std::to_string(k) + " ";
        settings.set_number(n + "Attribute", 0);
        settings.set_number(n + "Start", rows[k - 2][0]);
        settings.set_number(n + "End", rows[k - 2][1]);
        settings.set_number(n + "Length", rows[k - 2][2]);
    }
}

inline void SetPartitions(sim::Settings& settings, u32 count = 5)
{
    SetRows(settings, {{{3, 100, 50}, {100, 300, 150}, {300, 1900, 1500}}}, count);
}

inline std::vector<u32> Pool(const std::set<u32>& bad)
{
    std::vector<u32> pool;
    for (u32 b = kBlocks; b-- > 0 && pool.size() < kPool;)
        if (!bad.count(b))
            pool.push_back(b);
    return pool;
}

// Device block of logical block l (below kEnd3 or in partition 4).
inline u32 Place(u32 l, const std::set<u32>& bad)
{
    if (l >= kStart4) {
        if (!bad.count(l))
            return l;
        u32 i = 0;
        for (u32 b : bad)
            if (b >= kStart4 && b < l)
                ++i;
        return Pool(bad)[i];
    }
    u32 p = 0;
    for (u32 k = 0;; ++k, ++p) {
        while (bad.count(p))
            ++p;
        if ((k == 7 || k == 9 || k == 11 || k == 13) && bad.count(p + 1)) {
            u32 q = p + 2;
            while (bad.count(q) || bad.count(q + 1))
                ++q;
            p = q;
        }
        if (k == l)
            return p;
    }
}

inline std::vector<u8> TablePage(const std::set<u32>& bad)
{
    const std::vector<u32> pool = Pool(bad);
    std::vector<u8> table(2048, 0xFF);
    std::size_t i = 0;
    const auto put = [&](u32 a, u32 b, u32 c, u32 d) {
        const u32 f[4] = {a, b, c, d};
        for (int j = 0; j < 4; ++j) {
            table[8 * i + 2 * j] = static_cast<u8>(f[j]);
            table[8 * i + 2 * j + 1] = static_cast<u8>(f[j] >> 8);
        }
        ++i;
    };
    for (u32 b : bad)
        if (b >= kStart4 && b < kEnd4)
            put(0x0000, b, 0x0000, pool[i]);
    while (i < pool.size())
        put(0xEEEE, 0xFFFE, 0x0000, pool[i]);
    std::vector<u8> page(2176, 0xFF);
    for (std::size_t k = 0; k < 4; ++k)
        std::copy_n(table.begin() + 512 * k, 512, page.begin() + 538 * k);
    page[512] = page[513] = 0xBB;
    for (std::size_t k = 0; k < 4; ++k)
        bbt::mpbbt::Bch12Parity(&page[538 * k], &page[538 * k + 518]);
    return page;
}

} // namespace mpbbttest
