// The pages the UBI schemes build: the erase-counter header in both stored forms with its
// CRC-32, the BCH-4 and BCH-8 spare parity at their places, and the boot record. Expected bytes
// come from the UBI header layout and from an independent bit-serial BCH model.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "platform/endian.h"
#include "schemes/ubi/ubi_pages.h"
#include "tests/schemes/bbt/bch8_parity.h"
#include "ubi_model.h"

namespace {

using ubitest::Bytes;
using ubitest::ModelBch4;

// Kind 0 is 512 bytes of 0xFF, kind 2 a ramp where byte i holds i mod 256, and other kinds are all
// zero. The parity tests use the kind as index into their expected bytes.
Bytes Chunk(int kind)
{
    Bytes c(512, kind == 0 ? 0xFF : 0x00);
    if (kind == 2)
        for (std::size_t i = 0; i < c.size(); ++i)
            c[i] = static_cast<u8>(i);
    return c;
}

TEST(UbiPages, Crc32AsUbiComputesIt)
{
    const std::string digits = "123456789";
    // 0x340BC6D9 is the bitwise complement of the usual CRC-32 check value 0xCBF43926: UBI leaves
    // out the final inversion. That is also why empty input returns the seed unchanged on the next
    // line.
    EXPECT_EQ(ubi::UbiCrc32({reinterpret_cast<const u8*>(digits.data()), digits.size()}), 0x340BC6D9u);
    EXPECT_EQ(ubi::UbiCrc32({}, 0x1234u), 0x1234u);
}

TEST(UbiPages, EraseCounterHeaderInUbiByteOrder)
{
    std::array<u8, 64> h;
    // h starts uninitialised, so the 64-byte comparison needs the call to write the zero fields
    // too.
    ubi::StoreEcHeaderBE(h, {0, 0, 0, 0});
    Bytes want(64, 0);
    const u8 head[] = {0x55, 0x42, 0x49, 0x23, 0x01};
    std::copy(std::begin(head), std::end(head), want.begin());
    want[18] = 0x08; // vid_hdr_offset 2048
    want[22] = 0x10; // data_offset 4096
    want[60] = 0xDC, want[61] = 0xCE, want[62] = 0x7B, want[63] = 0x55;
    EXPECT_EQ(Bytes(h.begin(), h.end()), want);

    ubi::StoreEcHeaderBE(h, {0x12, 0x34, 0x56, 0x78});
    EXPECT_EQ(Bytes(h.begin() + 24, h.begin() + 28), (Bytes{0x12, 0x34, 0x56, 0x78}));
    // The CRC covers bytes 0 to 59 and is stored behind them, so a changed sequence at bytes 24 to
    // 27 must change it.
    std::array<u8, 60> crc_over;
    std::copy_n(h.begin(), 60, crc_over.begin());
    EXPECT_NE(load_be32(h.data() + 60), 0xDCCE7B55u);
    EXPECT_EQ(load_be32(h.data() + 60), ubitest::ModelCrc32(crc_over));
}

// Each 4-byte group is stored back to front: the 0x08 at offset 18 of the big-endian form moves to
// 17, the 0x10 from 22 to 21, and the CRC reads as little-endian.
TEST(UbiPages, EraseCounterHeaderWithReversedGroups)
{
    std::array<u8, 64> h;
    ubi::StoreEcHeaderReversed(h, {0, 0, 0, 0});
    Bytes want(64, 0);
    const u8 head[] = {0x23, 0x49, 0x42, 0x55, 0x00, 0x00, 0x00, 0x01};
    std::copy(std::begin(head), std::end(head), want.begin());
    want[17] = 0x08;
    want[21] = 0x10;
    want[60] = 0x55, want[61] = 0x7B, want[62] = 0xCE, want[63] = 0xDC;
    EXPECT_EQ(Bytes(h.begin(), h.end()), want);

    // image_seq stays in image order; the CRC covers it turned back with its group.
    ubi::StoreEcHeaderReversed(h, {0x12, 0x34, 0x56, 0x78});
    EXPECT_EQ(Bytes(h.begin() + 24, h.begin() + 28), (Bytes{0x12, 0x34, 0x56, 0x78}));
    std::array<u8, 64> be;
    // Turning the group back makes 12 34 56 78 into 78 56 34 12, so a big-endian header built from
    // that sequence must give the same CRC.
    ubi::StoreEcHeaderBE(be, {0x78, 0x56, 0x34, 0x12});
    EXPECT_EQ(load_le32(h.data() + 60), load_be32(be.data() + 60));
}

// Each 16-byte spare group keeps its first 9 bytes as they were and takes 7 parity bytes behind
// them. Fixed bytes and the model must both agree.
TEST(UbiPages, Bch4ParityOfAChunk)
{
    const Bytes want[] = {{0x5a, 0x5c, 0xa9, 0x0d, 0x3f, 0x49, 0xc0},
                          {0xee, 0x94, 0x23, 0x4b, 0xa3, 0x78, 0x19},
                          {0xa1, 0x41, 0xab, 0x99, 0x7a, 0xb0, 0xff}};
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        const Bytes chunk = Chunk(kind);
        Bytes spare(16, 0xFF);
        ubi::Bch4Spare(chunk, spare);
        EXPECT_EQ(Bytes(spare.begin() + 9, spare.end()), want[kind]);
        EXPECT_EQ(ModelBch4(chunk), want[kind]);
        EXPECT_EQ(Bytes(spare.begin(), spare.begin() + 9), Bytes(9, 0xFF));
    }
}

TEST(UbiPages, Bch4GeneratorIsTheProductOfFourMinimalPolynomials)
{
    const u64 g = 0x1B98B3A06375B75ull;
    // Four factors of degree 14 give degree 56, hence 57 coefficients and 56 parity bits, the 7
    // bytes stored per chunk. Bit i of g is the coefficient of x^i.
    const bchref::Bits bits = bchref::generator(14, 0x5803, 4);
    ASSERT_EQ(bits.size(), 57u);
    for (unsigned i = 0; i < 57; ++i)
        EXPECT_EQ(bits[i], (g >> i) & 1) << i;
}

TEST(UbiPages, Bch8ParityOfAChunk)
{
    // Unlike BCH-4, an all-zero chunk has all-zero parity here.
    const Bytes want[] = {{0x08, 0x75, 0x8b, 0x6f, 0x48, 0x36, 0xa6, 0xbc, 0x16, 0x61, 0x58, 0xdb, 0x52},
                          Bytes(13, 0x00),
                          {0x08, 0x50, 0x22, 0x66, 0x9c, 0xe0, 0x21, 0xa0, 0x6d, 0xcd, 0x6c, 0x79, 0x36}};
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        const Bytes chunk = Chunk(kind);
        Bytes spare(25, 0xFF);
        ubi::Bch8Spare(chunk, spare);
        EXPECT_EQ(Bytes(spare.begin() + 12, spare.end()), want[kind]);
        EXPECT_EQ(bbttest::Bch8Parity(chunk, true), want[kind]);
    }
}

TEST(UbiPages, ParityGroupsOfA2048ByteMainArea)
{
    Bytes main(2048);
    std::iota(main.begin(), main.end(), u8{0}); // chunks 0 .. 3 each hold 0, 1, .. 255 twice
    Bytes spare4(64, 0xFF), spare8(64, 0xFF);
    ubi::Bch4Spare(main, spare4);
    ubi::Bch8Spare(main, spare8);
    const Bytes p4 = ModelBch4(Chunk(2));
    const Bytes p8 = bbttest::Bch8Parity(Chunk(2), true);
    // BCH-4 groups recur every 16 bytes, while BCH-8 groups lie back to back from byte 12: 12, 25,
    // 38 and 51, the last ending exactly at 64.
    for (u32 c = 0; c < 4; ++c) {
        EXPECT_EQ(Bytes(spare4.begin() + 16 * c, spare4.begin() + 16 * c + 9), Bytes(9, 0xFF));
        EXPECT_EQ(Bytes(spare4.begin() + 16 * c + 9, spare4.begin() + 16 * c + 16), p4) << c;
        EXPECT_EQ(Bytes(spare8.begin() + 12 + 13 * c, spare8.begin() + 25 + 13 * c), p8) << c;
    }
    EXPECT_EQ(Bytes(spare8.begin(), spare8.begin() + 12), Bytes(12, 0xFF));
}

// The last three arguments are the first parity offset, the stride and the parity length. Four
// chunks end at 9 + 3 * 16 + 7 = 64, which fits 64 spare bytes but not 32. A layout that does not
// fit yields 0, not a smaller count.
TEST(UbiPages, ParityChunksNeedWholeChunksAndRoom)
{
    EXPECT_EQ(ubi::ParityChunks(2048, 64, 9, 16, 7), 4u);
    EXPECT_EQ(ubi::ParityChunks(2048, 64, 12, 13, 13), 4u);
    EXPECT_EQ(ubi::ParityChunks(4096, 128, 9, 16, 7), 8u);
    EXPECT_EQ(ubi::ParityChunks(2000, 112, 12, 13, 13), 0u); // not whole chunks
    EXPECT_EQ(ubi::ParityChunks(2048, 32, 9, 16, 7), 0u);    // parity would pass the spare area
    EXPECT_EQ(ubi::ParityChunks(0, 64, 9, 16, 7), 0u);
}

TEST(UbiPages, BootRecord)
{
    // The two page numbers are stored little-endian at bytes 24 and 28: 704 = 0x2C0 gives c0 02 00
    // 00, and 640 = 0x280 gives 80 02 00 00.
    const auto r = ubi::BootRecord(704, 640);
    const Bytes want = {0x53, 0x34, 0x35, 0x33, 0x1F, 0x0B, 0x0E, 0x0E, 0x0F, 0x0E, 0x00, 0x00, 0x33, 0x00, 0x00,
                        0x00, 5,    3,    3,    1,    64,   64,   1,    1,    0xc0, 0x02, 0x00, 0x00, 0x80, 0x02,
                        0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                        0xFF, 0xFF, 0xFF, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Bytes(r.begin(), r.end()), want);
}

} // namespace
