// The FCB codes of the i.MX boot ROM: the 5-bit byte parity against its equations' single-bit
// columns, and the checksum's worked values.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ecc/imx_fcb.h"
#include "platform/endian.h"

namespace {

// The parity of each data bit alone; a byte's parity is the XOR of the columns of its set bits.
constexpr std::array<u8, 8> kColumns = {0x1C, 0x16, 0x13, 0x19, 0x1A, 0x07, 0x15, 0x0E};

std::array<u8, 4> checksum_bytes(const std::vector<u8>& bytes)
{
    std::array<u8, 4> out;
    store_le32(out.data(), ecc::imx_checksum32(bytes));
    return out;
}

TEST(ImxFcbCodes, ParityValues)
{
    const struct {
        u8 data, parity;
    } cases[] = {{0x00, 0x00}, {0x01, 0x1C}, {0x02, 0x16}, {0x03, 0x0A}, {0x43, 0x1F},
                 {0x55, 0x00}, {0x80, 0x0E}, {0xAA, 0x06}, {0xFF, 0x06}};
    for (const auto& c : cases)
        EXPECT_EQ(ecc::imx_fcb_parity(c.data), c.parity) << std::hex << unsigned{c.data};
}

TEST(ImxFcbCodes, ParityIsTheXorOfTheBitColumns)
{
    for (unsigned d = 0; d < 256; ++d) {
        u8 expected = 0;
        for (unsigned b = 0; b < 8; ++b)
            if (d >> b & 1)
                expected = static_cast<u8>(expected ^ kColumns[b]);
        EXPECT_EQ(ecc::imx_fcb_parity(static_cast<u8>(d)), expected) << d;
    }
}

TEST(ImxFcbCodes, ChecksumValues)
{
    std::vector<u8> thousand(508, 0);
    thousand[0] = 250;
    thousand[1] = 250;
    thousand[2] = 250;
    thousand[507] = 250; // sum 1000
    const struct {
        const char* name;
        std::vector<u8> bytes;
        std::array<u8, 4> sum;
    } cases[] = {
        {"508 x 00", std::vector<u8>(508, 0x00), {0xFF, 0xFF, 0xFF, 0xFF}},
        {"508 x FF", std::vector<u8>(508, 0xFF), {0xFB, 0x05, 0xFE, 0xFF}},
        {"sum 1000", thousand, {0x17, 0xFC, 0xFF, 0xFF}},
        {"abc", {0x61, 0x62, 0x63}, {0xD9, 0xFE, 0xFF, 0xFF}},
        {"empty", {}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"0x80 counts 128", {0x80}, {0x7F, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checksum_bytes(c.bytes), c.sum);
    }
}

} // namespace
