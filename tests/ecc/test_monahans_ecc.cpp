// The Monahans spare-area codes: the check values of their definitions, and the codes of
// random sectors against references written straight from those definitions (words, bit
// addresses and parities), without the parity engine.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "ecc/monahans_ecc.h"
#include "platform/types.h"

namespace {

using Code6 = std::array<u8, 6>;
using Code3 = std::array<u8, 3>;

std::vector<u8> sector(std::initializer_list<std::pair<std::size_t, u8>> bytes, u8 fill = 0, std::size_t n = 512)
{
    // Positions must lie below n, as they are not checked. The pairs are applied in order after
    // the fill, so a later pair for the same position wins.
    std::vector<u8> s(n, fill);
    for (const auto& [at, v] : bytes)
        s[at] = v;
    return s;
}
std::vector<u8> abc() { return sector({{0, 'a'}, {1, 'b'}, {2, 'c'}}); }

// Word size 1 takes the first byte of a pair as the low half of the word, and 2 takes it as the
// high half.
Code6 six(const std::vector<u8>& s, u8 word_size)
{
    Code6 out{};
    ECC_Monahans_6BYTE(s.data(), out.data(), word_size);
    return out;
}
Code6 two_three(const std::vector<u8>& s)
{
    Code6 out{};
    ECC_Monahans_2_3BByte(s.data(), out.data());
    return out;
}
Code3 c256(const std::vector<u8>& s)
{
    // Only the first 256 bytes enter the code, so a 512-byte sector may be passed as well.
    Code3 out{};
    Compute256(s.data(), out.data());
    return out;
}

// The 6-byte code from its definition: 256 words, bit address 16i + p, parity P(k, s, q) at
// bit 22s + 2(k - 1) + q.
Code6 six_reference(const std::vector<u8>& d, u8 word_size)
{
    // The code takes 44 bits of v: bits 0 to 21 hold the parities for address bits that are 0, and
    // bits 22 to 43 those for address bits that are 1.
    u64 v = 0;
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned w = word_size == 1 ? d[2 * i] + 256u * d[2 * i + 1] : 256u * d[2 * i] + d[2 * i + 1];
        for (unsigned p = 0; p < 16; ++p) {
            if (!((w >> p) & 1))
                continue;
            // The address runs from 0 to 4095. Its bit 0 selects q, and bits 1 to 11 are the
            // eleven values of k.
            const unsigned a = 16 * i + p;
            // Each set data bit flips eleven code bits. For address 0 these are bits 0, 2, .. 20,
            // giving 55 55 15. For address 8, k = 3 moves from bit 4 to bit 26, giving 45 55 15
            // 04.
            for (unsigned k = 1; k <= 11; ++k)
                v ^= u64{1} << (22 * ((a >> k) & 1) + 2 * (k - 1) + (a & 1));
        }
    }
    Code6 out{};
    for (unsigned j = 0; j < 6; ++j)
        out[j] = static_cast<u8>(v >> (8 * j));
    return out;
}

// Compute256 from its steps: line parities over the byte positions, column parities over the
// bit positions, packed and complemented.
Code3 c256_reference(const u8* d)
{
    unsigned lpo = 0, lpe = 0, cpo = 0, cpe = 0;
    u8 x = 0;
    for (unsigned i = 0; i < 256; ++i) {
        x ^= d[i];
        // A byte with an even number of set bits would flip each of its line parities an even
        // number of times, so it can be skipped. An odd one at position i in effect XORs i into
        // lpo and 255 - i into lpe.
        if (__builtin_popcount(d[i]) & 1)
            for (unsigned k = 0; k < 8; ++k)
                ((i >> k) & 1 ? lpo : lpe) ^= 1u << k;
    }
    // x is the XOR of the 256 bytes, so its bit c is already the parity of column c, and one pass
    // over eight columns is enough.
    for (unsigned c = 0; c < 8; ++c)
        if ((x >> c) & 1)
            for (unsigned j = 0; j < 3; ++j)
                ((c >> j) & 1 ? cpo : cpe) ^= 1u << j;
    // Packs four line parity pairs from index hi downwards, odd before even. With only byte 1 =
    // 0x01, lpo is 0x01 and lpe is 0xFE, so pairs(3) builds 0x56 and returns 0xA9.
    auto pairs = [&](unsigned hi) {
        unsigned b = 0;
        // The counter has to be signed: for hi = 3 the limit is -1, which would wrap to a huge
        // value in unsigned arithmetic and the loop would not run.
        for (int k = static_cast<int>(hi); k > static_cast<int>(hi) - 4; --k)
            b = (b << 2) | (((lpo >> k) & 1) << 1) | ((lpe >> k) & 1);
        return static_cast<u8>(~b);
    };
    unsigned cols = 0;
    for (int j = 2; j >= 0; --j)
        cols = (cols << 2) | (((cpo >> j) & 1) << 1) | ((cpe >> j) & 1);
    // The shift leaves bits 1 and 0 clear, so the complement sets them. For bit 0 of a byte cols
    // is 0x15, then 0x54 after the shift, and the result is 0xAB.
    return {pairs(7), pairs(3), static_cast<u8>(~(cols << 2))};
}

} // namespace

TEST(MonahansSixByteCode, CheckValues)
{
    struct Case {
        const char* name;
        std::vector<u8> data;
        u8 word_size;
        Code6 code;
    };
    // Uniform sectors give zero because each parity covers an even number of bits. Byte 0 at word
    // size 1 and byte 1 at word size 2 are both the low half of word 0, so they share a code, and
    // the other two single-bit cases share one likewise.
    const Case cases[] = {
        {"zeros 8-bit", sector({}), 1, {0, 0, 0, 0, 0, 0}},
        {"0xFF 8-bit", sector({}, 0xFF), 1, {0, 0, 0, 0, 0, 0}},
        {"zeros 16-bit", sector({}), 2, {0, 0, 0, 0, 0, 0}},
        {"0xFF 16-bit", sector({}, 0xFF), 2, {0, 0, 0, 0, 0, 0}},
        {"byte 0 bit 0, 8-bit", sector({{0, 0x01}}), 1, {0x55, 0x55, 0x15, 0x00, 0x00, 0x00}},
        {"byte 1 bit 0, 8-bit", sector({{1, 0x01}}), 1, {0x45, 0x55, 0x15, 0x04, 0x00, 0x00}},
        {"byte 0 bit 0, 16-bit", sector({{0, 0x01}}), 2, {0x45, 0x55, 0x15, 0x04, 0x00, 0x00}},
        {"byte 1 bit 0, 16-bit", sector({{1, 0x01}}), 2, {0x55, 0x55, 0x15, 0x00, 0x00, 0x00}},
        {"abc 8-bit", abc(), 1, {0xE2, 0xFF, 0x7F, 0x07, 0x00, 0x00}},
        {"abc 16-bit", abc(), 2, {0xD2, 0xFF, 0x7F, 0x0B, 0x00, 0x00}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(six(c.data, c.word_size), c.code) << c.name;
}

TEST(MonahansSixByteCode, RandomSectorsMatchTheDefinitionAndLeaveTheTopBitsClear)
{
    std::mt19937 rng(108);
    for (int n = 0; n < 20; ++n) {
        std::vector<u8> s(512);
        for (u8& b : s)
            b = static_cast<u8>(rng());
        // This copy shows that computing the code at both word sizes leaves the sector unchanged.
        const std::vector<u8> before = s;
        for (u8 ws : {u8{1}, u8{2}}) {
            const Code6 code = six(s, ws);
            EXPECT_EQ(code, six_reference(s, ws)) << n << " word size " << int{ws};
            EXPECT_EQ(code[5] & 0xF0, 0);
        }
        EXPECT_EQ(s, before);
    }
}

TEST(MonahansThreeByteCodes, CheckValues)
{
    EXPECT_EQ(c256(sector({}, 0, 256)), (Code3{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(c256(sector({}, 0xFF, 256)), (Code3{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(c256(sector({{0, 0x01}}, 0, 256)), (Code3{0xAA, 0xAA, 0xAB}));
    EXPECT_EQ(c256(sector({{1, 0x01}}, 0, 256)), (Code3{0xAA, 0xA9, 0xAB}));

    // The pair exchange moves byte 0 to position 1, so the first half gives the code that
    // Compute256 gives for byte 1 above. The second half is all zero and gives FF FF FF.
    EXPECT_EQ(two_three(sector({{0, 0x01}})), (Code6{0xAA, 0xA9, 0xAB, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(two_three(sector({})), (Code6{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(two_three(sector({}, 0xFF)), (Code6{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // After the exchange 'b' is at 0 and 'a' at 1, both with odd parity, while 'c' has four set
    // bits and adds only to the columns. lpo and lpe are both 1, giving FF FC. The column XOR is
    // 0x60, giving C3.
    EXPECT_EQ(two_three(abc()), (Code6{0xFF, 0xFC, 0xC3, 0xFF, 0xFF, 0xFF}));
}

TEST(MonahansThreeByteCodes, RandomDataMatchTheDefinition)
{
    std::mt19937 rng(201);
    for (int n = 0; n < 20; ++n) {
        std::vector<u8> s(512);
        for (u8& b : s)
            b = static_cast<u8>(rng());
        EXPECT_EQ(c256(s), c256_reference(s.data())) << n;
        // Each half with its byte pairs exchanged.
        std::vector<u8> swapped = s;
        // The exchange stays inside each 256-byte half because 256 is even, so the halves can be
        // coded separately afterwards.
        for (std::size_t i = 0; i < swapped.size(); i += 2)
            std::swap(swapped[i], swapped[i + 1]);
        const Code3 lo = c256_reference(swapped.data());
        const Code3 hi = c256_reference(swapped.data() + 256);
        EXPECT_EQ(two_three(s), (Code6{lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]})) << n;
    }
}
