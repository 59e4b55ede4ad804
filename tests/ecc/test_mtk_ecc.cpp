// The MTK spare-area codes: the worked vectors, and every code against a model that walks the
// data bit by bit over its bit addresses.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "ecc/mtk_ecc.h"

namespace {

using Bytes = std::vector<u8>;

Bytes data_with(std::size_t size, std::size_t index, u8 value, u8 fill = 0)
{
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
Bytes ecc8(const Bytes& d)
{
    Bytes e(2, 0x5A);
    ecc::make_ecc_8_ECC2(e.data(), d.data());
    return e;
}

// P_k, Q_k and T by walking every data bit.
struct Model {
    u32 P = 0, Q = 0;
    unsigned T = 0;
};
Model model(const Bytes& d, unsigned address_bits)
{
    Model m;
    for (std::size_t i = 0; i < d.size(); ++i)
        for (unsigned b = 0; b < 8; ++b) {
            const unsigned bit = (d[i] >> b) & 1u;
            const std::size_t a = 8 * i + b;
            m.T ^= bit;
            for (unsigned k = 0; k < address_bits; ++k) {
                if ((a >> k) & 1u)
                    m.P ^= bit << k;
                else
                    m.Q ^= bit << k;
            }
        }
    return m;
}

} // namespace

TEST(MtkEcc, WorkedVectors)
{
    EXPECT_EQ(get_ecc_val(Bytes(512, 0x00)), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(get_ecc_val(Bytes(512, 0xFF)), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(get_ecc_val(data_with(512, 0, 0x01)), (Bytes{0xFF, 0x0F, 0x00, 0x00}));
    EXPECT_EQ(get_ecc_val(data_with(512, 511, 0x80)), (Bytes{0x00, 0x00, 0xFF, 0x0F}));
    EXPECT_EQ(get_ecc_val(abc(512)), (Bytes{0x0B, 0x00, 0x0B, 0x00}));

    EXPECT_EQ(ecc256(Bytes(256, 0x00)), (Bytes{0x7F, 0xF7, 0xFF}));
    EXPECT_EQ(ecc256(Bytes(256, 0xFF)), (Bytes{0x7F, 0xF7, 0xFF}));
    EXPECT_EQ(ecc256(data_with(256, 0, 0x01)), (Bytes{0x00, 0x07, 0xFF}));
    EXPECT_EQ(ecc256(abc(256)), (Bytes{0x7F, 0x47, 0xF4}));

    EXPECT_EQ(ecc8(Bytes(8, 0x00)), (Bytes{0x7F, 0x7F}));
    EXPECT_EQ(ecc8(Bytes(8, 0xFF)), (Bytes{0x7F, 0x7F}));
    EXPECT_EQ(ecc8(data_with(8, 0, 0x01)), (Bytes{0x00, 0x7F}));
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
        const Model m12 = model(d512, 12);
        EXPECT_EQ(get_ecc_val(d512), (Bytes{static_cast<u8>(m12.Q), static_cast<u8>(m12.Q >> 8),
                                            static_cast<u8>(m12.P), static_cast<u8>(m12.P >> 8)}));

        const Bytes d256 = random(256);
        const Model m11 = model(d256, 11);
        const u32 e = (~m11.P & 0x7FFu) | ((~m11.Q & 0x7FFu) << 12);
        EXPECT_EQ(ecc256(d256), (Bytes{static_cast<u8>(e >> 16), static_cast<u8>(e >> 8), static_cast<u8>(e)}));

        const Bytes d8 = random(8);
        const Model m6 = model(d8, 6);
        EXPECT_EQ(ecc8(d8), (Bytes{static_cast<u8>((~m6.Q & 0x3Fu) | ((m6.T ^ 1u) << 6)),
                                   static_cast<u8>((~m6.P & 0x3Fu) | 0x40u)}));
    }
}
