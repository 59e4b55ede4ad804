// The JOVU scheme (id 308): its table pages (fields, markers, Reed-Solomon parity, the 16-bit
// byte order), where each socket's tables go, the mark descriptor and the errors of the scheme.
#include <gtest/gtest.h>

#include "ecc/JovuReedSolomon.h"
#include "support/HostErrors.h"
#include "tests/schemes/bbt/spare_bbt_rig.h"

using namespace sparebbt;

namespace {
constexpr u32 kId = 308;
// Each entry gives a start block, an inclusive end block and a number of image blocks: 900 of them
// in 0 to 999 leave 100 blocks of room.
const std::vector<gmpftest::Slot> kSlots = {{0, 999, 900}, {1000, 1999, 900}};

struct JovuRig : GmpfRig {
    explicit JovuRig(const Geometry& g = {}, std::vector<gmpftest::Slot> slots = kSlots,
                     std::vector<std::pair<std::string, u32>> numbers = {})
        : GmpfRig(kId, slots, numbers, g)
    {
    }
    // Page 0 of the main (N - 1) or the mirror (N - 2) table of each socket.
    std::array<Page, 4> table(bool main) { return pages_of(*scheme, g, g.dev_blocks - (main ? 1 : 2), 0); }
};

// Takes the 512 table bytes of one chunk out of a finished page and runs the codec over them, to
// compare with the parity the page stores. A chunk is 540 bytes (512 of table, 10 of parity, 18 of
// markers), so the parity of chunk 1 starts at 540 + 512 = 1052.
Page parity_of(const Page& page, u32 chunk)
{
    std::array<u8, 10> p{};
    jovu::CalculateECC(p, std::span<const u8>(page.data() + 540 * chunk, 512), 512);
    return Page(p.begin(), p.end());
}

// There is no bounds check: from + count must stay within the page, so an empty page cannot be
// sliced.
Page bytes(const Page& p, std::size_t from, std::size_t count) { return Page(p.begin() + from, p.begin() + from + count); }

// These lie behind the parity of chunk 0. The block fields of both tables are equal, so the
// markers are what tells main from mirror.
const Page kMainMarkers = {0x01, 0x42, 0x62, 0x74, 0x30, 0xFF, 0xFF, 0xFF, 0x75,
                           0xC9, 0xE0, 0x4D, 0xCA, 0xB4, 0xEB, 0x39, 0x17, 0x93};
const Page kMirrorMarkers = {0x01, 0x31, 0x74, 0x62, 0x42, 0xFF, 0xFF, 0xFF, 0x1A,
                             0xBA, 0x08, 0x2F, 0xE9, 0x8E, 0x15, 0x84, 0x5E, 0xBD};
} // namespace

TEST(JovuTable, FieldsMarkersAndParity)
{
    JovuRig rig;
    rig.init();
    BadBlocks bad;
    // A block has a two-bit field, the lowest block in the lowest bits, 11 for good and 00 for
    // bad. Blocks 0 and 1 clear the low half of byte 0 (0xF0), block 5 clears bits 2 and 3 of byte
    // 1 (0xF3), and blocks 4 to 7 clear byte 1 whole.
    bad[1] = {0, 1};
    bad[2] = {5};
    bad[3] = {4, 5, 6, 7};
    ASSERT_FALSE(rig.power_up(bad));
    const auto main = rig.table(true);
    const auto mirror = rig.table(false);
    EXPECT_EQ(main[1][0], 0xF0);
    EXPECT_EQ(main[2][1], 0xF3);
    EXPECT_EQ(main[3][1], 0x00);
    for (std::size_t s = 0; s < 4; ++s) {
        EXPECT_EQ(bytes(main[s], 522, 18), kMainMarkers);
        EXPECT_EQ(bytes(mirror[s], 522, 18), kMirrorMarkers);
        EXPECT_EQ(bytes(main[s], 512, 10), parity_of(main[s], 0));
        EXPECT_EQ(bytes(main[s], 0, 512), bytes(mirror[s], 0, 512));
        // 2048 blocks at four to a byte fill exactly the 512 table bytes of chunk 0, so the other
        // 1636 bytes of the page stay erased.
        EXPECT_EQ(std::count(main[s].begin() + 540, main[s].end(), 0xFF), 2176 - 540);
    }
    // No bad block: table and parity all 0xFF.
    EXPECT_EQ(bytes(main[0], 0, 522), Page(522, 0xFF));
    // Page 1 of a table block is not written; other blocks are the image's.
    BadBlockMgr::DATA_MODE_E mode{};
    for (const Page& p : pages_of(*rig.scheme, rig.g, 2047, 1, &mode))
        EXPECT_TRUE(p.empty());
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    // The tables take 2047 and 2046 here, so 2045 is the first block below them.
    pages_of(*rig.scheme, rig.g, 2045, 0, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
}

// A device of 4096 blocks: block 2048 in chunk 1, and both chunks get their parity.
TEST(JovuTable, SecondChunk)
{
    Geometry g;
    g.dev_blocks = g.img_blocks = 4096;
    JovuRig rig(g);
    rig.init();
    BadBlocks bad;
    // 2048 / 4 = 512 is the first table byte of chunk 1. The parity and markers of chunk 0 come
    // before it, which puts it at page byte 540, with its two lowest bits cleared.
    bad[0] = {2048};
    ASSERT_FALSE(rig.power_up(bad));
    const auto main = rig.table(true);
    EXPECT_EQ(main[0][540], 0xFC);
    EXPECT_EQ(bytes(main[0], 512, 10), parity_of(main[0], 0));
    EXPECT_EQ(bytes(main[0], 512, 10), Page(10, 0xFF)); // erased chunk: parity of the zero message
    EXPECT_EQ(bytes(main[0], 1052, 10), parity_of(main[0], 1));
    EXPECT_NE(bytes(main[0], 1052, 10), Page(10, 0xFF));
    EXPECT_EQ(bytes(main[0], 1062, 18), Page(18, 0xFF));
}

TEST(JovuTable, SixteenBitPagesSwapped)
{
    Geometry g;
    g.dev_width_bits = 16;
    g.page_size = 1024;
    g.spare_words = 64;
    JovuRig rig(g);
    rig.init();
    ASSERT_FALSE(rig.power_up({}));
    // Offset 522 is even, so the slice starts on a word: 01 42 reads 42 01, and 30 FF reads FF 30.
    EXPECT_EQ(bytes(rig.table(true)[0], 522, 8), (Page{0x42, 0x01, 0x74, 0x62, 0xFF, 0x30, 0xFF, 0xFF}));
}

TEST(JovuPlacement, HighestGoodBlocks)
{
    struct Case {
        std::vector<u32> bad;
        u32 main, mirror;
    };
    // The search runs down from the top and skips bad blocks. With 2045 and 2047 bad, main gets
    // 2046 and the mirror, passing 2045, gets 2044.
    const std::vector<Case> cases = {
        {{}, 2047, 2046}, {{2047}, 2046, 2045}, {{2046}, 2047, 2045}, {{2045, 2047}, 2046, 2044}};
    JovuRig rig;
    rig.init();
    for (const Case& c : cases) {
        BadBlocks bad;
        bad[1] = c.bad;
        ASSERT_FALSE(rig.power_up(bad));
        EXPECT_EQ(rig.at(2047)[1], c.main);
        EXPECT_EQ(rig.at(2046)[1], c.mirror);
        EXPECT_EQ(rig.at(2047)[0], 2047u);
        EXPECT_TRUE(rig.bench.host().failures().empty());
    }
}

// Tables pushed down by bad blocks onto a block that receives image data fail the socket; in
// the spare room behind the data they pass.
TEST(JovuPlacement, TableOnAnImageBlockFailsTheSocket)
{
    BadBlocks bad;
    // These push the main table to 2040 and the mirror to 2039. 2040 image blocks fill 0 to 2039,
    // so only the mirror collides; 2030 of them end at 2029, below both tables.
    bad[2] = {2041, 2042, 2043, 2044, 2045, 2046, 2047};
    {
        JovuRig rig({}, {{0, 2047, 2040}});
        rig.init();
        // The result is false here and in the passing case below, so a failed socket shows only in
        // the host's events and failure records.
        EXPECT_FALSE(rig.power_up(bad));
        EXPECT_EQ(rig.at(2047)[2], 2040u);
        EXPECT_EQ(rig.at(2046)[2], 2039u);
        EXPECT_EQ(rig.events(), std::vector<std::string>{"Image block 2039 lands on block 2039, which holds the bad block table, on SKT 2 \n"});
        EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x4, 2039u << 12, 1}}));
    }
    JovuRig rig({}, {{0, 2047, 2030}});
    rig.init();
    EXPECT_FALSE(rig.power_up(bad));
    EXPECT_TRUE(rig.bench.host().failures().empty());
}

TEST(JovuSettings, DescriptorAndProgramList)
{
    JovuRig rig({}, kSlots, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 9}});
    rig.init();
    const u16* d = rig.scheme->GetSpecialBBmark();
    ASSERT_TRUE(rig.scheme->HasSpecialBBmark() && d);
    std::vector<u16> want(128, 0);
    // The configured offset 9 appears as index 9 of the descriptor. Index 127 holds a value of its
    // own, and 127 is the offset that the Errors test expects to be refused.
    want[0] = want[9] = 3;
    want[127] = 15;
    EXPECT_EQ(std::vector<u16>(d, d + 128), want);
    const auto& calls = rig.bench.host().list_calls();
    // Keeps end() - 3 inside the vector.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<sim::ListCall>(calls.end() - 3, calls.end()),
              (std::vector<sim::ListCall>{{1, 2046, true}, {1, 2047, true}, sim::kCommit}));
}

TEST(JovuSettings, Errors)
{
    struct Case {
        Geometry g;
        std::vector<gmpftest::Slot> slots;
        std::vector<std::pair<std::string, u32>> numbers;
        u16 line;
        std::string message;
    };
    // 512 + 16 = 528 bytes, less than one chunk of 540.
    Geometry small;
    small.page_size = 512;
    small.spare_words = 16;
    Geometry large;
    large.page_size = 8192;
    large.spare_words = 448;
    const std::vector<Case> cases = {
        {{}, kSlots, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 127}}, 318,
         "the value of 'Bad Block Marker Offset' is over range!"},
        {{}, {{0, 2049, 900}}, {}, 408, "Partition End Address exceeds device size."},
        {{}, {{0, 999, 900}, {800, 1999, 900}}, {}, 236, "Partition overlap."},
        // An End equal to the device's block count names no device block either.
        {{}, {{0, 2048, 900}}, {}, 408, "Partition 1 End 2048 lies past the device."},
        {small, kSlots, {}, 380, "Bad block table does not fit one page."},
        {large, kSlots, {}, 298, "Page Size is not supported"},
    };
    for (const Case& c : cases) {
        JovuRig rig(c.g, c.slots, c.numbers);
        const sim::HostError e = testsupport::host_error([&] { rig.init(); });
        EXPECT_EQ(e.code(), 553u) << c.message;
        EXPECT_EQ(e.line(), c.line) << c.message;
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(e.file(), "..\\BBMgr_JOVU_MPF_BBT2");
    }
    // Four chunks take 2160 bytes and fit the 2176-byte page, so init() accepts this device. The
    // error comes at power-up, from a bad block in the last chunk: 6144 / 4 = 1536 = 3 * 512.
    Geometry big;
    big.dev_blocks = big.img_blocks = 8192;
    JovuRig rig(big);
    rig.init();
    BadBlocks bad;
    bad[3] = {6144};
    const sim::HostError e = testsupport::host_error([&] { rig.power_up(bad); });
    EXPECT_EQ(e.line(), 696);
    EXPECT_EQ(e.message(),
              "Can't find the location of Bad Block Marking in Bad Block Table. It would be exceeded the range.");
}
