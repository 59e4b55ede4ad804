/*
 * Computes 32-bit CRCs of byte buffers, either through 256-entry tables built at compile time or
 * bit by bit for a generator given at run time. The reflected table serves the right-shifting byte
 * form. The other table serves both the direct form, which shifts left, and the word form, which
 * shifts right.
 */
#include "ecc/crc32.h"

#include <array>

#include "platform/endian.h"

namespace ecc {

namespace {
constexpr u32 kPoly = 0x04C11DB7u;

constexpr std::array<u32, 256> MakeTable()
{
    std::array<u32, 256> t{};
    for (u32 i = 0; i < 256; ++i) {
        u32 c = i << 24;
        for (int k = 0; k < 8; ++k)
            c = (c & 0x80000000u) ? (c << 1) ^ kPoly : c << 1;
        t[i] = c;
    }
    return t;
}
constexpr std::array<u32, 256> kTable = MakeTable();

constexpr std::array<u32, 256> MakeReflectedTable()
{
    std::array<u32, 256> t{};
    for (u32 i = 0; i < 256; ++i) {
        u32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr std::array<u32, 256> kReflectedTable = MakeReflectedTable();
} // namespace

u32 crc32_reflected(std::span<const u8> bytes, u32 preset, bool complement)
{
    u32 r = preset;
    for (const u8 b : bytes)
        r = kReflectedTable[(r ^ b) & 0xFFu] ^ (r >> 8);
    return complement ? ~r : r;
}

u32 crc32_lsb_first(std::span<const u8> bytes, u32 poly, u32 init)
{
    u32 r = init;
    for (const u8 b : bytes)
        for (int k = 0; k < 8; ++k) {
            const u32 bit = (b >> k) & 1u;
            r = ((r ^ bit) & 1u) ? (r >> 1) ^ poly : r >> 1;
        }
    return r;
}

u32 crc32_direct(std::span<const u8> bytes)
{
    u32 head = 0;
    for (std::size_t i = 0; i < 4; ++i)
        head = (head << 8) | (i < bytes.size() ? bytes[i] : 0u);
    // The loop form would give the same answer, since complementing head twice restores it.
    if (bytes.size() <= 4)
        return head;
    u32 r = ~head;
    // A byte enters at the bottom and becomes part of the table index four steps later, so the
    // last four bytes never reach the index.
    for (std::size_t i = 4; i < bytes.size(); ++i)
        r = ((r << 8) | bytes[i]) ^ kTable[r >> 24];
    return ~r;
}

u32 crc32word(std::span<const u8> bytes)
{
    if (bytes.empty() || bytes.size() % 4 != 0)
        return 0xFFFFFFFFu;
    u32 r = ~load_le32(bytes.data());
    for (std::size_t i = 4; i < bytes.size(); i += 4) {
        for (int k = 0; k < 4; ++k)
            r = kTable[r & 0xFFu] ^ (r >> 8);
        // The last word gets no table steps after it, so a four-byte buffer answers w0 unchanged.
        r ^= load_le32(bytes.data() + i);
    }
    return ~r;
}

} // namespace ecc
