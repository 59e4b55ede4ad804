/*
 * Stores values in one byte order, checks the raw bytes and loads them in the opposite order, so
 * helpers following the host's order would fail.
 */
#include <gtest/gtest.h>

#include "platform/endian.h"

TEST(Endian, StoresAndLoadsByByteOrderNotHostOrder)
{
    u8 b[8] = {};
    store_be32(b, 0x11223344);
    EXPECT_EQ((std::vector<u8>(b, b + 4)), (std::vector<u8>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(load_be32(b), 0x11223344u);
    EXPECT_EQ(load_le32(b), 0x44332211u);
    store_le16(b, 0xA1B2);
    EXPECT_EQ(b[0], 0xB2);
    EXPECT_EQ(b[1], 0xA1);
    EXPECT_EQ(load_be16(b), 0xB2A1);
    store_be64(b, 0x0102030405060708ull);
    // The end bytes suffice here, as the load below covers the middle ones.
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[7], 8);
    EXPECT_EQ(load_le64(b), 0x0807060504030201ull);
    EXPECT_EQ(swap16(0x1234), 0x3412);
    EXPECT_EQ(swap32(0x12345678), 0x78563412u);
}
