// The two CRC-32 forms of the table pages, against catalogued check values and a plain
// bit-by-bit division written here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ecc/crc32.h"

namespace {
std::vector<u8> Ascii(const std::string& s) { return {s.begin(), s.end()}; }

// CRC-32/BZIP2 bit by bit: poly 0x04C11DB7, most significant bit first, init and final XOR
// 0xFFFFFFFF.
u32 Bzip2(const std::vector<u8>& bytes)
{
    u32 r = 0xFFFFFFFFu;
    for (const u8 b : bytes)
        for (int k = 7; k >= 0; --k) {
            const bool top = ((r >> 31) ^ ((b >> k) & 1u)) != 0;
            r = top ? (r << 1) ^ 0x04C11DB7u : r << 1;
        }
    return ~r;
}
} // namespace

TEST(Crc32Direct, CheckValuesAndBzip2Relation)
{
    EXPECT_EQ(ecc::crc32_direct(Ascii("123456789")), 0x74527081u);
    EXPECT_EQ(Bzip2(Ascii("123456789")), 0xFC891918u); // the catalogued check value
    for (const std::string& s : {std::string("123456789"), std::string("A table page"), std::string(300, '\xA5')}) {
        std::vector<u8> padded = Ascii(s);
        padded.insert(padded.end(), 4, 0);
        EXPECT_EQ(ecc::crc32_direct(padded), Bzip2(Ascii(s))) << s;
    }
    // Up to four bytes answer themselves as a big-endian word.
    EXPECT_EQ(ecc::crc32_direct(std::vector<u8>{0x12, 0x34, 0x56, 0x78}), 0x12345678u);
}

TEST(Crc32LsbFirst, ReflectedCcittCheckValue)
{
    // With the reflected CRC-16/CCITT generator in the low half and register 0 this is the
    // catalogued CRC-16/KERMIT, whose check value is 0x2189.
    EXPECT_EQ(ecc::crc32_lsb_first(Ascii("123456789"), 0x8408u, 0), 0x2189u);
}

TEST(Crc32Reflected, CheckValuesWithAndWithoutTheComplement)
{
    EXPECT_EQ(ecc::crc32_reflected(Ascii("123456789")), 0x340BC6D9u);             // UBI's form
    EXPECT_EQ(ecc::crc32_reflected(Ascii("123456789"), 0xFFFFFFFF, true), 0xCBF43926u); // IEEE 802.3
    EXPECT_EQ(ecc::crc32_reflected({}, 0x1234u), 0x1234u);
    const std::vector<u8> page(300, 0xA5);
    EXPECT_EQ(ecc::crc32_reflected(page, 0x5A5A5A5A), ecc::crc32_lsb_first(page, 0xEDB88320u, 0x5A5A5A5A));
}
