// A model of the Jorvane block-0 pages for the tests, from the table's definition: the header
// words and entries in the chosen byte order, the parity word bit by bit over the 4096 bit
// addresses, the CRC-16/MCRF4XX bit by bit, each over the sector with its 4-byte groups reversed.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "platform/types.h"

namespace jorvanemodel {

using Page = std::vector<u8>;

inline std::array<u8, 4> Word(u32 v, u32 mode)
{
    const u8 b0 = static_cast<u8>(v), b1 = static_cast<u8>(v >> 8), b2 = static_cast<u8>(v >> 16),
             b3 = static_cast<u8>(v >> 24);
    if (mode == 2)
        return {b0, b1, b2, b3};
    if (mode == 1)
        return {b2, b3, b0, b1};
    return {b3, b2, b1, b0};
}

inline u32 Parity(std::span<const u8> input)
{
    u32 w = 0;
    for (u32 a = 0; a < 4096; ++a) {
        if (!((input[a / 8] >> (a % 8)) & 1))
            continue;
        for (unsigned k = 0; k < 12; ++k)
            w ^= ((a >> k) & 1) ? 1u << k : 1u << (16 + k);
    }
    return w;
}

inline u8 Crc(std::span<const u8> input)
{
    u16 r = 0xFFFF;
    for (u8 b : input) {
        r ^= b;
        for (int k = 0; k < 8; ++k)
            r = (r & 1) ? static_cast<u16>((r >> 1) ^ 0x8408) : static_cast<u16>(r >> 1);
    }
    return static_cast<u8>(r);
}

// The 16 code bytes of the sector at `at`.
inline std::array<u8, 16> Code(const Page& page, std::size_t at)
{
    std::vector<u8> input(512);
    for (std::size_t i = 0; i < 512; ++i)
        input[i] = page[at + (i / 4 * 4) + 3 - i % 4];
    const u32 p = Parity(input);
    const u8 c = Crc(input);
    std::array<u8, 16> code{0x00, c, c, c};
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t j = 0; j < 4; ++j)
            code[4 + 4 * k + j] = static_cast<u8>(p >> (8 * j));
    return code;
}

struct Table {
    u32 manufactory, device, block_words, device_words, max_bad, offset, main_bytes, mode;
    std::vector<std::pair<u32, u32>> entries; // {bad, replacement}
};

// Page 0 (header words) or the table page (entries, then one empty slot while fewer than 64)
// of block 0 built from an image page.
inline Page BlockZeroPage(Page page, bool table_page, const Table& t)
{
    const auto put = [&](std::size_t at, u32 v) {
        const auto w = Word(v, t.mode);
        std::copy(w.begin(), w.end(), page.begin() + static_cast<std::ptrdiff_t>(at));
    };
    std::size_t sector = 0, code_at = t.main_bytes;
    if (!table_page) {
        put(68, (t.manufactory & 0xFF) | (t.device & 0xFF) << 8);
        put(72, t.block_words);
        put(76, t.device_words);
        put(104, t.max_bad);
        put(108, t.offset);
        put(132, t.main_bytes);
    } else {
        const std::size_t first = t.main_bytes == 2048 ? 1024 : 0;
        for (std::size_t i = 0; i < t.entries.size(); ++i)
            put(first + 4 * i, (t.entries[i].first & 0xFFFF) << 16 | (t.entries[i].second & 0xFFFF));
        if (t.entries.size() < 64)
            put(first + 4 * t.entries.size(), 0xFFFFFFFF);
        sector = first;
        code_at = t.main_bytes == 2048 ? 2080 : 512;
    }
    const auto code = Code(page, sector);
    std::copy(code.begin(), code.end(), page.begin() + static_cast<std::ptrdiff_t>(code_at));
    return page;
}

} // namespace jorvanemodel
