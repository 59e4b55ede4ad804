/*
 * Keeps one bit per device page for each of four sockets, set on program and cleared block by
 * block on erase, and tests page data for content. Reset sizes the bit lists and has to come
 * first: before it, marks are dropped and queries answer false.
 */
#include "core/ProgrammedPages.h"

#include <algorithm>
#include <cstring>

void ProgrammedPages::Reset(u32 blocks, u32 pages)
{
    m_blocks = blocks;
    m_pages = pages;
    // Rounded up to whole 64-bit words: 2048 blocks of 64 pages make 131072 bits, or 2048 words.
    const u64 words = (u64{blocks} * pages + 63) / 64;
    for (auto& bits : m_bits)
        bits.assign(static_cast<std::size_t>(words), 0);
}

void ProgrammedPages::Erased(int s, u32 block)
{
    if (s < 0 || s >= 4 || block >= m_blocks)
        return;
    std::vector<u64>& bits = m_bits[static_cast<std::size_t>(s)];
    for (u64 i = Bit(block, 0); i < Bit(block, 0) + m_pages; ++i)
        bits[static_cast<std::size_t>(i / 64)] &= ~(u64{1} << (i % 64));
}

void ProgrammedPages::Set(int s, u32 block, u32 page)
{
    if (s < 0 || s >= 4 || !Holds(block, page))
        return;
    const u64 i = Bit(block, page);
    m_bits[static_cast<std::size_t>(s)][static_cast<std::size_t>(i / 64)] |= u64{1} << (i % 64);
}

bool ProgrammedPages::Programmed(int s, u32 block, u32 page) const
{
    if (s < 0 || s >= 4 || !Holds(block, page))
        return false;
    const u64 i = Bit(block, page);
    return (m_bits[static_cast<std::size_t>(s)][static_cast<std::size_t>(i / 64)] >> (i % 64)) & 1;
}

bool HoldsData(const u8* data, u64 bytes)
{
    if (!data || bytes == 0)
        return false;
    // Compared in words where the data allows, the rest byte by byte.
    u64 i = 0;
    // Copying with memcpy lets `data` start at an unaligned address.
    for (; i + 8 <= bytes; i += 8) {
        u64 w;
        std::memcpy(&w, data + i, 8);
        if (w != ~u64{0})
            return true;
    }
    return std::any_of(data + i, data + bytes, [](u8 b) { return b != 0xFF; });
}
