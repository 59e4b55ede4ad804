// The YAFFS two-stream spare image and the split of 16-bit words into bit streams.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "ecc/hamming.h"
#include "ecc/yaffs_ecc.h"
#include "tests/ecc/bch_reference.h"

namespace {

using Spare = std::array<u8, 16>;
using Six = std::array<u8, 6>;
// This is the length of one stream in bytes and also the number of 16-bit words in a sector, since
// a word gives eight bits to each of the two streams.
constexpr std::size_t kStream = 256;

std::vector<u8> stream_with(std::size_t index, u8 value, u8 fill = 0)
{
    std::vector<u8> s(kStream, fill);
    // An index of kStream leaves the fill alone, which is how the uniform streams are made.
    if (index < kStream)
        s[index] = value;
    return s;
}

Spare calculate(const std::vector<u8>& a, const std::vector<u8>& b)
{
    Spare out;
    // The fill is neither 0x00 nor 0xFF, so spare bytes that the call must set to 0xFF cannot pass
    // by being left alone.
    out.fill(0x5A);
    yaffs_ECCCalculate(a.data(), b.data(), out.data());
    return out;
}

Six parity_bytes(const Spare& s) { return {s[8], s[9], s[10], s[11], s[12], s[13]}; }

// 256 words as bytes in memory, word k's first byte the low half.
Spare uqb6b(const std::vector<u8>& bytes)
{
    // Copying the bytes keeps their order in memory on a machine of either byte order and needs no
    // alignment of the source. The input must hold 512 bytes.
    std::array<unsigned short, kStream> words{};
    std::memcpy(words.data(), bytes.data(), 2 * kStream);
    Spare out{};
    EccGen_UQB6B(words.data(), out.data());
    return out;
}

TEST(YaffsEcc, CheckValues)
{
    // The streams share the six bytes: the first stream's parities take the odd bits and the
    // second's the even ones, hence AA against 55 for the same data bit. One data bit sets eleven
    // parities, so 2A or 15 in the fourth byte holds the last three.
    const auto zero = stream_with(kStream, 0);
    struct Case {
        const char* name;
        std::vector<u8> first, second;
        Six expected;
    } cases[] = {
        {"zero", zero, zero, {0, 0, 0, 0, 0, 0}},
        {"all 0xFF", stream_with(kStream, 0, 0xFF), stream_with(kStream, 0, 0xFF), {0, 0, 0, 0, 0, 0}},
        {"first stream byte 0 = 0x01", stream_with(0, 0x01), zero, {0xAA, 0xAA, 0x00, 0x2A, 0x00, 0x00}},
        {"second stream byte 0 = 0x01", zero, stream_with(0, 0x01), {0x55, 0x55, 0x00, 0x15, 0x00, 0x00}},
        {"first stream byte 255 = 0x80", stream_with(255, 0x80), zero, {0x00, 0x00, 0xAA, 0x80, 0x0A, 0xAA}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Spare s = calculate(c.first, c.second);
        EXPECT_EQ(parity_bytes(s), c.expected);
        // The spare bytes outside the parity field must come out as 0xFF.
        for (std::size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 14, 15})
            EXPECT_EQ(s[i], 0xFF) << i;
    }
}

TEST(YaffsEcc, ColumnParitiesAreThoseOfThePublishedTable)
{
    // Entry of byte v: its six column parities in bits 7 .. 2, its parity in bit 0.
    const u8 head[] = {0x00, 0x55, 0x59, 0x0C, 0x65, 0x30, 0x3C, 0x69, 0x69, 0x3C};
    for (unsigned v = 0; v < std::size(head); ++v) {
        // Bit 1 stays clear. The entries combine by XOR: those of 1 and 2, 0x55 and 0x59, give
        // 0x0C, the entry of 3.
        const u8 entry = static_cast<u8>((ecc::column_parities(static_cast<u8>(v)) << 2) | ecc::parity8(static_cast<u8>(v)));
        EXPECT_EQ(entry, head[v]) << v;
    }
}

TEST(YaffsEcc, SectorOfWordsSplitsIntoOddAndEvenBits)
{
    std::vector<u8> bytes(2 * kStream, 0);
    bytes[0] = 0x01; // word 0 bit 0: even stream
    // Bit 0 of word 0 becomes bit 0 of the even stream's byte 0, so the result equals the
    // second-stream case in CheckValues. The even stream is thus the second one.
    EXPECT_EQ(parity_bytes(uqb6b(bytes)), (Six{0x55, 0x55, 0x00, 0x15, 0x00, 0x00}));
    bytes[0] = 0x00;
    bytes[1] = 0x80; // word 0 bit 15: odd stream
    // Bit 15 becomes bit 7 of the odd stream's byte 0, and the parities appear in the odd bits
    // used by the first stream.
    EXPECT_EQ(parity_bytes(uqb6b(bytes)), (Six{0xAA, 0x80, 0x0A, 0xAA, 0x00, 0x00}));

    // Word k = first byte + 256 * second byte, whatever this machine's byte order.
    std::array<unsigned short, kStream> words{};
    const u8 first_bytes[4] = {0xA5, 0x3C, 0x00, 0xFF};
    std::memcpy(words.data(), first_bytes, 4); // word 0 = 0x3CA5, word 1 = 0xFF00
    std::array<u8, kStream> odd{}, even{};
    EXPECT_EQ(stream_split(words.data(), odd.data(), even.data()), 0);
    EXPECT_EQ(odd[0], 0x6C);  // bits 15, 13, .., 1 of 0011 1100 1010 0101
    EXPECT_EQ(even[0], 0x63); // bits 14, 12, .., 0
    EXPECT_EQ(odd[1], 0xF0);
    EXPECT_EQ(even[1], 0xF0);
}

TEST(YaffsEcc, IsLinearInTheData)
{
    for (u32 seed = 1; seed <= 4; ++seed) {
        // The seed offsets of 10, 20 and 30 keep the four streams of a round on different seeds.
        const auto a1 = bchref::pattern(kStream, seed), a2 = bchref::pattern(kStream, seed + 10);
        const auto b1 = bchref::pattern(kStream, seed + 20), b2 = bchref::pattern(kStream, seed + 30);
        std::vector<u8> x1(kStream), x2(kStream);
        for (std::size_t i = 0; i < kStream; ++i) {
            x1[i] = a1[i] ^ b1[i];
            x2[i] = a2[i] ^ b2[i];
        }
        const Six pa = parity_bytes(calculate(a1, a2)), pb = parity_bytes(calculate(b1, b2));
        const Spare px = calculate(x1, x2);
        // The parity bytes are stored without inversion, so the code of an XOR is the XOR of the
        // codes. Complemented bytes would fail here, because the two inversions cancel on the
        // right-hand side.
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(px[8 + i], pa[i] ^ pb[i]);
        // The fixed bytes do not follow the XOR rule: they stay 0xFF, where 0xFF ^ 0xFF would give
        // 0.
        EXPECT_EQ(px[0], 0xFF);
        EXPECT_EQ(px[15], 0xFF);
    }
}

} // namespace
