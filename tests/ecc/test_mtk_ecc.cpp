// The MTK spare-area codes: the worked vectors, and every code against a model that walks the
// data bit by bit over its bit addresses.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "ecc/mtk_ecc.h"
#include "tests/ecc/mtk_ecc_model.h"

namespace {

using Bytes = std::vector<u8>;

Bytes data_with(std::size_t size, std::size_t index, u8 value, u8 fill = 0)
{
    // The index must be below size; it is not checked.
    Bytes d(size, fill);
    d[index] = value;
    return d;
}

Bytes abc(std::size_t size)
{
    Bytes d(size, 0);
    d[0] = 'a';
    d[1] = 'b';
    d[2] = 'c';
    return d;
}

Bytes get_ecc_val(const Bytes& d)
{
    // The 0x5A fill makes an unwritten code byte visible, above all where zeros are expected.
    // GetECCVal takes the data first, whereas the three make_ecc functions below take the code
    // buffer first.
    Bytes e(4, 0x5A);
    ecc::GetECCVal(d.data(), e.data());
    return e;
}
Bytes ecc256(const Bytes& d)
{
    Bytes e(3, 0x5A);
    ecc::make_ecc_256_ECC2(e.data(), d.data());
    return e;
}
Bytes ecc256_le(const Bytes& d)
{
    Bytes e(4, 0x5A);
    ecc::make_ecc_256_LE(e.data(), d.data());
    return e;
}
Bytes ecc8(const Bytes& d)
{
    Bytes e(2, 0x5A);
    ecc::make_ecc_8_ECC2(e.data(), d.data());
    return e;
}

} // namespace

TEST(MtkEcc, WorkedVectors)
{
    EXPECT_EQ(get_ecc_val(Bytes(512, 0x00)), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(get_ecc_val(Bytes(512, 0xFF)), (Bytes{0, 0, 0, 0}));
    // The 4096 data bits have 12-bit addresses. Address 0 flips the twelve parities for address
    // bits that are 0, held in the first two bytes, and address 4095 flips the twelve in the last
    // two.
    EXPECT_EQ(get_ecc_val(data_with(512, 0, 0x01)), (Bytes{0xFF, 0x0F, 0x00, 0x00}));
    EXPECT_EQ(get_ecc_val(data_with(512, 511, 0x80)), (Bytes{0x00, 0x00, 0xFF, 0x0F}));
    // The XOR of the addresses of the set bits in "abc" is 3 ^ 10 ^ 2 = 0x0B. There are ten set
    // bits, an even number, so the XOR of the complemented addresses is 0x0B too and both halves
    // agree.
    EXPECT_EQ(get_ecc_val(abc(512)), (Bytes{0x0B, 0x00, 0x0B, 0x00}));

    EXPECT_EQ(ecc256(Bytes(256, 0x00)), (Bytes{0x7F, 0xF7, 0xFF}));
    EXPECT_EQ(ecc256(Bytes(256, 0xFF)), (Bytes{0x7F, 0xF7, 0xFF}));
    EXPECT_EQ(ecc256(data_with(256, 0, 0x01)), (Bytes{0x00, 0x07, 0xFF}));
    EXPECT_EQ(ecc256(abc(256)), (Bytes{0x7F, 0x47, 0xF4}));

    EXPECT_EQ(ecc256_le(Bytes(256, 0x00)), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(ecc256_le(Bytes(256, 0xFF)), (Bytes{0, 0, 0, 0}));
    // The halves lie the other way round from GetECCVal: address 0 shows in the last two bytes and
    // address 2047 in the first two. Eleven address bits give 0x7FF in each.
    EXPECT_EQ(ecc256_le(data_with(256, 0, 0x01)), (Bytes{0x00, 0x00, 0xFF, 0x07}));
    EXPECT_EQ(ecc256_le(data_with(256, 255, 0x80)), (Bytes{0xFF, 0x07, 0x00, 0x00}));

    EXPECT_EQ(ecc8(Bytes(8, 0x00)), (Bytes{0x7F, 0x7F}));
    EXPECT_EQ(ecc8(Bytes(8, 0xFF)), (Bytes{0x7F, 0x7F}));
    EXPECT_EQ(ecc8(data_with(8, 0, 0x01)), (Bytes{0x00, 0x7F}));
    // The same 0x0B as in the 512-byte case, taken out of the 0x7F that uniform data gives, leaves
    // 0x74 in both bytes.
    EXPECT_EQ(ecc8(abc(8)), (Bytes{0x74, 0x74}));
}

TEST(MtkEcc, EveryCodeMatchesTheBitwiseModelOnRandomData)
{
    std::mt19937 rng(67);
    std::uniform_int_distribution<int> byte(0, 255);
    auto random = [&](std::size_t n) {
        Bytes d(n);
        for (u8& b : d)
            b = static_cast<u8>(byte(rng));
        return d;
    };
    for (int round = 0; round < 40; ++round) {
        const Bytes d512 = random(512);
        const auto e4 = mtkmodel::ecc512(d512.data());
        EXPECT_EQ(get_ecc_val(d512), Bytes(e4.begin(), e4.end()));
        // One 256-byte block feeds both 256-byte codes, so their two layouts are checked on the
        // same data.
        const Bytes d256 = random(256);
        const auto e3 = mtkmodel::ecc256(d256.data());
        EXPECT_EQ(ecc256(d256), Bytes(e3.begin(), e3.end()));
        const auto e4le = mtkmodel::ecc256_le(d256.data());
        EXPECT_EQ(ecc256_le(d256), Bytes(e4le.begin(), e4le.end()));
        const Bytes d8 = random(8);
        const auto e2 = mtkmodel::ecc8(d8.data());
        EXPECT_EQ(ecc8(d8), Bytes(e2.begin(), e2.end()));
    }
}
