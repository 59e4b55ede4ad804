// The JOVU Reed-Solomon parity: check values, the generator, and the code word definition
// (roots alpha^1 .. alpha^8, checked with arithmetic of the test's own).
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

#include "ecc/JovuReedSolomon.h"
#include "ecc/reed_solomon.h"
#include "tests/ecc/rs_reference.h"

namespace {

using Parity = std::array<u8, jovu::kParityBytes>;
// Symbols are 10 bits wide, since 0x409 is x^10 + x^3 + 1. The 8 parity symbols therefore take 80
// bits, the 10 bytes of Parity.
constexpr unsigned kM = 10;
constexpr u32 kPoly = 0x409;

Parity parity_of(const std::vector<u8>& data)
{
    Parity p;
    // Filled with a value other than 0x00 and 0xFF, so that a parity byte left unwritten shows up
    // in the comparison and does not pass for a zeroed or erased one.
    p.fill(0x5A);
    jovu::CalculateECC(p, data, static_cast<u32>(data.size()));
    return p;
}

// 512 bytes of 0xFF with `tail` at the end.
std::vector<u8> ff_then(const std::vector<u8>& tail)
{
    std::vector<u8> d(512 - tail.size(), 0xFF);
    d.insert(d.end(), tail.begin(), tail.end());
    return d;
}

TEST(JovuReedSolomon, CheckValues)
{
    std::vector<u8> abc(512, 0xFF);
    abc[0] = 0x61;
    abc[1] = 0x62;
    abc[2] = 0x63;
    const struct {
        const char* name;
        std::vector<u8> data;
        Parity parity;
    } cases[] = {
        {"erased", std::vector<u8>(512, 0xFF), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"zeros", std::vector<u8>(512, 0x00), {0xAD, 0x8B, 0x78, 0xDA, 0x89, 0x58, 0xAB, 0x62, 0x27, 0x30}},
        {"abc", abc, {0x7C, 0x70, 0x68, 0xB1, 0x57, 0xED, 0x6C, 0x7D, 0x6E, 0x7A}},
        {"marker Bbt0", ff_then({0x01, 0x42, 0x62, 0x74, 0x30, 0xFF, 0xFF, 0xFF}),
         {0x75, 0xC9, 0xE0, 0x4D, 0xCA, 0xB4, 0xEB, 0x39, 0x17, 0x93}},
        {"marker 1tbB", ff_then({0x01, 0x31, 0x74, 0x62, 0x42, 0xFF, 0xFF, 0xFF}),
         {0x1A, 0xBA, 0x08, 0x2F, 0xE9, 0x8E, 0x15, 0x84, 0x5E, 0xBD}},
        // leading 0xFF bytes are zero symbols
        {"marker Bbt0 alone", {0x01, 0x42, 0x62, 0x74, 0x30, 0xFF, 0xFF, 0xFF},
         {0x75, 0xC9, 0xE0, 0x4D, 0xCA, 0xB4, 0xEB, 0x39, 0x17, 0x93}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parity_of(c.data), c.parity);
    }
}

TEST(JovuReedSolomon, GeneratorCoefficients)
{
    // g_k as the power of alpha and its value, k = 0 .. 7
    const u32 power[] = {36, 567, 403, 407, 607, 398, 385, 540};
    // g_0 is the product of the eight roots, hence alpha to the power 1 + 2 + .. + 8 = 36. The
    // values are checked by the test's own gf_pow as well as against the encoder, so a mistake in
    // the expected numbers and one in the shared field show up separately.
    const u32 value[] = {0x344, 0x24B, 0x03A, 0x3A0, 0x297, 0x143, 0x033, 0x1FE};
    const ecc::ReedSolomonEncoder* code = ecc::ReedSolomonEncoder::get(kM, kPoly, 8);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->generator(8), 1u);
    for (unsigned k = 0; k < 8; ++k) {
        EXPECT_EQ(bchref::gf_pow(2, power[k], kM, kPoly), value[k]) << k;
        EXPECT_EQ(code->generator(k), value[k]) << k;
    }
}

TEST(JovuReedSolomon, CodeWordVanishesAtAlpha1To8)
{
    for (u32 seed = 1; seed <= 6; ++seed) {
        const std::vector<u8> data = bchref::pattern(512, seed);
        const Parity p = parity_of(data);
        // The code word is made of inverted symbols, which is why an erased sector is the all-zero
        // word and has 0xFF parity. Each data byte is one symbol, highest power first; r_7 .. r_0
        // follow, 520 symbols in all.
        rsref::Symbols word = rsref::symbols_of(data, 8 * 512, 0xFF, 8, 512);
        // the parity bytes back to r_7 .. r_0 before complementing
        const rsref::Symbols r = rsref::symbols_of(p, 80, 0xFF, 10, 8);
        word.insert(word.end(), r.begin(), r.end());
        EXPECT_TRUE(rsref::has_roots(word, 8, kM, kPoly)) << seed;

        // encode_rs leaves r_0 .. r_7 as 10-bit values
        std::vector<u16> message(512);
        for (std::size_t i = 0; i < 512; ++i)
            message[i] = static_cast<u16>(data[i] ^ 0xFF);
        std::array<u16, 8> regs{};
        jovu::encode_rs(message, regs);
        // r runs from r_7 down to r_0 while regs[k] is r_k, hence the index 7 - k.
        for (unsigned k = 0; k < 8; ++k)
            EXPECT_EQ(regs[k], r[7 - k]) << k;
    }
}

TEST(JovuReedSolomon, LengthsPastTheDataOrTheCodeWordRaise)
{
    const std::vector<u8> data(1100, 0);
    Parity p{};
    EXPECT_THROW(jovu::CalculateECC(p, std::span<const u8>(data).first(511), 512), std::length_error);
    // 1016 data and 8 parity symbols make 1024, one more than the 2^10 - 1 = 1023 a code word over
    // this field can hold. The buffer has 1100 bytes, so here the data itself is long enough.
    EXPECT_THROW(jovu::CalculateECC(p, data, 1016), std::length_error);
}

} // namespace
