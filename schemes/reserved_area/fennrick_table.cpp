#include "schemes/reserved_area/fennrick_table.h"

#include <algorithm>

#include "ecc/hamming.h"

namespace fennrick {

namespace {
constexpr u32 kPart = 512, kParityFrom = 40, kMarkerBytes = 4;
} // namespace

u32 BbtPages(u32 d, u32 main) { return static_cast<u32>((u64{d} + 4u * main - 1) / (4u * u64{main})); }

u32 BbmPages(u32 d, u32 main, u32 page_words)
{
    const u32 q = static_cast<u32>(2 * u64{d} / main);
    return q < 1024 && page_words > 512 ? q + 1 : q;
}

bool UpdateBbt(std::span<u8> bbt, u32 pages, const PageShape& shape, u32 b)
{
    const u32 p = static_cast<u16>(b / (4 * shape.main));
    if (p >= pages)
        return false;
    u8* page = &bbt[std::size_t{p} * shape.page];
    if (shape.width == 1) {
        u8& byte = page[(b / 4) % shape.main];
        byte = static_cast<u8>(byte & ~(3u << (2 * (b % 4))));
    } else if (shape.width == 2) {
        // Word w is bytes 2w (high) and 2w + 1 (low).
        const u32 w = (b / 8) % (shape.main / 2), bit = 2 * (b % 8);
        u8& byte = page[2 * w + (bit < 8 ? 1 : 0)];
        byte = static_cast<u8>(byte & ~(3u << (bit % 8)));
    }
    return true;
}

u32 UpdateBbm(std::span<u8> bbm, const PageShape& shape, u32 b, u32 replacement, u32 area_start)
{
    const u32 value = (replacement - area_start) & 0xFFFF;
    const u32 p = static_cast<u16>(b / (shape.main / 2));
    const std::size_t at = std::size_t{p} * shape.page + (2 * u64{b}) % shape.main;
    if (at + 1 >= bbm.size())
        return value;
    if (shape.width == 1) {
        bbm[at] = static_cast<u8>(value);
        bbm[at + 1] = static_cast<u8>(value >> 8);
    } else if (shape.width == 2) {
        bbm[at] = static_cast<u8>(value >> 8);
        bbm[at + 1] = static_cast<u8>(value);
    }
    return value;
}

std::array<u8, 3> Hamming3Byte(std::span<const u8, 512> part, u32 width)
{
    // Bit j of byte i has address 8 * i' + j, i' = i on an 8-bit bus and i ^ 1 on a 16-bit bus:
    // X, the XOR of the addresses of the 1 bits, is the "set" parities of the address bits.
    const ecc::LineColumnParity p = ecc::line_column_parity(part, width == 2 ? 1 : 0);
    constexpr u8 kSet[3] = {0xAA, 0xCC, 0xF0};
    u32 x = 0;
    for (unsigned k = 0; k < 3; ++k)
        x |= u32{ecc::parity8(p.column & kSet[k])} << k;
    x |= (p.line_set & 0x1FF) << 3;
    const u32 xc = ecc::parity8(p.column) ? x ^ 0xFFF : x;
    return {static_cast<u8>(xc), static_cast<u8>(x), static_cast<u8>(((x >> 8) << 4) | ((xc >> 8) & 0x0F))};
}

void PlaceParity(std::span<u8> page, const PageShape& shape)
{
    u8* spare = &page[shape.main + kParityFrom];
    const auto part = [&](u32 k) {
        return Hamming3Byte(std::span<const u8, kPart>(&page[std::size_t{k} * kPart], kPart), shape.width);
    };
    if (shape.width == 1) {
        for (u32 k = 0; k < shape.main / kPart; ++k) {
            const auto e = part(k);
            std::copy(e.begin(), e.end(), spare + 3 * k);
        }
        return;
    }
    // 16-bit bus: parts in pairs, A0 A1 A2 B0 B1 B2 with each byte pair exchanged.
    for (u32 q = 0; q < shape.main / (2 * kPart); ++q) {
        const auto a = part(2 * q), b = part(2 * q + 1);
        const u8 pair[6] = {a[1], a[0], b[0], a[2], b[2], b[1]};
        std::copy(pair, pair + 6, spare + 6 * q);
    }
}

void InsertMarker(std::span<u8> page, const PageShape& shape, const char (&marker)[5])
{
    page[shape.main + 1] = 0x00;
    std::copy(marker, marker + kMarkerBytes, page.begin() + (shape.page - kMarkerBytes));
}

} // namespace fennrick
