// The i.MX boot BCH-8 code: the generator against the code's definition, and chunk parities
// against the worked values and the independent model.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ecc/bch_engine.h"
#include "ecc/imx_bch8.h"
#include "tests/ecc/bch_reference.h"

namespace {

using namespace ecc::imx_bch8;

std::vector<u8> parity(const std::vector<u8>& covered)
{
    // The 0xA5 fill differs from the zero parity of the blank chunks, so a byte that encode left
    // unwritten would fail those comparisons. A throw from encode passes straight through to the
    // caller.
    std::vector<u8> p(kParityBytes, 0xA5);
    encode(covered, std::span<u8, kParityBytes>(p.data(), kParityBytes));
    return p;
}

// The remainder from the code's definition: bytes least significant bit first, parity bytes
// continuing the stream.
std::vector<u8> reference(const std::vector<u8>& covered)
{
    // The remainder is indexed by power of x, so r[i] is the coefficient of x^i, the same order
    // that syndromes_zero receives below.
    const bchref::Bits r =
        bchref::remainder(bchref::stream_of(covered, true), bchref::generator(kM, kPrimPoly, kT));
    std::vector<u8> p(kParityBytes, 0);
    // The highest power goes out first. Stream bit s = 0 takes r[103] and lands in bit 0 of byte
    // 0, and s = 8 takes r[95] and lands in bit 0 of byte 1.
    for (u32 s = 0; s < kParityBits; ++s)
        if (r[kParityBits - 1 - s])
            p[s / 8] = static_cast<u8>(p[s / 8] | (1u << (s % 8)));
    return p;
}

TEST(ImxBch8, GeneratorIsTheT8CodeOfTheDefinition)
{
    const ecc::BchCode& code = *ecc::BchCode::get(kM, kT, kPrimPoly);
    EXPECT_EQ(code.parity_bits(), kParityBits);
    // Roots come in sets closed under doubling the exponent, so asking for the odd exponents 1 to
    // 15 brings in the even ones up to 16 as well. The next is 18 = 2 * 9, while 17 belongs to
    // none of these sets, which is why the list skips it.
    for (u32 i = 1; i <= 16; ++i)
        EXPECT_EQ(code.roots()[i - 1], i);
    EXPECT_EQ(code.roots()[16], 18u);

    // 0x115F914E07B0C138741C5C4FB23, bit i = coefficient of x^i
    const std::string hex = "115F914E07B0C138741C5C4FB23";
    // A generator of degree 104 has 105 coefficients, one per element, with the constant term at
    // index 0.
    std::vector<u8> expected(105, 0);
    // k counts digits from the right end. The last digit 3 sets coefficients 0 and 1. The 27th
    // digit, k = 26, starts at coefficient 104, and the bound on b drops its three upper bits,
    // which would fall outside the vector.
    for (std::size_t k = 0; k < hex.size(); ++k) {
        const unsigned nibble = static_cast<unsigned>(std::stoi(hex.substr(hex.size() - 1 - k, 1), nullptr, 16));
        for (unsigned b = 0; b < 4 && 4 * k + b < expected.size(); ++b)
            expected[4 * k + b] = static_cast<u8>((nibble >> b) & 1);
    }
    EXPECT_EQ(code.generator(), expected);
    EXPECT_EQ(std::count(expected.begin(), expected.end(), 1), 49);
    EXPECT_EQ(expected, bchref::generator(kM, kPrimPoly, kT));
}

TEST(ImxBch8, ChunkParities)
{
    // An index equal to the size means no byte is replaced, which is how the uniform chunks are
    // made.
    auto chunk = [](std::size_t size, u8 fill, std::size_t at, u8 value) {
        std::vector<u8> d(size, fill);
        if (at < size)
            d[at] = value;
        return d;
    };
    const struct {
        const char* name;
        std::vector<u8> covered;
        std::vector<u8> parity;
    } cases[] = {
        {"512 x 00", chunk(512, 0, 512, 0), std::vector<u8>(13, 0)},
        {"522 x 00", chunk(522, 0, 522, 0), std::vector<u8>(13, 0)},
        {"512 x FF", chunk(512, 0xFF, 512, 0),
         {0x08, 0x75, 0x8B, 0x6F, 0x48, 0x36, 0xA6, 0xBC, 0x16, 0x61, 0x58, 0xDB, 0x52}},
        {"522 x FF", chunk(522, 0xFF, 522, 0),
         {0xD4, 0x9D, 0x8B, 0x30, 0x8A, 0x8E, 0x08, 0xA2, 0x72, 0x32, 0xBF, 0x3C, 0xA4}},
        {"01 first", chunk(512, 0, 0, 0x01),
         {0x19, 0x9F, 0x9D, 0xB0, 0xD8, 0x5A, 0xEA, 0xC5, 0x3B, 0xA3, 0xE8, 0x6D, 0xF7}},
        {"80 last", chunk(512, 0, 511, 0x80),
         {0xA8, 0x9F, 0x28, 0x07, 0xDE, 0x30, 0xC8, 0xE1, 0x82, 0xA3, 0x23, 0xDF, 0xC4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parity(c.covered), c.parity);
    }
    // The sizes one below 512 and one above 522 must be rejected with an exception instead of
    // giving a parity.
    EXPECT_THROW(parity(std::vector<u8>(511)), std::invalid_argument);
    EXPECT_THROW(parity(std::vector<u8>(523)), std::invalid_argument);
}

TEST(ImxBch8, EveryChunkIsACodeWordOfTheDefinition)
{
    for (const std::size_t size : {std::size_t{512}, std::size_t{522}})
        for (u32 seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << size << " seed " << seed);
            const std::vector<u8> data = bchref::pattern(size, seed);
            const std::vector<u8> p = parity(data);
            // The parity is compared with a remainder found by division first. The syndrome check
            // below then judges the same bytes without that division.
            EXPECT_EQ(p, reference(data));
            std::vector<u8> word = data;
            word.insert(word.end(), p.begin(), p.end());
            const bchref::Bits stream = bchref::stream_of(word, true);
            // The last 104 stream bits are the parity, and everything before them is the message.
            const bchref::Bits message(stream.begin(), stream.end() - kParityBits);
            bchref::Bits rem(kParityBits);
            // The stream ends with the constant term, so reading it backwards puts the coefficient
            // of x^i at rem[i].
            for (u32 i = 0; i < kParityBits; ++i)
                rem[i] = stream[stream.size() - 1 - i];
            EXPECT_TRUE(bchref::syndromes_zero(message, rem, kM, kPrimPoly, kT));
        }
}

} // namespace
