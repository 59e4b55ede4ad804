// The 16-bit table-page checksums against their parameters' check values.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "ecc/crc16.h"

namespace {
std::span<const u8> bytes_of(std::string_view s) { return {reinterpret_cast<const u8*>(s.data()), s.size()}; }
} // namespace

TEST(Crc16, CheckValues)
{
    EXPECT_EQ(ecc::crc16_mcrf4xx(bytes_of("123456789")), 0x6F91);
    EXPECT_EQ(ecc::crc16_msb_first(bytes_of("123456789"), 0x8005, 0x4F4E), 0x2771);
    // CRC-16/BUYPASS: generator 0x8005, preset 0, no reflection.
    EXPECT_EQ(ecc::crc16_msb_first(bytes_of("123456789"), 0x8005, 0x0000), 0xFEE8);
    const std::vector<u8> empty_list{0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00};
    EXPECT_EQ(ecc::crc16_msb_first(empty_list, 0x8005, 0x4F4E), 0xF734);
    EXPECT_EQ(ecc::crc16_msb_first({}, 0x8005, 0x4F4E), 0x4F4E);
}
