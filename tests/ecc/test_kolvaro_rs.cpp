// The Kolvaro chunk parity against its worked values and against the code's six-symbol shift
// register with the generator's coefficients alpha^966, alpha^303, alpha^603, alpha^308,
// alpha^976 and alpha^15, run here over a field built by shift and add.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "ecc/kolvaro_rs.h"
#include "tests/ecc/bch_reference.h"

namespace {
constexpr unsigned kM = 10;
constexpr u32 kPoly = 0x409; // x^10 + x^3 + 1

std::array<u8, 8> RegisterParity(const std::vector<u8>& chunk)
{
    const auto a = [](u64 e) { return bchref::gf_pow(2, e, kM, kPoly); };
    const std::array<u32, 6> g = {a(966), a(303), a(603), a(308), a(976), a(15)};
    std::array<u32, 6> r{};
    for (u8 byte : chunk) {
        u32 s = 0;
        for (unsigned j = 0; j < 8; ++j)
            s |= u32{(byte >> j) & 1u} << (9 - j);
        const u32 f = s ^ r[0];
        for (std::size_t i = 0; i < 5; ++i)
            r[i] = r[i + 1] ^ bchref::gf_mul(f, g[i], kM, kPoly);
        r[5] = bchref::gf_mul(f, g[5], kM, kPoly);
    }
    u64 bits = 0;
    for (u32 v : r)
        for (unsigned j = 0; j < 10; ++j)
            bits = bits << 1 | ((v >> j) & 1u);
    std::array<u8, 8> out;
    for (std::size_t i = 0; i < 8; ++i)
        out[i] = static_cast<u8>(bits >> (56 - 8 * i));
    return out;
}

std::array<u8, 8> Parity(const std::vector<u8>& chunk)
{
    std::array<u8, 8> out;
    ecc::kolvaro_rs_parity(std::span<const u8, 520>(chunk.data(), 520), out);
    return out;
}
} // namespace

TEST(KolvaroRs, WorkedChunks)
{
    EXPECT_EQ(Parity(std::vector<u8>(520, 0x00)), (std::array<u8, 8>{}));
    EXPECT_EQ(Parity(std::vector<u8>(520, 0xFF)), (std::array<u8, 8>{0x0A, 0xDD, 0xC5, 0xF4, 0x61, 0x41, 0xF2, 0xCB}));
}

TEST(KolvaroRs, IsTheShiftRegisters)
{
    std::mt19937 gen(118);
    for (int n = 0; n < 4; ++n) {
        std::vector<u8> chunk(520);
        for (auto& b : chunk)
            b = static_cast<u8>(gen());
        EXPECT_EQ(Parity(chunk), RegisterParity(chunk));
    }
    EXPECT_EQ(RegisterParity(std::vector<u8>(520, 0xFF)),
              (std::array<u8, 8>{0x0A, 0xDD, 0xC5, 0xF4, 0x61, 0x41, 0xF2, 0xCB}));
}
