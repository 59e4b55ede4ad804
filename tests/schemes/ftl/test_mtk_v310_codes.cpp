// The V310 sector layout and parity, pinned by the worked sectors and by a bit-serial division
// by the generator written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "schemes/ftl/mtk_v310_codes.h"
#include "schemes/ftl/mtk_v310_model.h"

using namespace mtk::v310;

namespace {

using Sector = std::array<u8, kSectorBytes>;

std::array<u8, 7> serial_parity(const Sector& s) { return v310model::SerialParity(s.data()); }

std::vector<u8> tail(const Sector& s) { return {s.begin() + 520, s.end()}; }

} // namespace

TEST(MtkV310Codes, WorkedSectors)
{
    Sector zero{};
    make_ecc_512_4bit_v31(zero);
    EXPECT_EQ(tail(zero), (std::vector<u8>{0, 0, 0, 0, 0, 0, 0, 0}));

    Sector ones;
    ones.fill(0xFF);
    make_ecc_512_4bit_v31(ones);
    EXPECT_EQ(tail(ones), (std::vector<u8>{0x26, 0x20, 0x98, 0x1B, 0x87, 0x6E, 0xFC, 0xFF}));

    Sector first{};
    first[0] = 0x01;
    make_ecc_512_4bit_v31(first);
    EXPECT_EQ(tail(first), (std::vector<u8>{0x2E, 0xE9, 0xE9, 0x94, 0xB3, 0x1F, 0x0E, 0x00}));
}

TEST(MtkV310Codes, RandomSectorsMatchSerialDivision)
{
    std::mt19937 rng(310);
    for (int round = 0; round < 20; ++round) {
        Sector s;
        for (auto& b : s)
            b = static_cast<u8>(rng());
        const Sector before = s;
        const auto expect = serial_parity(s);
        make_ecc_512_4bit_v31(s);
        for (u32 k = 0; k < 6; ++k)
            EXPECT_EQ(s[520 + k], expect[k]);
        EXPECT_EQ(s[526] & 0x0F, expect[6]);
        EXPECT_EQ(s[526] & 0xF0, before[526] & 0xF0);
        EXPECT_EQ(s[527], before[527]);
        EXPECT_TRUE(std::equal(s.begin(), s.begin() + 520, before.begin()));

        // The kept bits do not enter the parity.
        Sector other = before;
        other[527] ^= 0x5A;
        other[526] ^= 0xA0;
        make_ecc_512_4bit_v31(other);
        EXPECT_TRUE(std::equal(s.begin() + 520, s.begin() + 526, other.begin() + 520));
        EXPECT_EQ(s[526] & 0x0F, other[526] & 0x0F);
    }
}

TEST(MtkV310Codes, ConvertFormatLeavesTheTail)
{
    constexpr u32 kMain = 2048, kPage = 2048 + 128;
    std::vector<u8> image(kPage);
    for (u32 i = 0; i < kPage; ++i)
        image[i] = static_cast<u8>(i * 13 + (i >> 8));
    std::vector<u8> out(kPage, 0xA5);
    ConvertFormat(out, image, kMain);
    for (u32 s = 0; s < 4; ++s) {
        for (u32 i = 0; i < 512; ++i)
            ASSERT_EQ(out[528 * s + i], image[512 * s + i]);
        for (u32 i = 0; i < 16; ++i)
            ASSERT_EQ(out[528 * s + 512 + i], image[kMain + 16 * s + i]);
    }
    for (u32 i = 2112; i < kPage; ++i)
        ASSERT_EQ(out[i], 0xA5);
}

// The values one or two message bytes must hold for the parity a sector carries: the values it
// was written with, 0x00 among them, whatever the sector holds there now. One byte has no other
// value: no two messages that differ in one byte share a parity.
TEST(MtkV310Codes, MessageBytesFromTheParity)
{
    std::mt19937 rng(2048);
    const std::vector<std::vector<u32>> places = {{464}, {0}, {519}, {464, 470}, {0, 519}};
    for (const std::vector<u32>& unknown : places)
        for (const u8 value : {u8{0x00}, u8{0xA5}}) {
            SCOPED_TRACE(::testing::Message() << "byte " << unknown[0] << (unknown.size() > 1 ? " and more" : "")
                                              << ", value " << int{value});
            Sector s;
            for (auto& b : s)
                b = static_cast<u8>(rng());
            for (const u32 at : unknown)
                s[at] = static_cast<u8>(value ^ (at == unknown[0] ? 0 : 0x3C));
            make_ecc_512_4bit_v31(s);
            const std::array<u8, 2> written{s[unknown[0]], unknown.size() > 1 ? s[unknown[1]] : u8{0}};
            for (const u32 at : unknown)
                s[at] = 0x00; // what the sector holds there now is not read
            const std::vector<std::array<u8, 2>> found = MessageBytesOfParity(s, unknown);
            EXPECT_NE(std::find(found.begin(), found.end(), written), found.end());
            if (unknown.size() == 1) {
                EXPECT_EQ(found.size(), 1u);
            }
        }
    // A byte past the message, or more than two, is not worked out.
    Sector s{};
    EXPECT_TRUE(MessageBytesOfParity(s, std::vector<u32>{520}).empty());
    EXPECT_TRUE(MessageBytesOfParity(s, std::vector<u32>{1, 2, 3}).empty());
}
