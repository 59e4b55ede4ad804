// The i.MX NFC Hamming codes over 512 and 3 bytes: check values, the parities against their
// definition before packing, and the single-bit property of every parity pair.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <vector>

#include "ecc/NfcHamming.h"
#include "platform/endian.h"
#include "tests/ecc/bch_reference.h"
#include "tests/ecc/hamming_reference.h"

namespace {

using Sector = std::array<u8, 512>;

Sector sector_of(u8 fill, std::size_t at = 512, u8 value = 0)
{
    Sector s;
    s.fill(fill);
    if (at < s.size())
        s[at] = value;
    return s;
}

// The code as the callers store it, least significant byte first.
std::array<u8, 3> stored3(int code)
{
    const auto c = static_cast<u32>(code);
    return {static_cast<u8>(c), static_cast<u8>(c >> 8), static_cast<u8>(c >> 16)};
}
std::array<u8, 2> stored2(int code)
{
    std::array<u8, 2> b{};
    store_le16(b.data(), static_cast<u16>(code));
    return b;
}

TEST(NfcHamming, CheckValues512)
{
    Sector counting;
    // The value wraps at 256, so the sector holds 0 .. 255 twice and each of its parities is even.
    for (std::size_t i = 0; i < counting.size(); ++i)
        counting[i] = static_cast<u8>(i);
    // A single 0 bit at position 0 of an erased sector sets the even-numbered parity of each pair;
    // inverted, the even code bits are 0, which gives 0xAA. The last position sets the
    // odd-numbered ones and gives 0x55.
    const struct {
        const char* name;
        Sector data;
        std::array<u8, 3> stored;
    } cases[] = {
        {"all 0xFF", sector_of(0xFF), {0xFF, 0xFF, 0xFF}},
        {"all 0x00", sector_of(0x00), {0xFF, 0xFF, 0xFF}},
        {"byte 0 = 0xFE", sector_of(0xFF, 0, 0xFE), {0xAA, 0xAA, 0xAA}},
        {"byte 511 = 0x7F", sector_of(0xFF, 511, 0x7F), {0x55, 0x55, 0x55}},
        {"counting twice", counting, {0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        const int code = make_ecc_512byte(c.data);
        // The code is 24 bits wide; a stray higher bit or a negative result would be cut off by
        // stored3 and pass unseen.
        EXPECT_EQ(code >> 24, 0) << c.name;
        EXPECT_EQ(stored3(code), c.stored) << c.name;
    }
}

TEST(NfcHamming, CheckValues3)
{
    const struct {
        std::array<u8, 3> data;
        int code;
        std::array<u8, 2> stored;
    } cases[] = {
        {{0x42, 0x62, 0x74}, 0x1AA, {0xAA, 0x01}}, // "Bbt"
        {{0x61, 0x62, 0x63}, 0x0C3, {0xC3, 0x00}}, // "abc"
        {{0x00, 0x00, 0x00}, 0x3FF, {0xFF, 0x03}},
        {{0xFF, 0xFF, 0xFF}, 0x3FF, {0xFF, 0x03}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(make_ecc_3byte(c.data), c.code);
        EXPECT_EQ(stored2(make_ecc_3byte(c.data)), c.stored);
    }
}

// The complemented parities in the code's bit order: LP2 .. LP(2m - 1), CP0 .. CP5, LP0, LP1.
int from_definition(std::span<const u8> data, unsigned m)
{
    const hamref::Parities p = hamref::of(data, m);
    // Two line parities for each of the m address bits and six column parities: 24 bits for 512
    // bytes, 10 for 3.
    const u32 width = 2 * m + 6;
    // Traced for "Bbt" with m = 2: byte 1 alone has odd parity, so LP1 and LP2 are set (lp = 6),
    // and cp = 0x15. The three parts are 1, 0x54 and 0x200, together 0x255, and inverting within
    // 10 bits gives 0x1AA.
    const u32 code = (p.lp >> 2) | (u32{p.cp} << (2 * m - 2)) | ((p.lp & 3) << (2 * m + 4));
    return static_cast<int>(code ^ ((u32{1} << width) - 1));
}

TEST(NfcHamming, CodesAreTheDefinedParities)
{
    for (u32 seed = 1; seed <= 8; ++seed) {
        const std::vector<u8> v = bchref::pattern(512, seed);
        Sector s;
        std::copy(v.begin(), v.end(), s.begin());
        EXPECT_EQ(make_ecc_512byte(s), from_definition(s, 9)) << seed;
        const std::array<u8, 3> t = {v[0], v[1], v[2]};
        EXPECT_EQ(make_ecc_3byte(t), from_definition(t, 2)) << seed;
    }
}

// Pairs of the 512-byte code: (LP2k, LP2k+1) at bits 2k - 2, 2k - 1 for k = 1 .. 8; (CP2j,
// CP2j+1) at 16 + 2j; (LP0, LP1) at 22.
TEST(NfcHamming, OneFlippedBitChangesOneBitOfEachPair)
{
    const Sector base = sector_of(0xA5);
    const int code = make_ecc_512byte(base);
    for (std::size_t pos : {0u, 1u, 9u, 255u, 1000u, 2049u, 3333u, 4095u}) {
        Sector s = base;
        s[pos / 8] ^= static_cast<u8>(1u << (pos % 8));
        const u32 diff = static_cast<u32>(code ^ make_ecc_512byte(s));
        // Each pair stands for one bit of the flipped position, and that bit's value decides which
        // of the two parities changes. Both or neither changing would mean a pair was computed or
        // packed wrongly.
        for (unsigned pair = 0; pair < 12; ++pair)
            EXPECT_EQ(std::popcount((diff >> (2 * pair)) & 3u), 1) << "bit " << pos << " pair " << pair;
    }
}

TEST(NfcHamming, ParityCodeSplitsAByte)
{
    // Entries 0 .. 7 are the bits, lowest first, and entry 8 is their parity: 0xB4 has four ones,
    // hence 0, and 0x07 has three, hence 1. As a char, 0xB4 is negative where char is signed,
    // which must not disturb the bits.
    std::array<int, 9> bits{};
    parity_code(static_cast<char>(0xB4), bits); // 1011 0100
    EXPECT_EQ(bits, (std::array<int, 9>{0, 0, 1, 0, 1, 1, 0, 1, 0}));
    parity_code(static_cast<char>(0x07), bits);
    EXPECT_EQ(bits, (std::array<int, 9>{1, 1, 1, 0, 0, 0, 0, 0, 1}));
}

// The Xilinx packing of the same parities: the Part's check values, a sector at an offset, and
// a page too short for one.
TEST(XilinxHamming, CheckValues)
{
    struct Case {
        Sector data;
        std::array<u8, 3> code;
    };
    Sector counting;
    for (std::size_t i = 0; i < counting.size(); ++i)
        counting[i] = static_cast<u8>(i);
    // 0xFC clears two bits, so the total parity is even and the code is inverted. The line
    // parities and the higher column pairs cancel; CP0 and CP1 stay set, as 0x01 in the first byte
    // and 0x10 in the second, giving FE EF FF.
    const Case cases[] = {
        {sector_of(0xFF), {0xFF, 0xFF, 0xFF}},
        {sector_of(0x00), {0xFF, 0xFF, 0xFF}},
        {sector_of(0xFF, 0, 0xFE), {0xFF, 0x0F, 0x00}}, // odd total parity: not inverted
        {sector_of(0xFF, 0, 0xFC), {0xFE, 0xEF, 0xFF}},
        {counting, {0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        std::array<u8, 3> code{};
        ASSERT_EQ(Compute512_Xil(c.data, code, 0), 0);
        EXPECT_EQ(code, c.code);
    }

    std::vector<u8> page(2112, 0xFF);
    page[1536] = 0xFC; // sector 3
    std::array<u8, 3> code{};
    ASSERT_EQ(Compute512_Xil(page, code, 1536), 0);
    EXPECT_EQ(code, (std::array<u8, 3>{0xFE, 0xEF, 0xFF}));
    ASSERT_EQ(Compute512_Xil(page, code, 0), 0);
    EXPECT_EQ(code, (std::array<u8, 3>{0xFF, 0xFF, 0xFF}));
    code = {1, 2, 3};
    // 1601 + 512 = 2113, one byte past the page; a refusal must not touch the code.
    EXPECT_EQ(Compute512_Xil(page, code, 1601), -1);
    EXPECT_EQ(code, (std::array<u8, 3>{1, 2, 3}));
}

// Every bit of the code against the line and column parities worked out here bit by bit.
TEST(XilinxHamming, BitsFromTheDefinition)
{
    for (unsigned seed = 1; seed < 6; ++seed) {
        const std::vector<u8> v = bchref::pattern(512, seed);
        // lp[2k + v] is the parity over the bytes whose address bit k has the value v, and cp does
        // the same for the bit number. A byte's own parity is enough for lp, since all its bits
        // share one address.
        u32 lp[18] = {}, cp[6] = {}, total = 0;
        for (std::size_t i = 0; i < 512; ++i) {
            const u32 parity = static_cast<u32>(std::popcount(v[i]) & 1);
            total ^= parity;
            for (unsigned k = 0; k < 9; ++k)
                lp[2 * k + ((i >> k) & 1)] ^= parity;
            for (unsigned b = 0; b < 8; ++b) {
                const u32 bit = (v[i] >> b) & 1u;
                cp[(b & 1) ? 1 : 0] ^= bit;
                cp[(b & 2) ? 3 : 2] ^= bit;
                cp[(b & 4) ? 5 : 4] ^= bit;
            }
        }
        const u32 rows[3][8] = {{lp[8], lp[6], lp[4], lp[2], lp[0], cp[4], cp[2], cp[0]},
                                {lp[1], cp[5], cp[3], cp[1], lp[16], lp[14], lp[12], lp[10]},
                                {lp[17], lp[15], lp[13], lp[11], lp[9], lp[7], lp[5], lp[3]}};
        std::array<u8, 3> want{};
        for (std::size_t r = 0; r < 3; ++r) {
            for (unsigned j = 0; j < 8; ++j)
                want[r] = static_cast<u8>(want[r] | (rows[r][j] << (7 - j)));
            // The inversion depends on the data: an odd number of ones in the sector leaves the
            // three bytes as they are.
            if (total == 0)
                want[r] = static_cast<u8>(~want[r]);
        }
        std::array<u8, 3> code{};
        ASSERT_EQ(Compute512_Xil(v, code, 0), 0);
        EXPECT_EQ(code, want) << seed;
    }
}

} // namespace
