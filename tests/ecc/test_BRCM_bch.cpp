// The BCH encoder with looked-up generators, the 528-byte code word and the 4-byte swap.
#include <gtest/gtest.h>

#include <vector>

#include "ecc/BRCM_bch.h"
#include "tests/ecc/bch_reference.h"

namespace {

// Runs the encoder on an 80-byte buffer prefilled with 0xA5 and cuts the result to the length it
// reports. A byte the encoder counts but does not write therefore stays 0xA5 and fails the
// comparison. The largest length expected here is 70 bytes, at t = 40.
std::vector<u8> general(const std::vector<u8>& data, int t, unsigned char* len_out = nullptr)
{
    std::vector<u8> ecc(80, 0xA5);
    unsigned char len = 0;
    // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a function
    // returning void.
    EXPECT_EQ(BCH_ECC_General(data.data(), ecc.data(), t, &len), 0);
    if (len_out)
        *len_out = len;
    ecc.resize(len);
    return ecc;
}

std::vector<u8> data_with(std::size_t size, std::size_t index, u8 value)
{
    std::vector<u8> d(size, 0);
    d[index] = value;
    return d;
}

// Generator table of (m, t) as bits, index = power of x.
bchref::Bits table_bits(const GtxTable& table)
{
    const auto w = table.words();
    return bchref::Bits(w.begin(), w.end());
}

TEST(BrcmBch, GeneralCheckValues)
{
    // For t = 4 the message has k = 4224 - 56 = 4168 bits, so data[520] is the last of 521 bytes
    // and its bit 0 is the coefficient of x^0. The parity of that message is the generator without
    // its top term, which is why the same seven bytes return as low56 in GeneratorTables. For t =
    // 8, k = 4112 gives 514 bytes and 14 parity bytes.
    const struct {
        const char* name;
        int t;
        std::vector<u8> data;
        std::vector<u8> parity;
    } cases[] = {
        {"t = 4, data[520] = 0x01", 4, data_with(521, 520, 0x01), {0xB9, 0x8B, 0x3A, 0x06, 0x37, 0x5B, 0x75}},
        {"t = 8, data[513] = 0x01", 8, data_with(514, 513, 0x01),
         {0x22, 0xEA, 0xF2, 0x23, 0x6D, 0x97, 0xDF, 0xF3, 0xD9, 0x7D, 0xEA, 0x43, 0x3B, 0x7D}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char len = 0;
        EXPECT_EQ(general(c.data, c.t, &len), c.parity);
        EXPECT_EQ(len, c.parity.size());
    }
}

TEST(BrcmBch, GeneralLengthsAndZeroDataForEveryT)
{
    for (int t = 1; t <= 40; ++t) {
        // The data shares a fixed 528-byte word (4224 bits) with 14 parity bits per unit of t. The
        // parity takes the bytes that whole data bytes leave free: t = 1 gives k = 4210, k / 8 =
        // 526 and 2 bytes, while t = 40 gives k = 3664, k / 8 = 458 and 70 bytes.
        const int k = 4224 - 14 * t;
        unsigned char len = 0;
        const std::vector<u8> ecc = general(std::vector<u8>(528, 0), t, &len);
        EXPECT_EQ(len, 528 - k / 8) << t;
        EXPECT_EQ(ecc, std::vector<u8>(len, 0)) << t;
    }
    unsigned char len = 0;
    general(std::vector<u8>(528, 0), 40, &len);
    EXPECT_EQ(len, 70);
}

TEST(BrcmBch, GeneralMatchesTheBitSerialDivision)
{
    // The values mix both alignments: 14 t is a whole number of bytes for t = 4, 8 and 40, while t
    // = 1, 3 and 17 leave 2, 6 and 2 spare bits above the parity.
    for (int t : {1, 3, 4, 8, 17, 40}) {
        SCOPED_TRACE(testing::Message() << "t = " << t);
        const int k = 4224 - 14 * t;
        const std::size_t data_bytes = static_cast<std::size_t>(k / 8);
        const std::vector<u8> data = bchref::pattern(data_bytes, static_cast<u32>(t));
        // Message: the data bits, most significant first, then zero bits up to k.
        bchref::Bits message = bchref::stream_of(data, false);
        // For t = 1 the 526 bytes give 4208 bits and k is 4210, so two zeros are added; for t = 4
        // the length is already 4168. Without them the remainder would belong to a shifted
        // message.
        message.resize(static_cast<std::size_t>(k), 0);
        const bchref::Bits g = bchref::generator(14, 0x5803, static_cast<unsigned>(t));
        const bchref::Bits r = bchref::remainder(message, g);
        const std::vector<u8> ecc = general(data, t);
        // ecc as a big-endian number: bit p = parity coefficient x^p (0 above the parity).
        for (std::size_t p = 0; p < 8 * ecc.size(); ++p) {
            const u8 bit = (ecc[ecc.size() - 1 - p / 8] >> (p % 8)) & 1;
            // Bits past the remainder must be 0. With t = 3 the parity has 42 coefficients in 6
            // bytes, so p = 42 to 47 take the zero branch instead of reading past r.
            ASSERT_EQ(bit, p < r.size() ? r[p] : 0) << "bit " << p;
        }
        // A second check that is given the field polynomial and t instead of g, so it does not
        // rest on the generator used for the division above.
        EXPECT_TRUE(bchref::syndromes_zero(message, r, 14, 0x5803, static_cast<unsigned>(t)));
    }
    // t = 1: 526 data bytes, 2 parity bytes whose two top bits are 0.
    unsigned char len = 0;
    const std::vector<u8> ecc = general(std::vector<u8>(526, 0xFF), 1, &len);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(ecc[0] & 0xC0, 0);
}

TEST(BrcmBch, GeneratorTables)
{
    // With t = 1 the generator is the field polynomial itself, listed from x^0 upwards: 0x201B has
    // bits 0, 1, 3, 4 and 13 set, and 0x5803 has bits 0, 1, 11, 12 and 14.
    EXPECT_EQ(table_bits(gtx13_1), (bchref::Bits{1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));    // 0x201B
    EXPECT_EQ(table_bits(gtx14_1), (bchref::Bits{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1})); // 0x5803
    // The low 56 coefficients of gtx14_4 as a big-endian number.
    const std::vector<u8> low56 = {0xB9, 0x8B, 0x3A, 0x06, 0x37, 0x5B, 0x75};
    const auto g4 = gtx14_4.words();
    // The degree is 14 * 4 = 56, so there are 57 coefficients. The assertion is fatal because the
    // loop below indexes g4 directly.
    ASSERT_EQ(g4.size(), 57u);
    for (std::size_t p = 0; p < 56; ++p)
        EXPECT_EQ(g4[p], static_cast<u32>((low56[6 - p / 8] >> (p % 8)) & 1)) << p;
    // Sizes are m * t + 1: 13 * 40 + 1 = 521 and 14 * 40 + 1 = 561.
    EXPECT_EQ(gtx13_40.words().size(), 521u);
    EXPECT_EQ(gtx14_40.words().size(), 561u);
    for (int t : {1, 2, 8, 16, 25, 40}) {
        EXPECT_EQ(table_bits(GtxTable{13, t}), bchref::generator(13, 0x201B, static_cast<unsigned>(t))) << t;
        EXPECT_EQ(table_bits(GtxTable{14, t}), bchref::generator(14, 0x5803, static_cast<unsigned>(t))) << t;
    }
    // A field other than the tabulated ones, or t above 40, yields an empty table. The inner
    // parentheses keep the preprocessor from splitting the argument at the comma inside the
    // braces.
    EXPECT_TRUE((GtxTable{12, 4}.words().empty()));
    EXPECT_TRUE((GtxTable{13, 41}.words().empty()));
}

TEST(BrcmBch, ParityBytesBeyondTheParityCarryTheLowMessageBits)
{
    // GF(2^13), t = 2: 26 parity bits in 5 bytes; the 14 bits above them are the message's
    // lowest coefficients, here data bits of the last two bytes.
    const int m = 13, t = 2, k = 800, n = k + m * t;
    const std::vector<u8> data = bchref::pattern(100, 5);
    std::vector<u8> ecc(5, 0xA5);
    ASSERT_EQ(BRCM_bch(data.data(), ecc.data(), m, n, k, t, 100, 5), 0);
    const bchref::Bits message = bchref::stream_of(data, false);
    const bchref::Bits r = bchref::remainder(message, bchref::generator(13, 0x201B, 2));
    for (int p = 0; p < 40; ++p) {
        const u8 bit = (ecc[4 - p / 8] >> (p % 8)) & 1;
        // Above the parity the word goes on with the message from its end: p = 26 is message[799],
        // the last data bit, and p = 39 is message[786].
        const u8 expected = p < 26 ? r[static_cast<std::size_t>(p)] : message[static_cast<std::size_t>(k - 1 - (p - 26))];
        EXPECT_EQ(bit, expected) << p;
    }
}

TEST(BrcmBch, RefusesWhatItCannotEncode)
{
    const std::vector<u8> data(2048, 0x11);
    // Each row breaks one condition and keeps the others consistent, so a refusal can be tied to
    // its cause. The "m 12" row still has n - k = 48 = 12 * 4; "n - k not m t" has 64 where 56 is
    // needed; "data above k / 8" passes 522 bytes where 4168 bits hold 521; "parity above n" asks
    // for 17 bytes, 136 bits, from a word of 130.
    const struct {
        const char* name;
        int m, n, k, t, data_bytes, ecc_bytes;
    } cases[] = {
        {"m 12", 12, 4224, 4176, 4, 522, 6},       {"t 0", 14, 4224, 4224, 0, 528, 0},
        {"t 41", 14, 4224, 3650, 41, 456, 72},     {"n - k not m t", 14, 4224, 4160, 4, 520, 8},
        {"n above 16384", 14, 16440, 16384, 4, 2048, 7}, {"data above k / 8", 14, 4224, 4168, 4, 522, 7},
        {"parity above n", 13, 130, 104, 2, 13, 17},
    };
    for (const auto& c : cases) {
        std::vector<u8> ecc(80, 0xA5);
        EXPECT_EQ(BRCM_bch(data.data(), ecc.data(), c.m, c.n, c.k, c.t, c.data_bytes, c.ecc_bytes), -1) << c.name;
        // A refused call must leave the output alone, so the whole prefilled buffer is compared,
        // not just ecc_bytes of it.
        EXPECT_EQ(ecc, std::vector<u8>(80, 0xA5)) << c.name;
    }
    unsigned char len = 0x33;
    std::vector<u8> ecc(80, 0xA5);
    EXPECT_EQ(BCH_ECC_General(data.data(), ecc.data(), 41, &len), -1);
    // The length is written on success only; after a failure the caller still holds its old value.
    EXPECT_EQ(len, 0x33);
}

TEST(BrcmBch, Swap4Byte)
{
    std::vector<u8> buf = {1, 2, 3, 4, 5, 6, 7, 8};
    // A null destination means the reversal happens in place.
    EXPECT_EQ(Swap4Byte(buf.data(), 8, nullptr), 1);
    EXPECT_EQ(buf, (std::vector<u8>{4, 3, 2, 1, 8, 7, 6, 5}));

    std::vector<u8> six = {1, 2, 3, 4, 5, 6};
    // Six bytes are not a whole number of 4-byte groups: the call returns 0 and does not reverse
    // even the complete first group.
    EXPECT_EQ(Swap4Byte(six.data(), 6, nullptr), 0);
    EXPECT_EQ(six, (std::vector<u8>{1, 2, 3, 4, 5, 6}));

    std::vector<u8> src = {1, 2, 3, 4, 5, 6, 7, 8}, dst(8, 0);
    EXPECT_EQ(Swap4Byte(src.data(), 8, dst.data()), 1);
    EXPECT_EQ(dst, (std::vector<u8>{4, 3, 2, 1, 8, 7, 6, 5}));
    EXPECT_EQ(src, (std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8}));

    std::vector<u8> copy(6, 0);
    EXPECT_EQ(Swap4Byte(six.data(), 6, copy.data()), 0);
    EXPECT_EQ(copy, six); // the copy is made, not reversed
}

} // namespace
