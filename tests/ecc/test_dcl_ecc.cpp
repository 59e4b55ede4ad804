// The Datalight byte-run code: its tables against their rules, its worked values, and on
// 256-byte runs the SmartMedia Hamming parity, worked out here bit by bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <random>
#include <vector>

#include "ecc/dcl_ecc.h"
#include "support/SmartMediaModel.h"

namespace {
u32 Code(const std::vector<u8>& run) { return ecc::dcl_ecc_generate(run); }

// Parity of the bits `mask` of v.
unsigned Parity(unsigned v, unsigned mask) { return static_cast<unsigned>(std::popcount(v & mask)) & 1; }

std::array<u8, 3> SmartMedia(const std::vector<u8>& run) { return testsupport::SmartMediaModel(run); }
} // namespace

TEST(DclEcc, TablesFollowTheirRules)
{
    for (unsigned v = 0; v < 256; ++v) {
        const unsigned want = Parity(v, 0x55) | Parity(v, 0xAA) << 1 | Parity(v, 0x33) << 2 | Parity(v, 0xCC) << 3 |
                              Parity(v, 0x0F) << 4 | Parity(v, 0xF0) << 5 | Parity(v, 0xFF) << 6;
        EXPECT_EQ(ecc::ECC_CP_TABLE[v], want) << v;
    }
    EXPECT_EQ(std::vector<u8>(ecc::ECC_CP_TABLE.begin(), ecc::ECC_CP_TABLE.begin() + 8),
              std::vector<u8>({0x00, 0x55, 0x56, 0x03, 0x59, 0x0C, 0x0F, 0x5A}));
    EXPECT_EQ(ecc::ECC_CP_TABLE[0xFF], 0x00);
    for (unsigned n = 0; n < 16; ++n) {
        unsigned want = 0;
        for (unsigned k = 0; k < 4; ++k)
            want |= ((n >> k) & 1) << (2 * k);
        EXPECT_EQ(ecc::merge[n], want) << n;
    }
}

TEST(DclEcc, WorkedValues)
{
    EXPECT_EQ(Code({'a', 'b', 'c'}), 0xFFFFFF30u);
    EXPECT_EQ(Code({}), 0xFFFFFFFFu);
    EXPECT_EQ(Code(std::vector<u8>(512, 0x00)), 0xFFFFFFFFu);
    EXPECT_EQ(Code(std::vector<u8>(512, 0xFF)), 0xFFFFFFFFu);
    std::vector<u8> run(512, 0x00);
    run[0] = 0x01;
    EXPECT_EQ(Code(run), 0xAAAAAAAAu);
    run[0] = 0x00;
    run[511] = 0x01;
    EXPECT_EQ(Code(run), 0xAA55556Au);
}

// Byte-index bits 13 and up are not covered: a byte at index 8192 counts as one at index 0.
TEST(DclEcc, LongRunsDropTheHighIndexBits)
{
    std::vector<u8> low(8193, 0x00), high(8193, 0x00);
    low[0] = 0x01;
    high[8192] = 0x01;
    EXPECT_EQ(Code(low), Code(high));
    EXPECT_EQ(Code(low), 0xAAAAAAAAu);
}

TEST(DclEcc, IsTheInvertedSmartMediaParityOn256ByteRuns)
{
    std::mt19937 rng(76);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<u8> run(256);
        for (u8& b : run)
            b = static_cast<u8>(rng());
        if (trial % 3 == 0) { // single-bit runs, where a wrong line parity shows clearly
            std::fill(run.begin(), run.end(), u8{0});
            run[rng() % 256] = static_cast<u8>(1u << (rng() % 8));
        }
        const u32 e = Code(run);
        const std::array<u8, 3> sm = SmartMedia(run);
        EXPECT_EQ(static_cast<u8>(e >> 6), sm[0]) << trial;
        EXPECT_EQ(static_cast<u8>(e >> 14), sm[1]) << trial;
        EXPECT_EQ(static_cast<u8>(((e & 0x3F) << 2) | 3), sm[2]) << trial;
        // Index bits 8 to 12 are clear in every byte: their "clear" parity is the whole run's,
        // their "set" parity covers nothing.
        unsigned total = 0;
        for (u8 b : run)
            total ^= Parity(b, 0xFF);
        for (unsigned k = 8; k <= 12; ++k) {
            EXPECT_EQ((e >> (6 + 2 * k)) & 1, total ^ 1u) << trial << " k " << k;
            EXPECT_EQ((e >> (7 + 2 * k)) & 1, 1u) << trial << " k " << k;
        }
    }
}
