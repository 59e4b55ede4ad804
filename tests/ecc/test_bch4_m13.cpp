// The BCH-4 sector code of the MBBS table pages: its check values, its generator, and agreement
// with the independent bit-serial model of the narrow-sense code over the same field.
#include <gtest/gtest.h>

#include <vector>

#include "ecc/bch4_m13.h"
#include "support/HexBytes.h"
#include "tests/ecc/bch_reference.h"

namespace {
constexpr unsigned kM = 13, kT = 4;
constexpr u32 kPoly = 0x2E91; // x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1

std::vector<u8> parity(const std::vector<u8>& data)
{
    std::vector<u8> p(8, 0xA5);
    ecc::BCH_4bits_m13(data, p);
    return p;
}

} // namespace

TEST(Bch4M13, CheckValues)
{
    std::vector<u8> one(512, 0);
    one[511] = 0x01;
    EXPECT_EQ(parity(one), testsupport::Hex("38 1A 10 BD A2 D8 F0 00"));
    EXPECT_EQ(parity(std::vector<u8>(512, 0xFF)), testsupport::Hex("E6 AB A8 AE 6F 98 90 00"));
    EXPECT_EQ(parity(std::vector<u8>(512, 0x00)), std::vector<u8>(8, 0));
}

// The generator is the product of the minimal polynomials of alpha, alpha^3, alpha^5, alpha^7:
// degree 52, its lower coefficients the value 0x381A10BDA2D8F.
TEST(Bch4M13, AgreesWithTheNarrowSenseCode)
{
    const bchref::Bits g = bchref::generator(kM, kPoly, kT);
    ASSERT_EQ(g.size(), 53u);
    u64 low = 0;
    for (std::size_t i = 52; i-- > 0;)
        low = low << 1 | g[i];
    EXPECT_EQ(low, 0x381A10BDA2D8Full);
    for (u32 seed = 1; seed <= 4; ++seed) {
        const std::vector<u8> data = bchref::pattern(512, seed);
        const std::vector<u8> p = parity(data);
        EXPECT_EQ(p, bchref::msb_first_parity(data, kM, kPoly, kT, 8)) << seed;
        bchref::Bits rem(52);
        for (std::size_t i = 0; i < 52; ++i)
            rem[51 - i] = static_cast<u8>(p[i / 8] >> (7 - i % 8) & 1);
        EXPECT_TRUE(bchref::syndromes_zero(bchref::stream_of(data, false), rem, kM, kPoly, kT)) << seed;
    }
}
