// The boot ROM's 30-byte BCH parity over 2080 data bytes.
#include <gtest/gtest.h>

#include <vector>

#include "ecc/BootRomEcc.h"
#include "ecc/bch_engine.h"
#include "tests/ecc/bch_reference.h"

namespace {

constexpr unsigned kM = 15;
constexpr u32 kPoly = 0x8003;
// 15 * 16 = 240 parity bits, exactly the 30 parity bytes, so there are no spare bits to define.
constexpr unsigned kT = 16;

// The buffer is prefilled so that a parity byte left unwritten would be noticed.
std::vector<u8> parity_of(const std::vector<u8>& data)
{
    std::vector<u8> ecc(kBootRomEccParityBytes, 0xA5);
    CalBootRomEcc(data.data(), ecc.data());
    return ecc;
}

// An index past the end leaves the block all zero, which the "zero" case relies on.
std::vector<u8> block_with(std::size_t index, u8 value)
{
    std::vector<u8> d(kBootRomEccDataBytes, 0);
    if (index < d.size())
        d[index] = value;
    return d;
}

TEST(BootRomEcc, CheckValues)
{
    // The two single-bit rows sit at the ends of the message: bit 0 of byte 0 is the highest
    // power, x^16879, and bit 7 of byte 2079 the lowest, x^240.
    const struct {
        const char* name;
        std::vector<u8> data;
        std::vector<u8> ecc;
    } cases[] = {
        {"zero", block_with(kBootRomEccDataBytes, 0), std::vector<u8>(30, 0)},
        {"byte 0 = 0x01", block_with(0, 0x01),
         {0x00, 0x55, 0x0B, 0xAE, 0x78, 0x36, 0xA7, 0x5C, 0x39, 0xF8, 0xC5, 0xA7, 0x94, 0x29, 0xB7,
          0xFD, 0x80, 0xE0, 0x1D, 0x57, 0x27, 0xED, 0xD6, 0xAE, 0x04, 0x31, 0xE1, 0xED, 0xE9, 0xF3}},
        // x^240: the generator's coefficients g[0] .. g[239]
        {"byte 2079 = 0x80", block_with(2079, 0x80),
         {0x82, 0xEE, 0x77, 0x97, 0xCF, 0x6D, 0xC8, 0x54, 0x4C, 0x7D, 0x37, 0xCF, 0xD4, 0x0F, 0x47,
          0x56, 0xFC, 0xE6, 0xFD, 0x5F, 0x88, 0xD7, 0x6F, 0xF6, 0xDA, 0xC2, 0x11, 0xFA, 0x52, 0x62}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parity_of(c.data), c.ecc);
    }
}

TEST(BootRomEcc, MatchesTheBitSerialDivisionAndGivesCodeWords)
{
    const bchref::Bits g = bchref::generator(kM, kPoly, kT);
    // Degree 240 plus the constant term. Later indexing of the remainder relies on this size.
    ASSERT_EQ(g.size(), 241u);
    for (u32 seed = 1; seed <= 3; ++seed) {
        const std::vector<u8> data = bchref::pattern(kBootRomEccDataBytes, seed);
        // Byte i bit j is the coefficient of x^(16879 - 8i - j).
        const bchref::Bits message = bchref::stream_of(data, true);
        const bchref::Bits r = bchref::remainder(message, g);
        std::vector<u8> expected(kBootRomEccParityBytes, 0);
        // Powers rise with the byte index but fall with the bit index inside a byte: byte 0 holds
        // x^7 in bit 0 and x^0 in bit 7, and byte 29 holds x^239 in bit 0.
        for (unsigned i = 0; i < kBootRomEccParityBytes; ++i)
            for (unsigned j = 0; j < 8; ++j)
                expected[i] = static_cast<u8>(expected[i] | (r[8 * i + 7 - j] << j));
        const std::vector<u8> ecc = parity_of(data);
        EXPECT_EQ(ecc, expected);

        // Data bytes, then the parity bytes from the last, each least significant bit first.
        bchref::Bits word = message;
        // Evaluation needs the powers in falling order, and x^239 is bit 0 of the last byte, so
        // the bytes are taken backwards. The test on i-- stops the unsigned index after byte 0 has
        // been used.
        for (unsigned i = kBootRomEccParityBytes; i-- > 0;)
            for (unsigned j = 0; j < 8; ++j)
                word.push_back(static_cast<u8>((ecc[i] >> j) & 1));
        // A code word for t = 16 has alpha^1 to alpha^32 as roots, where alpha is the field
        // element 2. This check needs neither the generator nor the division.
        for (unsigned e = 1; e <= 2 * kT; ++e)
            EXPECT_EQ(bchref::evaluate(word, bchref::gf_pow(2, e, kM, kPoly), kM, kPoly), 0u) << e;
    }
}

TEST(BootRomEcc, IsLinearAndTheCodeIsBuiltOnce)
{
    const std::vector<u8> a = bchref::pattern(kBootRomEccDataBytes, 11);
    const std::vector<u8> b = bchref::pattern(kBootRomEccDataBytes, 12);
    std::vector<u8> x(a.size());
    // The parity of an XOR must equal the XOR of the parities, since the encoding is a remainder
    // over GF(2) with no constant added.
    for (std::size_t i = 0; i < a.size(); ++i)
        x[i] = a[i] ^ b[i];
    const std::vector<u8> pa = parity_of(a), pb = parity_of(b), px = parity_of(x);
    for (std::size_t i = 0; i < px.size(); ++i)
        EXPECT_EQ(px[i], pa[i] ^ pb[i]);

    // Encoding again must leave the same object behind this pointer. A different address would
    // mean that the code had been built a second time.
    const ecc::BchCode* built = ecc::BchCode::get(kM, kT, kPoly);
    EXPECT_EQ(parity_of(a), pa);
    EXPECT_EQ(ecc::BchCode::get(kM, kT, kPoly), built);
}

} // namespace
