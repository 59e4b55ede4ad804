// The BCH codes of the patched pages: the generators the controllers document against the
// engine's and an independent model's, the known vectors, and random data against a bit-serial
// model of each layout written from its description.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ecc/bch_engine.h"
#include "schemes/patched_boot/patched_bch.h"
#include "tests/ecc/bch_reference.h"
#include "tests/schemes/patched_boot/patched_bch_model.h"

namespace {

using patched_boot::NfcBchVariant;
using bchtest::FromText;
using bchtest::NfcModel;

// Field degree: codes over GF(2^13) hold at most 2^13 - 1 = 8191 bits. The longest word here, 524
// data bytes plus 104 parity bits, takes 4296, so these are shortened codes.
constexpr unsigned kM = 13;
// Bit n is the coefficient of x^n: 0x201B is x^13 + x^4 + x^3 + x + 1.
constexpr u32 kPoly = 0x201B;

// Reads the digits from the last to the first and each digit from its low bit, so index n of the
// result is the coefficient of x^n. "13" gives 1,1,0,0,1, that is x^4 + x + 1.
bchref::Bits FromHex(std::string_view hex)
{
    bchref::Bits g;
    for (auto it = hex.rbegin(); it != hex.rend(); ++it) {
        const int v = std::stoi(std::string(1, *it), nullptr, 16);
        for (int b = 0; b < 4; ++b)
            g.push_back(static_cast<u8>((v >> b) & 1));
    }
    // The top digit can leave zeros above the leading coefficient. Without this trim the size
    // would not be degree + 1 and the vector comparisons would fail: 27 digits give 108 bits, of
    // which 105 remain for t = 8.
    while (!g.empty() && g.back() == 0)
        g.pop_back();
    return g;
}

bchref::Bits EngineGenerator(unsigned t)
{
    const auto& g = ecc::BchCode::get(kM, t, kPoly)->generator();
    return {g.begin(), g.end()};
}

// The paired table layout: main pairs swapped, spare 2, 1, 0, least significant bit first; code
// byte k bit i the coefficient of x^(8k + i).
std::vector<u8> PairedModel(const std::vector<u8>& data)
{
    std::vector<u8> order;
    // i ^ 1 swaps the neighbours, so the order starts with bytes 1, 0, 3, 2.
    for (std::size_t i = 0; i < 512; ++i)
        order.push_back(data[i ^ 1]);
    for (std::size_t i = 0; i < 3; ++i)
        order.push_back(data[514 - i]);
    const bchref::Bits r = bchref::remainder(bchref::stream_of(order, true), bchref::generator(kM, kPoly, 8));
    // 13 bytes hold exactly the 104 remainder bits of the degree 13 * 8 generator, with no
    // padding. Bit 13, for example, goes to byte 1, bit 5.
    std::vector<u8> code(13, 0);
    for (std::size_t i = 0; i < r.size(); ++i)
        code[i / 8] = static_cast<u8>(code[i / 8] | r[i] << (i % 8));
    return code;
}

std::vector<u8> Nfc(const NfcBchVariant& v, const std::vector<u8>& data)
{
    // The 0x5A fill makes a code byte the encoder leaves unwritten show up as a mismatch.
    std::vector<u8> code(v.code_bytes, 0x5A);
    patched_boot::nfc_bch_encode(v, data, code);
    return code;
}

std::vector<u8> Paired(const std::vector<u8>& data)
{
    std::vector<u8> code(13, 0x5A);
    patched_boot::paired_table_bch13(data, code);
    return code;
}

} // namespace

TEST(PatchedBch, DocumentedGeneratorsAreTheNarrowSenseCodes)
{
    struct Case {
        unsigned t;
        bchref::Bits documented;
    };
    // The generators as the controllers' documentation writes them.
    constexpr std::string_view kText8 =
        "110001001101111100100011101000111000001011100001110010000011000011011110000001110010100010011111101010001";
    constexpr std::string_view kText4 = "11010101011000011101010111000010000011000100101000101";
    constexpr std::string_view kHex8 = "115F914E07B0C138741C5C4FB23";
    EXPECT_EQ(patched_boot::kMx51Bch8.generator, kText8);
    EXPECT_EQ(patched_boot::kMx51Bch4.generator, kText4);
    EXPECT_EQ(patched_boot::kPairedBchGeneratorHex, kHex8);
    for (const Case& c : {Case{8, FromText(kText8)}, Case{4, FromText(kText4)}, Case{8, FromHex(kHex8)}}) {
        SCOPED_TRACE(c.t);
        // Each of the t error terms adds a factor of degree 13: 105 coefficients for t = 8, 53 for
        // t = 4.
        EXPECT_EQ(c.documented.size(), 13 * c.t + 1);
        EXPECT_EQ(c.documented, bchref::generator(kM, kPoly, c.t));
        EXPECT_EQ(c.documented, EngineGenerator(c.t));
        // Roots alpha^1 .. alpha^2t.
        for (unsigned i = 1; i <= 2 * c.t; ++i) {
            // The documented form is lowest power first, so it is reversed for the evaluation.
            // These 2t consecutive roots are what guarantees the correction of t errors.
            bchref::Bits high_first(c.documented.rbegin(), c.documented.rend());
            EXPECT_EQ(bchref::evaluate(high_first, bchref::gf_pow(2, i, kM, kPoly), kM, kPoly), 0u) << i;
        }
    }
}

TEST(PatchedBch, KnownVectors)
{
    // The data is inverted before the division and the parity after it, so erased 0xFF data yields
    // a zero remainder and an all-0xFF code.
    EXPECT_EQ(Nfc(patched_boot::kMx51Bch8, std::vector<u8>(524, 0xFF)), std::vector<u8>(14, 0xFF));
    EXPECT_EQ(Nfc(patched_boot::kMx51Bch4, std::vector<u8>(520, 0xFF)), std::vector<u8>(8, 0xFF));
    // The eight padding bits land in code byte 12, inverted.
    EXPECT_EQ(Nfc(patched_boot::kMx51Bch8, std::vector<u8>(524, 0x00))[12], 0xFF);
    // 52 parity bits in 8 bytes leave 12 padding bits, spread over byte 6 and the low half of byte
    // 7.
    const auto zero4 = Nfc(patched_boot::kMx51Bch4, std::vector<u8>(520, 0x00));
    EXPECT_EQ(zero4[6], 0xFF); // bits 56 .. 63: padding
    EXPECT_EQ(zero4[7] & 0x0F, 0x0F); // bits 52 .. 55: padding

    std::vector<u8> sector(515, 0);
    // This layout inverts nothing, so zero data has a zero code.
    EXPECT_EQ(Paired(sector), std::vector<u8>(13, 0));
    sector[0] = 0xFF;
    EXPECT_EQ(Paired(sector), (std::vector<u8>{0xe0, 0xd9, 0xb8, 0xce, 0xe6, 0x8e, 0x70, 0xa6, 0x79, 0x9e, 0xe4,
                                               0x72, 0x23}));
    // Cleared again so that the next vector depends on the first spare byte alone.
    sector[0] = 0;
    sector[512] = 0x01;
    EXPECT_EQ(Paired(sector), (std::vector<u8>{0xde, 0xbe, 0xd3, 0x47, 0x6f, 0x94, 0x78, 0x71, 0xa8, 0xfe, 0xfe,
                                               0xb0, 0x78}));
}

TEST(PatchedBch, RandomDataMatchTheModels)
{
    for (u32 seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        const auto d524 = bchref::pattern(524, seed);
        EXPECT_EQ(Nfc(patched_boot::kMx51Bch8, d524), NfcModel(patched_boot::kMx51Bch8, d524));
        const auto d520 = bchref::pattern(520, seed + 100);
        EXPECT_EQ(Nfc(patched_boot::kMx51Bch4, d520), NfcModel(patched_boot::kMx51Bch4, d520));
        const auto d515 = bchref::pattern(515, seed + 200);
        EXPECT_EQ(Paired(d515), PairedModel(d515));
    }
    // The named entry points are the variants.
    const auto d524 = bchref::pattern(524, 7);
    std::vector<u8> a(14), b(8);
    patched_boot::ECC_Skip_MX51_14BYTE(d524, a);
    EXPECT_EQ(a, NfcModel(patched_boot::kMx51Bch8, d524));
    const std::vector<u8> d520(d524.begin(), d524.begin() + 520);
    patched_boot::ECC_Skip_iMX51_8BYTE(d520, b);
    EXPECT_EQ(b, NfcModel(patched_boot::kMx51Bch4, d520));
}

// Checks the reference model by itself, without calling the encoders: appending the remainder
// makes the word divisible by the generator, so its syndromes at the 16 roots must vanish.
TEST(PatchedBch, CodeWordsOfTheModelHaveZeroSyndromes)
{
    // The layouts above are the code's: data stream then remainder is a code word.
    const auto d = bchref::pattern(524, 9);
    bchref::Bits stream;
    for (std::size_t i = 0; i < d.size(); ++i)
        for (int b = 7; b >= 0; --b)
            stream.push_back(static_cast<u8>(((d[i ^ 1] >> b) & 1) ^ 1));
    const auto r = bchref::remainder(stream, bchref::generator(kM, kPoly, 8));
    EXPECT_TRUE(bchref::syndromes_zero(stream, r, kM, kPoly, 8));
}

TEST(PatchedBch, WrongLengthsAreRefused)
{
    std::vector<u8> code(14);
    EXPECT_THROW(patched_boot::nfc_bch_encode(patched_boot::kMx51Bch8, std::vector<u8>(520), code),
                 std::invalid_argument);
    // Here 520 data bytes are right for this variant and the 14-byte code buffer is wrong, since
    // it needs 8. The call before has the right code size and too little data.
    EXPECT_THROW(patched_boot::nfc_bch_encode(patched_boot::kMx51Bch4, std::vector<u8>(520), code),
                 std::invalid_argument);
    std::vector<u8> c13(13);
    EXPECT_THROW(patched_boot::paired_table_bch13(std::vector<u8>(514), c13), std::invalid_argument);
}
