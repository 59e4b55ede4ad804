// The MECC row and column parity code: check values, the even and odd words against their
// definition, the single-bit property and the buffer offset.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <vector>

#include "ecc/MeccParity.h"
#include "tests/ecc/bch_reference.h"
#include "tests/ecc/hamming_reference.h"

namespace {

using Code = std::array<u8, 4>;
using Buffer = std::vector<u8>;

// The default position lies past the end of a buffer of usable size, so without `at` the buffer
// stays uniform.
Buffer buffer_of(std::size_t size, u8 fill, std::size_t at = SIZE_MAX, u8 value = 0)
{
    Buffer b(size, fill);
    if (at < size)
        b[at] = value;
    return b;
}

Code mecc(const Buffer& b, std::size_t offset = 0)
{
    Code c{};
    EXPECT_EQ(ComputeECC_V1(b, c, offset), 0);
    return c;
}

TEST(MeccParity, CheckValues)
{
    // A code is ~odd, then ~even, high byte first, each a 12-bit word in 16 bits. Uniform blocks
    // have even parity throughout and give 0xFF. A lone one at position 0 sets all 12 even
    // parities: ~0x0FFF = 0xF000, the bytes F0 00 at the end. Position 4095 does the same to the
    // odd word.
    const struct {
        const char* name;
        Buffer data;
        Code code;
    } cases[] = {
        {"all 0xFF", buffer_of(512, 0xFF), {0xFF, 0xFF, 0xFF, 0xFF}},
        {"all 0x00", buffer_of(512, 0x00), {0xFF, 0xFF, 0xFF, 0xFF}},
        {"byte 0 = 0x01", buffer_of(512, 0, 0, 0x01), {0xFF, 0xFF, 0xF0, 0x00}},
        {"byte 511 = 0x80", buffer_of(512, 0, 511, 0x80), {0xF0, 0x00, 0xFF, 0xFF}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mecc(c.data), c.code) << c.name;
}

TEST(MeccParity, OffsetSelectsTheSecondBlock)
{
    // Bytes 0 .. 511 are noise; bytes 528 .. 1039 hold only byte 0 = 0x01.
    Buffer b = bchref::pattern(1056, 3);
    std::fill(b.begin() + 528, b.begin() + 1040, u8{0});
    b[528] = 0x01;
    EXPECT_EQ(mecc(b, 528), (Code{0xFF, 0xFF, 0xF0, 0x00}));
    Code untouched = {1, 2, 3, 4};
    Code c = untouched;
    // 545 + 512 = 1057 is one byte past the 1056 of the buffer, and 1039 - 528 leaves 511 bytes.
    // Offset 5000 starts beyond the end, where an unsigned size minus offset would wrap. A refusal
    // leaves the code as it was.
    EXPECT_EQ(ComputeECC_V1(b, c, 545), -1);
    EXPECT_EQ(ComputeECC_V1(std::span<const u8>(b).first(1039), c, 528), -1);
    EXPECT_EQ(ComputeECC_V1(b, c, 5000), -1);
    EXPECT_EQ(c, untouched);
}

TEST(MeccParity, EvenAndOddWordsAreTheDefinedParities)
{
    for (u32 seed = 1; seed <= 8; ++seed) {
        const Buffer d = bchref::pattern(512, seed);
        const hamref::Parities p = hamref::of(d, 9);
        u32 even = 0, odd = 0;
        for (unsigned j = 0; j < 3; ++j) { // CP(2j): position bit j clear; CP(2j + 1): set
            even |= ((p.cp >> (2 * j)) & 1u) << j;
            odd |= ((p.cp >> (2 * j + 1)) & 1u) << j;
        }
        for (unsigned k = 0; k < 9; ++k) {
            even |= ((p.lp >> (2 * k)) & 1u) << (3 + k);
            odd |= ((p.lp >> (2 * k + 1)) & 1u) << (3 + k);
        }
        const Code expected = {static_cast<u8>(~(odd >> 8)), static_cast<u8>(~odd), static_cast<u8>(~(even >> 8)),
                               static_cast<u8>(~even)};
        EXPECT_EQ(mecc(d), expected) << seed;
    }
}

TEST(MeccParity, OneFlippedBitChangesOneBitOfEachPair)
{
    const Buffer base = bchref::pattern(512, 11);
    const Code c0 = mecc(base);
    const u32 o0 = (u32{c0[0]} << 8) | c0[1], e0 = (u32{c0[2]} << 8) | c0[3];
    for (std::size_t pos : {0u, 7u, 64u, 511u, 2222u, 4095u}) {
        Buffer b = base;
        b[pos / 8] ^= static_cast<u8>(1u << (pos % 8));
        const Code c = mecc(b);
        const u32 dodd = o0 ^ ((u32{c[0]} << 8) | c[1]);
        const u32 deven = e0 ^ ((u32{c[2]} << 8) | c[3]);
        // The inversion cancels in the XOR. Bit i of both words belongs to bit i of the flipped
        // position, whose value picks the odd or the even word: position 64 gives dodd = 0x040 and
        // deven = 0xFBF, which share no bit and together fill 0xFFF.
        EXPECT_EQ(dodd & deven, 0u) << pos;
        EXPECT_EQ(dodd | deven, 0xFFFu) << pos;
    }
}

TEST(MeccParity, Power2Table)
{
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(Power2(i), u32{1} << i);
    // Indices on either side of 0 .. 13 give 0, which is no power of two.
    EXPECT_EQ(Power2(14), 0u);
    EXPECT_EQ(Power2(-1), 0u);
}

} // namespace
