// The XSR sector codes: the worked values of every code (EccGen3 beside them), random sectors
// against the bitwise model, and what one flipped bit does to a code.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <random>
#include <vector>

#include "ecc/Hamming512.h"
#include "ecc/xsr_ecc.h"
#include "tests/ecc/xsr_ecc_model.h"

namespace {

using Bytes = std::vector<u8>;
using Code = std::array<u8, 3>;

Code get_ecc(const Bytes& d, u32 word_size)
{
    // word_size is 1 or 2 and selects how the parities are arranged in the three bytes.
    Code c{};
    ecc::xsr::GetECC(d.data(), c.data(), word_size);
    return c;
}
Code genm(const Bytes& d)
{
    Code c{};
    ecc::xsr::ECC_GenM(c.data(), d.data());
    return c;
}
Code eccgen3(const Bytes& d)
{
    // EccGen3 leaves its result in the shared ecc_gen, so the bytes must be copied out before
    // another call replaces them.
    EccGen3(d.data(), false);
    return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}

} // namespace

TEST(XsrEcc, WorkedValues)
{
    struct Case {
        const char* name;
        Bytes data;
        Code get8, get16, genm, eccgen3;
    };
    Bytes zeros(512, 0x00), ones(512, 0xFF), byte0(512, 0), byte1(512, 0), abc(512, 0);
    byte0[0] = 0x01;
    byte1[1] = 0x01;
    abc[0] = 'a';
    abc[1] = 'b';
    abc[2] = 'c';
    // Byte 1 = 0x01 has bit address 8, where only address bit 3 is 1. In the inverted code that
    // pair reads 01 and the others 10, giving 9A in the last byte for word size 1 and A6 for 2.
    // ECC_GenM numbers byte i as i ^ 3, so the address is 16 and the pair of bit 4 changes, giving
    // A9 in its first byte.
    const Case cases[] = {
        {"all 0x00", zeros, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}},
        {"all 0xFF", ones, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}},
        {"byte 0 = 0x01", byte0, {0xAA, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA}, {0xA9, 0xAA, 0x6A}, {0x55, 0x55, 0x55}},
        {"byte 1 = 0x01", byte1, {0xAA, 0xAA, 0x9A}, {0xAA, 0xAA, 0xA6}, {0xA9, 0xAA, 0xAA}, {0x56, 0x55, 0x55}},
        {"abc", abc, {0xFF, 0x3F, 0xCC}, {0xFF, 0x0F, 0xF3}, {0xFF, 0xFF, 0x30}, {0x03, 0x00, 0x3C}},
    };
    for (const Case& c : cases) {
        // The four calls must leave the sector as it was, since each one after the first relies on
        // the same data.
        const Bytes before = c.data;
        EXPECT_EQ(get_ecc(c.data, 1), c.get8) << c.name;
        EXPECT_EQ(get_ecc(c.data, 2), c.get16) << c.name;
        EXPECT_EQ(genm(c.data), c.genm) << c.name;
        EXPECT_EQ(eccgen3(c.data), c.eccgen3) << c.name;
        EXPECT_EQ(c.data, before) << c.name;
    }
}

TEST(XsrEcc, RandomSectorsAgainstTheBitwiseModel)
{
    std::mt19937 gen(262);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int n = 0; n < 40; ++n) {
        Bytes d(512);
        for (u8& b : d)
            b = static_cast<u8>(byte(gen));
        // 37 and 97 have no common factor, so one byte in each run of 97 is kept, five or six in a
        // sector. This happens in every fourth round, starting with n = 1.
        if (n % 4 == 1) // sparse sectors exercise single lines
            for (std::size_t i = 0; i < d.size(); ++i)
                d[i] = (i * 37 + static_cast<std::size_t>(n)) % 97 == 0 ? d[i] : 0;
        EXPECT_EQ(get_ecc(d, 1), xsrmodel::get_ecc(d.data(), 1)) << n;
        EXPECT_EQ(get_ecc(d, 2), xsrmodel::get_ecc(d.data(), 2)) << n;
        EXPECT_EQ(genm(d), xsrmodel::ecc_genm(d.data())) << n;
    }
}

TEST(XsrEcc, OneFlippedBitChangesOneBitOfEveryPair)
{
    std::mt19937 gen(9203);
    Bytes d(512);
    for (u8& b : d)
        b = static_cast<u8>(gen());
    auto check = [](const Code& a, const Code& b, const char* name, unsigned i, unsigned bit) {
        // A data bit belongs, for each of the twelve address bits, to either the parity for 1 or
        // the one for 0, but not both. Flipping it must therefore change exactly one bit in each
        // of the twelve pairs, whatever the rest of the sector holds.
        for (unsigned byte = 0; byte < 3; ++byte) {
            const unsigned diff = a[byte] ^ b[byte];
            for (unsigned pair = 0; pair < 4; ++pair)
                EXPECT_EQ(std::popcount((diff >> (2 * pair)) & 3u), 1) << name << " byte " << i << " bit " << bit;
        }
    };
    const Code g8 = get_ecc(d, 1), g16 = get_ecc(d, 2), gm = genm(d);
    // The positions cover the first four-byte group and the byte after it, both sides of the
    // middle of the sector, and its last byte.
    for (unsigned i : {0u, 1u, 2u, 3u, 4u, 255u, 256u, 511u})
        for (unsigned bit : {0u, 3u, 7u}) {
            Bytes f = d;
            f[i] = static_cast<u8>(f[i] ^ (1u << bit));
            check(g8, get_ecc(f, 1), "GetECC 8", i, bit);
            check(g16, get_ecc(f, 2), "GetECC 16", i, bit);
            check(gm, genm(f), "ECC_GenM", i, bit);
        }
    // Two arrangements of one code: the word size matters on non-uniform data.
    EXPECT_NE(g8, g16);
}
