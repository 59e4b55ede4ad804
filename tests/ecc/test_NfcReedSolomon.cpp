// The i.MX25 / i.MX35 NFC spare-area Reed-Solomon parity: the controllers' check values, the
// byte-519 rule, the code word definition (roots alpha^1 .. alpha^8, checked with arithmetic
// of the test's own) and the register packing.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ecc/NfcReedSolomon.h"
#include "ecc/reed_solomon.h"
#include "platform/debug.h"
#include "tests/ecc/rs_reference.h"

namespace {

using Parity = std::array<u8, kNfcParityBytes>;
using Chunk = std::vector<u8>;
// 0x211 is x^9 + x^4 + 1, so symbols have 9 bits and the 8 parity registers fill 72 bits, the nine
// parity bytes.
constexpr unsigned kM = 9;
constexpr u32 kPoly = 0x211;

// A chunk of 0xFF with `bytes` from `at` on.
Chunk chunk_with(std::size_t at, std::vector<u8> bytes)
{
    // The caller keeps `at` plus the number of bytes within the chunk; std::copy does not check
    // the end.
    Chunk c(kNfcChunkBytes, 0xFF);
    std::copy(bytes.begin(), bytes.end(), c.begin() + static_cast<std::ptrdiff_t>(at));
    return c;
}

Parity imx35(const Chunk& page, std::size_t offset = 0)
{
    Parity p{};
    EXPECT_EQ(ComputeNFC_ECC_IMX35(page, p, offset), 0);
    return p;
}

Parity imx25(const Chunk& page, std::size_t offset = 0)
{
    Parity p{};
    EXPECT_EQ(ComputeNFC_ECC_IMX25(page, p, offset), 0);
    return p;
}

struct CheckValue {
    const char* name;
    Chunk chunk;
    Parity parity;
};

std::vector<CheckValue> check_values()
{
    return {
        {"erased", chunk_with(0, {}), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Bbt0 version 1", chunk_with(512, {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF}),
         {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}},
        {"1tbB version 1", chunk_with(512, {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF}),
         {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}},
        {"abc", chunk_with(0, {0x61, 0x62, 0x63}), {0xCF, 0x69, 0xB3, 0xA3, 0x4B, 0x2E, 0x9A, 0x76, 0xB3}},
    };
}

TEST(NfcReedSolomon, CheckValuesOfBothControllers)
{
    for (const auto& c : check_values()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imx35(c.chunk), c.parity);
        EXPECT_EQ(imx25(c.chunk), c.parity); // byte 519 is 0xFF in every case
    }
}

TEST(NfcReedSolomon, Byte519CountsWithItsSixLowBitsOnTheImx35Only)
{
    const Chunk base = chunk_with(512, {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF});
    const Parity p35 = imx35(base);
    const Parity p25 = imx25(base);
    for (unsigned bit = 0; bit < 8; ++bit) {
        SCOPED_TRACE(bit);
        Chunk c = base;
        // Clears one bit of an otherwise 0xFF byte. The i.MX35 code takes 462 symbols of 9 bits,
        // 4158 = 519 * 8 + 6 bits, so bits 0 .. 5 of byte 519 are in and bits 6 and 7 are out. The
        // i.MX25 takes 4152 bits, up to the end of byte 518.
        c[519] = static_cast<u8>(~(1u << bit));
        if (bit < 6)
            EXPECT_NE(imx35(c), p35);
        else
            EXPECT_EQ(imx35(c), p35);
        EXPECT_EQ(imx25(c), p25);
    }
    // Bytes 520 .. 527 (where the parity goes) never count.
    Chunk c = base;
    // The values written run from 8 to 15, so they differ from the 0xFF in base and would change
    // the parity if they were read.
    for (std::size_t i = 520; i < kNfcChunkBytes; ++i)
        c[i] = static_cast<u8>(i);
    EXPECT_EQ(imx35(c), p35);
    EXPECT_EQ(imx25(c), p25);
    // Every bit of bytes 0 .. 518 does, on both.
    for (std::size_t pos : {std::size_t{0}, std::size_t{7}, std::size_t{2000}, std::size_t{518 * 8 + 7}}) {
        // Starts from the base again, so that a single bit differs. The last position is the top
        // bit of byte 518, the last byte that both controllers cover in full.
        c = base;
        c[pos / 8] ^= static_cast<u8>(1u << (pos % 8));
        EXPECT_NE(imx35(c), p35) << pos;
        EXPECT_NE(imx25(c), p25) << pos;
    }
}

TEST(NfcReedSolomon, SecondChunkOfAPageIsEncodedOnItsOwn)
{
    // Page of four chunks: the "Bbt0" chunk at offset 528, arbitrary bytes around it.
    Chunk page = bchref::pattern(4 * kNfcChunkBytes, 7);
    const Chunk bbt0 = chunk_with(512, {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF});
    // Copies 519 bytes, so byte 519 keeps its noise and the i.MX25 parity has to match all the
    // same. The i.MX35 counts that byte and needs the 0xFF written below before it agrees.
    std::copy(bbt0.begin(), bbt0.begin() + 519, page.begin() + 528);
    const Parity expected = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
    EXPECT_EQ(imx25(page, 528), expected);
    page[528 + 519] = 0xFF;
    EXPECT_EQ(imx35(page, 528), expected);
    const Chunk before = page;
    imx35(page, 528);
    EXPECT_EQ(page, before);
}

TEST(NfcReedSolomon, CodeWordsHaveTheRootsAlpha1ToAlpha8)
{
    for (u32 seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        const Chunk chunk = bchref::pattern(kNfcChunkBytes, seed);
        // i.MX35: 462 symbols from bytes 0 .. 518 and bits 0 .. 5 of byte 519; i.MX25: the
        // same with those six bits 0.
        for (const bool is35 : {true, false}) {
            const Parity p = is35 ? imx35(chunk) : imx25(chunk);
            // For the i.MX25, 4152 bits are 461 symbols and 3 bits over. The last symbol is filled
            // up with zeros, so both controllers have 462 data symbols and, with the 8 registers,
            // a code word of 470.
            rsref::Symbols word = rsref::symbols_of(chunk, is35 ? 4158 : 4152, 0xFF, kM, 462);
            // parity bytes, inverted, least significant bit first: r7, r6, .., r0
            const rsref::Symbols regs = rsref::symbols_of(p, 72, 0xFF, kM, 8);
            word.insert(word.end(), regs.begin(), regs.end());
            EXPECT_TRUE(rsref::has_roots(word, 8, kM, kPoly)) << (is35 ? "i.MX35" : "i.MX25");
        }
    }
}

TEST(NfcReedSolomon, GeneratorOfTheControllerCode)
{
    const ecc::ReedSolomonEncoder* code = ecc::ReedSolomonEncoder::get(kM, kPoly, 8);
    ASSERT_NE(code, nullptr);
    // The constant term is the product of the roots, so its logarithm is 1 + 2 + .. + 8 = 36.
    // Comparing logarithms as well as values checks the field's log table along with the
    // generator.
    const u32 logs[8] = {36, 427, 227, 130, 112, 121, 209, 400};
    const u32 values[8] = {197, 162, 381, 3, 158, 314, 429, 510};
    for (unsigned k = 0; k < 8; ++k) {
        EXPECT_EQ(code->generator(k), values[k]) << k;
        EXPECT_EQ(code->field().log(values[k]), logs[k]) << k;
    }
    EXPECT_EQ(code->generator(8), 1u);
}

TEST(NfcReedSolomon, CalcSparePacksTheRegistersHighestFirstAndInverted)
{
    // Registers from the test's own long division of the "Bbt0" chunk's symbols.
    Chunk chunk = chunk_with(512, {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF});
    // Cut at 4152 bits as for the i.MX25; the i.MX35 would give the same here, because byte 519 is
    // 0xFF and inverts to zero bits.
    const rsref::Symbols rem = rsref::remainder(rsref::symbols_of(chunk, 4152, 0xFF, kM, 462), 8, kM, kPoly);
    std::vector<u32> regs(rem.begin(), rem.end());
    for (auto& r : regs)
        r |= 0xFE00; // bits above the register's nine do not count
    Chunk out = chunk;
    EXPECT_EQ(calc_spare(4, regs, out), 0);
    const Parity expected = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin() + kNfcParityOffset));
    EXPECT_TRUE(std::equal(chunk.begin(), chunk.begin() + kNfcParityOffset, out.begin()));

    // One set bit: r7 bit 0 is stream bit 0, r0 bit 8 stream bit 71.
    std::vector<u32> one(8, 0);
    // regs[k] is r_k, and r7 goes out first: its bit 0 clears bit 0 of the first byte (0xFE). r0
    // takes stream bits 63 .. 71, so its bit 8 clears bit 7 of the ninth byte (0x7F).
    one[7] = 1;
    one[0] = 0x100;
    EXPECT_EQ(calc_spare(4, one, out), 0);
    const Parity single = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_TRUE(std::equal(single.begin(), single.end(), out.begin() + kNfcParityOffset));
}

TEST(NfcReedSolomon, Imx25WritesItsParityToTheDebugChannel)
{
    debug::Capture capture;
    imx25(chunk_with(512, {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF}));
    EXPECT_EQ(capture.text(), "ECC : C8 7C A1 AC F5 D9 62 B7 EB \n");
    // Drops the i.MX25 line, so that the empty text checked next speaks for the i.MX35 alone.
    capture.clear();
    imx35(chunk_with(0, {}));
    EXPECT_EQ(capture.text(), "");
}

TEST(NfcReedSolomon, ReadsNothingPastTheBufferItIsGiven)
{
    const Chunk page(2 * kNfcChunkBytes, 0xFF);
    const Parity untouched = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    debug::Capture capture;
    struct Case {
        std::size_t size, offset;
        bool ok35, ok25;
    };
    // What counts is size - offset: the i.MX35 needs 520 bytes because it uses byte 519, the
    // i.MX25 needs 519. At offset 537 of 1056 exactly 519 are left, so the i.MX25 alone succeeds;
    // offset 5000 is past the end altogether.
    const Case cases[] = {
        {520, 0, true, true},   {519, 0, false, true},       {518, 0, false, false},
        {1056, 528, true, true}, {1056, 537, false, true},   {1056, 538, false, false},
        {1056, 5000, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.offset);
        const std::span<const u8> buf(page.data(), c.size);
        Parity p = untouched;
        EXPECT_EQ(ComputeNFC_ECC_IMX35(buf, p, c.offset), c.ok35 ? 0 : -1);
        // The page is erased, so a success writes nine 0xFF bytes and cannot be mistaken for the 1
        // .. 9 put in before; a refusal must leave those.
        EXPECT_EQ(p == untouched, !c.ok35);
        p = untouched;
        capture.clear();
        EXPECT_EQ(ComputeNFC_ECC_IMX25(buf, p, c.offset), c.ok25 ? 0 : -1);
        EXPECT_EQ(p == untouched, !c.ok25);
        EXPECT_EQ(capture.text().empty(), !c.ok25);
    }
    std::vector<u32> regs(8, 0);
    // calc_spare refuses a chunk one byte short, a first argument of 3, and seven registers in
    // place of eight, and leaves the output as it was each time.
    Chunk small(kNfcChunkBytes - 1, 0);
    EXPECT_EQ(calc_spare(4, regs, small), -1);
    EXPECT_EQ(small, Chunk(kNfcChunkBytes - 1, 0));
    Chunk full(kNfcChunkBytes, 0);
    EXPECT_EQ(calc_spare(3, regs, full), -1);
    EXPECT_EQ(calc_spare(4, std::span<const u32>(regs).first(7), full), -1);
    EXPECT_EQ(full, Chunk(kNfcChunkBytes, 0));
}

} // namespace
