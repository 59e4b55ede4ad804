// PocketMory page code and built pages: the parity's worked examples, the byte code table,
// and the spare areas of 2048- and 4096-byte pages against the bit-serial model.
#include <gtest/gtest.h>

#include <string>

#include "schemes/ftl/pocketmory_pages.h"
#include "support/HexBytes.h"
#include "tests/schemes/ftl/pocketmory_reference.h"

using namespace pocketmory;
using pocketmorytest::RefParity;
using pocketmorytest::RefSpare;
using testsupport::Hex;

namespace {
std::vector<u8> Parity(const std::vector<u8>& data, int length)
{
    // The 0xA5 fill shows up any of the seven parity bytes that enc_reg fails to write, which
    // matters most where the expected parity is zero.
    std::vector<u8> out(7, 0xA5);
    enc_reg(length, data.data(), out.data());
    return out;
}
} // namespace

TEST(PocketMoryCode, WorkedExamples)
{
    EXPECT_EQ(Parity(std::vector<u8>(512, 0xFF), 512), Hex("D7 EC 33 C6 69 53 80"));
    EXPECT_EQ(Parity(std::vector<u8>(512, 0x00), 512), std::vector<u8>(7, 0));
    // The parity fills the seven bytes from the top bit down and leaves the low three bits of the
    // last byte clear, as in 0xE8 here.
    EXPECT_EQ(Parity({0x01}, 1), Hex("E7 B2 86 27 E4 5F E8"));
    EXPECT_EQ(Parity({'a', 'b', 'c'}, 3), Hex("86 94 10 26 25 40 C0"));
    // A length of zero or less takes in no data, yet all seven bytes must still be written as
    // zero.
    EXPECT_EQ(Parity({0x12, 0x34}, 0), std::vector<u8>(7, 0));
    EXPECT_EQ(Parity({0x12, 0x34}, -1), std::vector<u8>(7, 0));

    // Varied data catches mistakes in byte order that the constant blocks above cannot show.
    const std::vector<u8> data = bchref::pattern(512, 9);
    const auto ref = RefParity(data.data(), data.size());
    EXPECT_EQ(Parity(data, 512), std::vector<u8>(ref.begin(), ref.end()));
}

// enc_mult(f) is the code of the single byte f: g's low part shifted left by 3 for f = 1.
TEST(PocketMoryCode, ByteTable)
{
    // Zero, the lowest and highest single bits, and two values with several bits set.
    for (unsigned f : {0x00u, 0x01u, 0x80u, 0xA7u, 0xFFu}) {
        u8 t[7];
        enc_mult(static_cast<u8>(f), &t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6]);
        const u8 byte = static_cast<u8>(f);
        const auto ref = RefParity(&byte, 1);
        EXPECT_EQ(std::vector<u8>(t, t + 7), std::vector<u8>(ref.begin(), ref.end())) << f;
        EXPECT_EQ(t[6] & 0x07, 0) << f;
    }
}

TEST(PocketMoryPages, ContextAndFlagPages)
{
    std::array<u8, kCxtBytes> record;
    // The step of 7 is odd, so the values repeat only after 256 bytes and a shifted copy does not
    // match.
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<u8>(i * 7 + 3);
    for (u32 main : {2048u, 4096u}) {
        SCOPED_TRACE(main);
        const std::size_t spare = main == 2048 ? 128 : 224;
        std::vector<u8> page(main + spare, 0x5A);
        BuildContextPage(page, main, record);
        EXPECT_TRUE(std::equal(record.begin(), record.end(), page.begin()));
        EXPECT_EQ(std::vector<u8>(page.begin() + kCxtBytes, page.begin() + main), std::vector<u8>(main - kCxtBytes, 0));
        // The model takes its codes from the main area just built, so the checks above must hold
        // for this one to mean anything.
        EXPECT_EQ(std::vector<u8>(page.begin() + main, page.end()), RefSpare(page, main, spare, true));

        // The buffer still holds the context page: the flag page must overwrite its zeros with
        // 0xFF.
        BuildFlagPage(page, main, record);
        // The record's last four bytes, from offset 2008, move to the front of the page: EB F2 F9
        // 00 with this pattern.
        EXPECT_EQ(std::vector<u8>(page.begin(), page.begin() + 4),
                  std::vector<u8>(record.begin() + 2008, record.end()));
        EXPECT_EQ(std::vector<u8>(page.begin() + 4, page.begin() + main), std::vector<u8>(main - 4, 0xFF));
        EXPECT_EQ(std::vector<u8>(page.begin() + main, page.end()), RefSpare(page, main, spare, false));
    }
}

TEST(PocketMoryPages, OtherPageSizesGetTheFirstFourSpareBytesOnly)
{
    // A 512-byte page is neither size built above; the 0x22 fill shows which spare bytes stay
    // untouched.
    std::vector<u8> main(512, 0x11), spare(64, 0x22);
    MakeSpareData(main.data(), spare.data(), kContextPage, 512);
    std::vector<u8> expected(64, 0x22);
    expected[0] = 0xFF;
    expected[1] = 0x00;
    expected[2] = 0xFF;
    expected[3] = 0xFF;
    EXPECT_EQ(spare, expected);
}
