// The SmartMedia code of a 256-byte section: its worked vectors, and random sections against a
// model built from the code's definition (XOR of the indexes of the odd-parity bytes).
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <random>

#include "ecc/smartmedia_ecc.h"

namespace {
using Section = std::array<u8, 256>;

std::array<u8, 3> Stored(const Section& s)
{
    const ecc::SmartMediaCode c = ecc::SmartMediaEcc21(s);
    return {c.L, c.H, c.C};
}

// R1 = XOR of the indexes of the bytes with an odd number of 1 bits, R0 = XOR of 255 - index;
// H interleaves bits 7 .. 4 of R1 (odd bits) and R0 (even bits), L bits 3 .. 0; C holds the
// column parities in bits 7 .. 2; all inverted, C's bits 1 and 0 set.
std::array<u8, 3> Model(const Section& s)
{
    unsigned r1 = 0, r0 = 0, all = 0;
    for (unsigned i = 0; i < 256; ++i) {
        all ^= s[i];
        if (std::popcount(s[i]) & 1) {
            r1 ^= i;
            r0 ^= 255 - i;
        }
    }
    auto half = [&](unsigned from) {
        unsigned v = 0;
        for (unsigned k = 0; k < 4; ++k)
            v |= ((r1 >> (from + k)) & 1) << (2 * k + 1) | ((r0 >> (from + k)) & 1) << (2 * k);
        return static_cast<u8>(~v);
    };
    const unsigned masks[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    unsigned c = 0;
    for (unsigned k = 0; k < 6; ++k)
        c |= (static_cast<unsigned>(std::popcount(all & masks[k])) & 1) << (k + 2);
    return {half(0), half(4), static_cast<u8>(~c | 3)};
}
} // namespace

TEST(SmartMediaEcc, WorkedVectors)
{
    Section s{};
    EXPECT_EQ(Stored(s), (std::array<u8, 3>{0xFF, 0xFF, 0xFF}));
    s.fill(0xFF);
    EXPECT_EQ(Stored(s), (std::array<u8, 3>{0xFF, 0xFF, 0xFF}));
    s.fill(0);
    s[0] = 0x01;
    EXPECT_EQ(Stored(s), (std::array<u8, 3>{0xAA, 0xAA, 0xAB}));
    s[0] = 0;
    s[128] = 0x01;
    EXPECT_EQ(Stored(s), (std::array<u8, 3>{0xAA, 0x6A, 0xAB}));
}

TEST(SmartMediaEcc, MatchesItsDefinitionOnRandomSections)
{
    std::mt19937 rng(261);
    for (int n = 0; n < 200; ++n) {
        Section s;
        for (u8& b : s)
            b = static_cast<u8>(rng());
        EXPECT_EQ(Stored(s), Model(s)) << n;
    }
}
