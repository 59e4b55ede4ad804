#include "ecc/yaffs_ecc.h"

#include <cstring>
#include <span>

#include "ecc/hamming.h"
#include "platform/endian.h"

namespace {
constexpr std::size_t kStream = 256;
constexpr std::size_t kSpare = 16;
constexpr std::size_t kFirstParityByte = 8;

// One quantity of the spare image: a bit of L' (line_clear), of L (line_set), a column
// parity CPc, or a constant 0.
enum class Src : u8 { LineClear, LineSet, Column, Zero };
struct Quantity {
    Src src;
    u8 bit;
};

// Bytes 8 .. 13, quantities q = 0 .. 3 from the left. C4 = CP5, C4' = CP4, C2 = CP3,
// C2' = CP2, C1 = CP1, C1' = CP0.
constexpr Quantity kLayout[6][4] = {
    {{Src::LineClear, 4}, {Src::LineClear, 3}, {Src::LineClear, 2}, {Src::LineClear, 1}},
    {{Src::LineClear, 0}, {Src::Column, 4}, {Src::Column, 2}, {Src::Column, 0}},
    {{Src::LineSet, 1}, {Src::LineSet, 0}, {Src::Column, 5}, {Src::Column, 3}},
    {{Src::Column, 1}, {Src::LineClear, 7}, {Src::LineClear, 6}, {Src::LineClear, 5}},
    {{Src::Zero, 0}, {Src::Zero, 0}, {Src::LineSet, 7}, {Src::LineSet, 6}},
    {{Src::LineSet, 5}, {Src::LineSet, 4}, {Src::LineSet, 3}, {Src::LineSet, 2}},
};

unsigned quantity(const ecc::LineColumnParity& p, Quantity q)
{
    switch (q.src) {
    case Src::LineClear:
        return (p.line_clear >> q.bit) & 1;
    case Src::LineSet:
        return (p.line_set >> q.bit) & 1;
    case Src::Column:
        return (ecc::column_parities(p.column) >> q.bit) & 1;
    case Src::Zero:
        break;
    }
    return 0;
}

// The bits of v selected by `from` (every other bit from bit 1 or bit 0), gathered into 8 bits.
u8 gather_bits(u16 v, unsigned from)
{
    unsigned r = 0;
    for (unsigned k = 0; k < 8; ++k)
        r |= ((v >> (from + 2 * k)) & 1u) << k;
    return static_cast<u8>(r);
}
} // namespace

void yaffs_ECCCalculate(const unsigned char* first, const unsigned char* second, unsigned char* out)
{
    const ecc::LineColumnParity a = ecc::line_column_parity(std::span<const u8>(first, kStream));
    const ecc::LineColumnParity b = ecc::line_column_parity(std::span<const u8>(second, kStream));
    std::memset(out, 0xFF, kSpare);
    for (std::size_t row = 0; row < std::size(kLayout); ++row) {
        unsigned v = 0;
        for (unsigned q = 0; q < 4; ++q) {
            v |= quantity(a, kLayout[row][q]) << (7 - 2 * q);
            v |= quantity(b, kLayout[row][q]) << (6 - 2 * q);
        }
        out[kFirstParityByte + row] = static_cast<u8>(v);
    }
}

int stream_split(const unsigned short* words, unsigned char* odd, unsigned char* even)
{
    // The words are read byte by byte: the first byte of each is its low half.
    const auto* bytes = reinterpret_cast<const unsigned char*>(words);
    for (std::size_t k = 0; k < kStream; ++k) {
        const u16 w = load_le16(bytes + 2 * k);
        odd[k] = gather_bits(w, 1);
        even[k] = gather_bits(w, 0);
    }
    return 0;
}

void EccGen_UQB6B(const unsigned short* data, unsigned char* out)
{
    unsigned char odd[kStream];
    unsigned char even[kStream];
    stream_split(data, odd, even);
    yaffs_ECCCalculate(odd, even, out);
}
