// RS(520, 512) over GF(2^10): the field record, its bit-serial product against the shared
// field's tables, the generator, the sector check values and the code word definition
// (roots alpha^1 .. alpha^8, checked with arithmetic of the test's own).
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

#include "ecc/ReedSolomonECC.h"
#include "ecc/gf2m.h"
#include "tests/ecc/rs_reference.h"

namespace {

using Parity = std::array<u8, 10>;
using Sector = std::vector<u8>;
constexpr unsigned kM = 10;
constexpr u32 kPoly = 0x409;

const ReedSolomonECC& rs()
{
    static const ReedSolomonECC code(520, 512, 4, BinaryGaloisField(10));
    return code;
}

Parity encode(const Sector& s)
{
    Parity p{};
    EXPECT_TRUE(rs().Encode(s, p));
    return p;
}

TEST(BinaryGaloisField, TablesOfTheDegree10Field)
{
    const BinaryGaloisField f(10);
    EXPECT_EQ(f.m_PrimPoly, 0x409u);
    EXPECT_EQ(f.m_Alpha, 2u);
    EXPECT_EQ(f.m_NumElements, 1024u);
    EXPECT_EQ(f.m_Elements[0], 0);
    EXPECT_EQ(f.m_Elements[1023], 1023);
    EXPECT_EQ(f.m_AlphaTable[0], 1);
    EXPECT_EQ(f.m_AlphaTable[10], 0x9); // x^10 = x^3 + 1
    EXPECT_EQ(f.m_AlphaTable[1023], 1);
    // Zero has no logarithm; its entry holds 1, the same as the entry of alpha, so a product
    // through this table has to test for zero first. The logarithm of 1 is kept as 1023, not 0,
    // which is the same power because alpha^1023 = 1.
    EXPECT_EQ(f.m_IndexTable[0], 1);
    EXPECT_EQ(f.m_IndexTable[1], 1023);
    EXPECT_EQ(f.m_IndexTable[2], 1);
    EXPECT_EQ(f.AlphaFromIndex(1023), 1u);
    // Exponents are taken modulo 1023: 1024 becomes 1 and gives alpha = 2, and -1 becomes 1022,
    // the inverse of alpha.
    EXPECT_EQ(f.AlphaFromIndex(1024), 2u);
    EXPECT_EQ(f.AlphaFromIndex(-1), f.m_AlphaTable[1022]);
    // The result is the index of the highest set bit, the degree of the polynomial; 0 and 1 both
    // give 0.
    EXPECT_EQ(BinaryGaloisField::Order(0), 0);
    EXPECT_EQ(BinaryGaloisField::Order(1), 0);
    EXPECT_EQ(BinaryGaloisField::Order(0x409), 10);
    EXPECT_EQ(BinaryGaloisField::Order(0x80000000u), 31);

    const BinaryGaloisField copy(f);
    EXPECT_EQ(copy.m_AlphaTable, f.m_AlphaTable);
    EXPECT_EQ(copy.m_IndexTable, f.m_IndexTable);
    EXPECT_THROW(BinaryGaloisField(11), std::invalid_argument);
    EXPECT_THROW(BinaryGaloisField(1), std::invalid_argument);
}

TEST(BinaryGaloisField, BitSerialProductAgreesWithTheTableProductForEveryPair)
{
    const BinaryGaloisField f(10);
    const ecc::GaloisField* table = ecc::GaloisField::get(kM, kPoly);
    ASSERT_NE(table, nullptr);
    // Covers all 2^20 pairs, zero operands included. The plain comparison avoids a million
    // assertions, and FAIL ends the test at the first pair that differs.
    for (u32 a = 0; a < 1024; ++a)
        for (u32 b = 0; b < 1024; ++b)
            if (f.Multiply(a, b) != table->mul(a, b))
                FAIL() << a << " * " << b;
}

TEST(ReedSolomonECC, GeneratorCoefficients)
{
    const u32 expected[9] = {836, 587, 58, 928, 663, 323, 51, 510, 1};
    const ecc::ReedSolomonEncoder* shared = ecc::ReedSolomonEncoder::get(kM, kPoly, 8);
    ASSERT_NE(shared, nullptr);
    for (unsigned k = 0; k < 9; ++k) {
        EXPECT_EQ(rs().m_GenPoly[k], expected[k]) << k;
        EXPECT_EQ(shared->generator(k), expected[k]) << k;
    }
    // The constant term is the product of the roots alpha^1 .. alpha^8, whose exponents add up to
    // 36.
    EXPECT_EQ(rs().m_GenPoly[0], rs().m_Field.AlphaFromIndex(36));
    EXPECT_EQ(rs().m_CodeLen, 520u);
    EXPECT_EQ(rs().m_DataLen, 512u);
    EXPECT_EQ(rs().m_ErrCap, 4u);
    EXPECT_EQ(rs().ParityBytes(), 10u);
}

TEST(ReedSolomonECC, SectorCheckValues)
{
    Sector fc(512, 0xFF);
    fc[0] = 0xFC;
    Sector counting(512);
    for (std::size_t j = 0; j < 512; ++j)
        counting[j] = static_cast<u8>(j);
    // Nothing is inverted in this code: a sector of zeros has zero parity, while an erased one is
    // a word of nonzero symbols and has a parity of its own.
    const struct {
        const char* name;
        Sector sector;
        Parity parity;
    } cases[] = {
        {"all 0xFF", Sector(512, 0xFF), {0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14}},
        {"zeros", Sector(512, 0), {}},
        {"0xFC then 0xFF", fc, {0xDB, 0xE7, 0xBD, 0x62, 0x62, 0x64, 0x6D, 0xAA, 0x1B, 0x80}},
        {"counting", counting, {0xAC, 0x00, 0xF4, 0x5E, 0x75, 0x52, 0x52, 0xB5, 0xBC, 0x78}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encode(c.sector), c.parity) << c.name;
}

TEST(ReedSolomonECC, CodeWordsHaveTheRootsAlpha1ToAlpha8AndTheCodeIsLinear)
{
    for (u32 seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        const Sector a = bchref::pattern(512, seed);
        const Sector b = bchref::pattern(512, seed + 50);
        const Parity pa = encode(a);
        rsref::Symbols word(a.begin(), a.end()); // byte 0 the coefficient of x^519
        const rsref::Symbols p = rsref::symbols_of(pa, 80, 0, kM, 8); // p0 .. p7
        // The stored parity starts with p0, the lowest power, while the word starts with the
        // highest, hence the reversed iterators.
        word.insert(word.end(), p.rbegin(), p.rend());
        EXPECT_TRUE(rsref::has_roots(word, 8, kM, kPoly));

        Sector x(512);
        for (std::size_t i = 0; i < 512; ++i)
            x[i] = a[i] ^ b[i];
        // The parity of a XOR b has to be the XOR of the two parities. This relies on data and
        // parity being stored as they are, without a complement.
        const Parity pb = encode(b), px = encode(x);
        for (std::size_t i = 0; i < pa.size(); ++i)
            EXPECT_EQ(px[i], pa[i] ^ pb[i]);
    }
}

TEST(ReedSolomonECC, RefusesWrongLengthsAndParameters)
{
    Parity untouched;
    untouched.fill(0x5A);
    Parity p = untouched;
    EXPECT_FALSE(rs().Encode(Sector(511, 0xFF), p));
    EXPECT_FALSE(rs().Encode(Sector(512, 0xFF), std::span<u8>(p).first(9)));
    EXPECT_EQ(p, untouched);
    const BinaryGaloisField f(10);
    // Five correctable errors need 10 parity symbols where 520 - 512 gives 8, and 521 - 512 gives
    // 9 where four errors need 8. 1024 symbols exceed the 1023 of the degree 10 field, and a field
    // of degree 7 allows no more than 127.
    EXPECT_THROW(ReedSolomonECC(520, 512, 5, f), std::invalid_argument);
    EXPECT_THROW(ReedSolomonECC(521, 512, 4, f), std::invalid_argument);
    EXPECT_THROW(ReedSolomonECC(1024, 1016, 4, f), std::invalid_argument);
    EXPECT_THROW(ReedSolomonECC(520, 512, 4, BinaryGaloisField(7)), std::invalid_argument);
}

} // namespace
