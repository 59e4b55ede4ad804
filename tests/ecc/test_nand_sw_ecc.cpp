// The FlashFX Pro 3.3 software Hamming code against its bit definitions, computed bit by bit.
#include <gtest/gtest.h>

#include <vector>

#include "ecc/nand_sw_ecc.h"
#include "tests/ecc/bch_reference.h"

namespace {

u32 Model(const std::vector<u8>& data)
{
    u32 r = 0;
    for (u32 i = 0; i < data.size(); ++i) {
        // Bits 0 to 2 and 3 to 11 of the result are parities over the bit position and byte index
        // bits that are 1. Bits 12 to 14 and 15 to 23 are the same for those that are 0. A lone
        // bit 0 in byte 0 therefore sets bits 12 to 23, 0x00FFF000.
        const u32 d = data[i];
        const auto b = [d](int k) { return (d >> k) & 1u; };
        const u32 h = static_cast<u32>(__builtin_parity(d));
        r ^= (b(1) ^ b(3) ^ b(5) ^ b(7)) | (b(2) ^ b(3) ^ b(6) ^ b(7)) << 1 | (b(4) ^ b(5) ^ b(6) ^ b(7)) << 2;
        r ^= (b(0) ^ b(2) ^ b(4) ^ b(6)) << 12 | (b(0) ^ b(1) ^ b(4) ^ b(5)) << 13 | (b(0) ^ b(1) ^ b(2) ^ b(3)) << 14;
        // Nine index bits cover 512 bytes. Bytes of even parity have h = 0 and change nothing
        // here.
        for (u32 a = 0; a < 9; ++a) {
            const u32 ai = (i >> a) & 1u;
            r ^= (h & ai) << (3 + a);
            r ^= (h & (ai ^ 1)) << (15 + a);
        }
    }
    return r;
}

TEST(NandSwEcc, KnownValuesAndModel)
{
    EXPECT_EQ(ecc::NANDCalcSwEcc(std::vector<u8>(512, 0xFF)), 0u);
    std::vector<u8> one(512, 0);
    one[0] = 0x01;
    EXPECT_EQ(ecc::NANDCalcSwEcc(one), 0x00FFF000u);
    // The stored form is not the value's bytes in order, which would be 00 F0 FF from the low end.
    EXPECT_EQ(ecc::NANDSwEccStored(0x00FFF000u), (std::array<u8, 3>{0xFF, 0x0F, 0x00}));
    EXPECT_EQ(ecc::NANDCalcSwEcc({}), 0u);
    for (u32 seed = 1; seed < 6; ++seed) {
        const std::vector<u8> data = bchref::pattern(512, seed);
        EXPECT_EQ(ecc::NANDCalcSwEcc(data), Model(data)) << seed;
    }
}

} // namespace
