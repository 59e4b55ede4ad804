// The BCH-18 code of the table pages: check values, the generator against the code's
// definition, the bit-array encoder, the byte/bit conversions and the page layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "ecc/Bch18.h"
#include "tests/ecc/bch_reference.h"

namespace {

using Parity = std::array<u8, kBch18ParityBytes>;
using Block = std::vector<u8>;
constexpr unsigned kM = 14;
constexpr u32 kPoly = 0x402B;
// With m = 14 this gives 14 * 18 = 252 parity bits, which fill 31 bytes and the low half of the
// 32nd.
constexpr unsigned kT = 18;

// An index at or past the end changes no byte, so passing kBch18DataBytes asks for a block made of
// the fill value alone.
Block block_with(std::size_t index, u8 value, u8 fill = 0)
{
    Block b(kBch18DataBytes, fill);
    if (index < b.size())
        b[index] = value;
    return b;
}

Parity encode(const Block& data)
{
    Parity p;
    // The prefill makes any parity byte the encoder fails to write show up as 0xA5.
    p.fill(0xA5);
    // A span of fixed extent requires exactly that many elements, so the block must be
    // kBch18DataBytes long.
    Ecc_bch_1kIn_Out32Byte(std::span<const u8, kBch18DataBytes>(data.data(), kBch18DataBytes), p);
    return p;
}

// Needs two digits for each of the 32 parity bytes; a shorter string makes substr or stoul throw.
Parity from_hex(const std::string& hex)
{
    Parity p{};
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<u8>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return p;
}

// The parity from the definition: the remainder by bit-serial division, bit q of byte j the
// coefficient of x^(251 - 8j - q).
Parity reference(const Block& data)
{
    const bchref::Bits r = bchref::remainder(bchref::stream_of(data, true), bchref::generator(kM, kPoly, kT));
    Parity p{};
    // Here s counts from the highest power down: s = 0 is x^251 in bit 0 of byte 0, and s = 251 is
    // x^0 in bit 3 of byte 31. Bits 4 to 7 of byte 31 are never set.
    for (unsigned s = 0; s < kBch18ParityBits; ++s)
        if (r[kBch18ParityBits - 1 - s])
            p[s / 8] = static_cast<u8>(p[s / 8] | (1u << (s % 8)));
    return p;
}

// g(x) written in hexadecimal with x^252 as the top bit, and its low 252 coefficients packed
// as parity (the remainder of m(x) = 1).
const std::string kGeneratorHex = "1b86700b33d15040eabe7cbe946c122db5d0f52d3a106833230dd45006c2f2db";

bool generator_bit(unsigned degree) // coefficient of x^degree from kGeneratorHex
{
    // The 64 digits hold four coefficients each, highest first. Degree 252 falls in digit 0, the
    // leading 1, and degree 5 in digit 62, a d (binary 1101), whose bit 1 is 0.
    const std::size_t digit = kGeneratorHex.size() - 1 - degree / 4;
    return (std::stoul(kGeneratorHex.substr(digit, 1), nullptr, 16) >> (degree % 4)) & 1;
}

TEST(Bch18, CheckValues)
{
    // Bytes are read from bit 0, so 0x80 in byte 1023 is the last message bit, m(x) = 1. Its
    // parity is x^252 mod g, which is g without its top term, packed here in the same order as an
    // encoded parity.
    Parity low_generator{};
    for (unsigned s = 0; s < kBch18ParityBits; ++s)
        if (generator_bit(kBch18ParityBits - 1 - s))
            low_generator[s / 8] = static_cast<u8>(low_generator[s / 8] | (1u << (s % 8)));
    Block abc = block_with(0, 'a');
    abc[1] = 'b';
    abc[2] = 'c';
    const struct {
        const char* name;
        Block data;
        Parity parity;
    } cases[] = {
        {"zeros", block_with(kBch18DataBytes, 0), Parity{}},
        {"all 0xFF", block_with(kBch18DataBytes, 0, 0xFF),
         from_hex("4e580c7d698f04463c7cc28e2a3ee1baef92ddece5658cc88ef165c00333d900")},
        {"abc", abc, from_hex("6ef1fba9fa494a0ccd117a85ebd88fa4135c911e1583825c71f1be7a0aaa100e")},
        {"bit 0 of byte 1", block_with(1, 0x01),
         from_hex("6871fa64d2278e0b33c3c6c1e8259aff392c46bbd03694c014426eb0e0c18406")},
        {"m(x) = 1", block_with(1023, 0x80), low_generator},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode(c.data), c.parity);
    }
}

TEST(Bch18, GeneratorIsTheNarrowSenseCodeOfTheField)
{
    const bchref::Bits g = bchref::generator(kM, kPoly, kT);
    // Fatal, since the loop below reads g up to index 252.
    ASSERT_EQ(g.size(), kBch18ParityBits + 1);
    const auto table = g_1();
    unsigned ones = 0;
    for (unsigned d = 0; d <= kBch18ParityBits; ++d) {
        EXPECT_EQ(g[d], generator_bit(d)) << "x^" << d;
        // The encoder's table runs the other way round from g: index 0 holds x^252 and index 252
        // holds x^0.
        EXPECT_EQ(table[kBch18ParityBits - d], g[d]) << "x^" << d;
        ones += g[d];
    }
    // The number of non-zero coefficients, a quick guard against a damaged table.
    EXPECT_EQ(ones, 117u);
}

TEST(Bch18, MatchesTheDefinitionOnRandomBlocksAndLeavesByte31sHighNibble0)
{
    for (u32 seed = 1; seed <= 6; ++seed) {
        const Block data = bchref::pattern(kBch18DataBytes, seed);
        const Parity p = encode(data);
        EXPECT_EQ(p, reference(data));
        EXPECT_EQ(p[31] & 0xF0, 0);
        // a code word: message stream then parity highest power first vanishes at alpha^1 .. alpha^36
        const bchref::Bits message = bchref::stream_of(data, true);
        const bchref::Bits stream = bchref::stream_of(p, true);
        bchref::Bits rem(kBch18ParityBits);
        // Turns the transmitted order back into index = power. Only 252 of the 256 stream bits are
        // used; the last four are the high nibble of byte 31, checked as 0 above.
        for (unsigned s = 0; s < kBch18ParityBits; ++s)
            rem[kBch18ParityBits - 1 - s] = stream[s];
        EXPECT_TRUE(bchref::syndromes_zero(message, rem, kM, kPoly, kT));
    }
}

TEST(Bch18, BitArrayEncoderAgreesWithTheByteEncoder)
{
    const Block data = bchref::pattern(kBch18DataBytes, 7);
    std::vector<u8> bits(8192, 0xEE);
    data_expand_to_bit(data, bits, 1024);
    // The code word has 8192 + 252 = 8444 entries, but 1056 bytes need 8448. The last four entries
    // stay 0 and become the high nibble of the final byte, as in the byte encoder's output.
    std::vector<u8> word(8448, 0);
    bch_encoder(word, bits, 0, 8192, 8444);
    // The code is systematic: the message is copied unchanged to the front of the word and the
    // parity follows.
    EXPECT_TRUE(std::equal(bits.begin(), bits.end(), word.begin()));
    std::vector<u8> bytes(1056, 0xEE);
    data_contract_to_byte(word, bytes, 1056);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin()));
    const Parity p = encode(data);
    EXPECT_TRUE(std::equal(p.begin(), p.end(), bytes.begin() + 1024));

    // the four-argument form, in place, and a message that is no whole number of bytes
    std::vector<u8> in_place(bits.begin(), bits.begin() + 8191);
    in_place.resize(8191 + kBch18ParityBits);
    // Input and output are the same buffer, so the encoder must not destroy message entries it
    // still has to read. The parity begins at entry 8191, which is not on a byte boundary.
    bch_encoder(in_place, in_place, 8191, 8191 + 252);
    const bchref::Bits r = bchref::remainder(bchref::Bits(bits.begin(), bits.begin() + 8191),
                                             bchref::generator(kM, kPoly, kT));
    // Parity entries run from the highest power down, so entry 8191 is x^251 and the last one x^0.
    for (unsigned j = 0; j < kBch18ParityBits; ++j)
        EXPECT_EQ(in_place[8191 + j], r[kBch18ParityBits - 1 - j]) << j;
    EXPECT_TRUE(std::equal(bits.begin(), bits.begin() + 8191, in_place.begin()));
}

TEST(Bch18, ExpandAndContractBitOrder)
{
    // 0x01 and 0x80 reveal the order: bit 0 comes first, so the single one lands at entry 0 and at
    // entry 15. 0xA5 reads the same in both directions and only adds a mixed pattern.
    const std::vector<u8> bytes = {0x01, 0x80, 0xA5};
    std::vector<u8> bits(24, 0x77);
    data_expand_to_bit(bytes, bits, 3);
    const std::vector<u8> expected = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1};
    EXPECT_EQ(bits, expected);
    bits[0] = 0xFF; // only bit 0 of an entry counts
    bits[1] = 0xFE;
    std::vector<u8> back(3, 0);
    data_contract_to_byte(bits, back, 3);
    EXPECT_EQ(back, bytes);

    // A count of zero or less must write nothing, in either direction.
    std::vector<u8> untouched(8, 0x77);
    data_expand_to_bit(bytes, untouched, 0);
    data_expand_to_bit(bytes, untouched, -1);
    data_contract_to_byte(bits, untouched, -5);
    EXPECT_EQ(untouched, std::vector<u8>(8, 0x77));
}

TEST(Bch18, PageLayoutTouchesNothingFrom2112On)
{
    // The finished page is 1024 data, 32 parity, 1024 data and 32 parity bytes, 2112 in total. The
    // 64 bytes beyond that are there to show that they are left alone.
    std::vector<u8> page(2176);
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<u8>(i * 7 + 3);
    std::fill(page.begin() + 1024, page.begin() + 2048, 0xFF); // an erased second half
    // The page is rewritten in place and its second half moves up by 32 bytes, so the original
    // must be kept for the comparisons.
    const std::vector<u8> before = page;
    GenEccReConstruct(page);
    const Block first(before.begin(), before.begin() + 1024);
    const Parity p0 = encode(first);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 1024, page.begin()));
    EXPECT_TRUE(std::equal(p0.begin(), p0.end(), page.begin() + 1024));
    // The second block moves from 1024 to 1056 because the first parity takes its old start.
    // Writing that parity before moving the data would destroy 32 bytes of it.
    EXPECT_TRUE(std::equal(before.begin() + 1024, before.begin() + 2048, page.begin() + 1056));
    const Parity erased = from_hex("4e580c7d698f04463c7cc28e2a3ee1baef92ddece5658cc88ef165c00333d900");
    EXPECT_TRUE(std::equal(erased.begin(), erased.end(), page.begin() + 2080));
    EXPECT_TRUE(std::equal(before.begin() + 2112, before.end(), page.begin() + 2112));
}

TEST(Bch18, CallsOutsideTheContractRaise)
{
    // One byte short of the 2112 that the layout fills.
    std::vector<u8> short_page(2111, 0);
    EXPECT_THROW(GenEccReConstruct(short_page), std::length_error);
    std::vector<u8> bits(8448, 0);
    // Numbers that do not fit the code raise invalid_argument, and buffers that are too short
    // raise length_error. The first two calls pass a third argument of 1 and a parity of 8448 -
    // 8192 = 256 bits; the last two pass 8443 entries for 8444 and 15 entries for the 16 bits of
    // two bytes.
    EXPECT_THROW(bch_encoder(bits, bits, 1, 8192, 8444), std::invalid_argument);
    EXPECT_THROW(bch_encoder(bits, bits, 0, 8192, 8448), std::invalid_argument);
    EXPECT_THROW(bch_encoder(std::span<u8>(bits).first(8443), bits, 0, 8192, 8444), std::length_error);
    EXPECT_THROW(data_expand_to_bit(bits, std::span<u8>(bits).first(15), 2), std::length_error);
}

} // namespace
