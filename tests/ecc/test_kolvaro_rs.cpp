// The Kolvaro chunk parity against its worked values and against the code's own six-symbol
// shift register.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "ecc/kolvaro_rs.h"
#include "tests/ecc/kolvaro_model.h"

namespace {
using kolvaromodel::RegisterParity;

std::array<u8, 8> Parity(const std::vector<u8>& chunk)
{
    // The span has a fixed length of 520 and is built from a bare pointer, so the caller must pass
    // at least 520 bytes; nothing here checks it.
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
    // The fixed seed gives the same four chunks on each run, so a failure can be repeated.
    std::mt19937 gen(118);
    for (int n = 0; n < 4; ++n) {
        std::vector<u8> chunk(520);
        for (auto& b : chunk)
            b = static_cast<u8>(gen());
        EXPECT_EQ(Parity(chunk), RegisterParity(chunk));
    }
    // The model is held to the worked value too, so its agreement with the codec is not the only
    // evidence for either.
    EXPECT_EQ(RegisterParity(std::vector<u8>(520, 0xFF)),
              (std::array<u8, 8>{0x0A, 0xDD, 0xC5, 0xF4, 0x61, 0x41, 0xF2, 0xCB}));
}
