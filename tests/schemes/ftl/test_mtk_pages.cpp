// The pages the MTK schemes build and their spare layouts, pinned byte by byte from the
// layouts' definitions and worked examples; ECC bytes from the bitwise model of the codes.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "platform/endian.h"
#include "schemes/ftl/mtk_map.h"
#include "schemes/ftl/mtk_pages.h"
#include "tests/ecc/mtk_ecc_model.h"

using namespace mtk;

namespace {

using Bytes = std::vector<u8>;

// The caller keeps at + n within b; nothing here checks it.
Bytes slice(const Bytes& b, std::size_t at, std::size_t n) { return Bytes(b.begin() + at, b.begin() + at + n); }

// A map whose logical block b sits on 100 + 3b.
std::vector<u32> spread_map(u32 blocks)
{
    // The step of 3 keeps logical and device numbers apart, so a table filled with logical
    // numbers, or with first + k instead of a lookup per block, does not match.
    std::vector<u32> map(blocks);
    for (u32 b = 0; b < blocks; ++b)
        map[b] = 100 + 3 * b;
    return map;
}

// Since 7 is odd, the values repeat only after 256 bytes, and neighbouring bytes differ. The tests
// compare whole pages against this, so bytes the writers must leave alone are checked too.
Bytes patterned(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<u8>(i * 7 + 3);
    return b;
}

} // namespace

TEST(MtkSpareLayout1, OrdinaryLargeAndSmallPagesOfAllOnes)
{
    Bytes large(2048 + 64, 0xFF);
    SpareLayout1(large.data(), 2048, std::span<u8>(large).subspan(2048), false, 0);
    Bytes want(64, 0xFF);
    std::fill(want.begin() + 44, want.begin() + 60, u8{0});
    // An all-ones sector has an ECC of four zero bytes. Of the 31 words summed, 8 hold ECC and add
    // nothing; 23 * 0xFFFF is -23 modulo 0x10000, or 0xFFE9, stored low byte first.
    want[62] = 0xE9; // 23 words 0xFFFF
    want[63] = 0xFF;
    EXPECT_EQ(slice(large, 2048, 64), want);

    Bytes small(512 + 16, 0xFF);
    SpareLayout1(small.data(), 512, std::span<u8>(small).subspan(512), false, 0);
    Bytes want_small(16, 0xFF);
    std::fill(want_small.begin() + 8, want_small.begin() + 12, u8{0});
    // Seven words are summed and two of them are zero ECC, which leaves 5 * 0xFFFF = 0xFFFB.
    want_small[14] = 0xFB;
    want_small[15] = 0xFF;
    EXPECT_EQ(slice(small, 512, 16), want_small);
}

TEST(MtkSpareLayout1, ChecksumCoversTheEccAndTheImagesSpareOnTheBuildsPage)
{
    Bytes page = patterned(2048 + 128);
    SpareLayout1(page.data(), 2048, std::span<u8>(page).subspan(2048), false, 0);
    Bytes want = patterned(2048 + 128);
    // The ECC must be in place before the sum below, because the sum covers it. Its offset of 44
    // is the same as with a 64-byte spare; only the checksum moves, to the last word at 126.
    for (u32 i = 0; i < 4; ++i) {
        const auto e = mtkmodel::ecc512(want.data() + 512 * i);
        std::copy(e.begin(), e.end(), want.begin() + 2048 + 44 + 4 * i);
    }
    u32 sum = 0;
    for (u32 w = 0; w < 63; ++w)
        sum += u32{want[2048 + 2 * w]} | (u32{want[2048 + 2 * w + 1]} << 8);
    want[2048 + 126] = static_cast<u8>(sum);
    want[2048 + 127] = static_cast<u8>(sum >> 8);
    EXPECT_EQ(page, want);
}

TEST(MtkSpareLayout1, PatternPagesCarryTheCountAndTheEccOfTwoSectors)
{
    Bytes page(2048 + 64, 0xFF);
    // The value is a bad-block count of 3 plus 12, so 0x0F. It goes into the main area at 64 and
    // 320, both inside sector 0, so the page has to be written before its ECC is taken.
    WritePatternPage(page.data(), 3 + 12);
    SpareLayout1(page.data(), 2048, std::span<u8>(page).subspan(2048), true, 15);
    EXPECT_EQ(slice(page, 64, 4), (Bytes{0x0F, 0, 0, 0}));
    EXPECT_EQ(slice(page, 320, 4), (Bytes{0x0F, 0, 0, 0}));
    Bytes spare(64, 0xFF);
    std::memcpy(&spare[4], "\x0F\0\0\0", 4);
    // Only sectors 0 and 1 get a code when flagged, at spare bytes 8 and 24. The places for
    // sectors 2 and 3 stay 0xFF.
    for (u32 i = 0; i < 2; ++i) {
        const auto e = mtkmodel::ecc512(page.data() + 512 * i);
        std::copy(e.begin(), e.end(), spare.begin() + 8 + 16 * i);
    }
    EXPECT_EQ(slice(page, 2048, 64), spare); // no checksum: the last bytes stay

    Bytes small(512 + 16, 0xFF);
    // On a small page the ECC moves to spare bytes 0 to 3 and the value to 12 to 15, low byte
    // first. The value takes the bytes where an ordinary page has its checksum.
    SpareLayout1(small.data(), 512, std::span<u8>(small).subspan(512), true, 0x01020304);
    EXPECT_EQ(slice(small, 512, 16),
              (Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1}));
}

TEST(MtkSpareLayout2, SevenFEightFFTwicePerSectorAndTheSpareCodeWhenFlagged)
{
    Bytes page(2048 + 64, 0xFF);
    SpareLayout2(page.data(), 2048, std::span<u8>(page).subspan(2048), false);
    Bytes want(64, 0xFF);
    // Each 16-byte chunk serves one sector: bytes 8 to 10 code its first 256 bytes and 11 to 13
    // the second. Bytes 14 and 15 stay 0xFF without the flag.
    for (u32 k = 0; k < 4; ++k)
        for (u32 i = 0; i < 6; ++i)
            want[16 * k + 8 + i] = Bytes{0x7F, 0xF7, 0xFF, 0x7F, 0xF7, 0xFF}[i];
    EXPECT_EQ(slice(page, 2048, 64), want);

    Bytes flagged = patterned(2048 + 64);
    SpareLayout2(flagged.data(), 2048, std::span<u8>(flagged).subspan(2048), true);
    Bytes expect = patterned(2048 + 64);
    // With the flag only the first two sectors are coded, and chunks 2 and 3 keep the image's
    // bytes. The code at byte 14 covers the chunk's first eight bytes, which the two sector codes
    // do not touch.
    for (u32 k = 0; k < 2; ++k) {
        u8* chunk = expect.data() + 2048 + 16 * k;
        const auto a = mtkmodel::ecc256(expect.data() + 512 * k);
        const auto b = mtkmodel::ecc256(expect.data() + 512 * k + 256);
        const auto c = mtkmodel::ecc8(chunk);
        std::copy(a.begin(), a.end(), chunk + 8);
        std::copy(b.begin(), b.end(), chunk + 11);
        std::copy(c.begin(), c.end(), chunk + 14);
    }
    EXPECT_EQ(flagged, expect);
}

TEST(MtkPages, Block0ListEightTimesAtTheStrideOfEachScheme)
{
    const std::vector<u32> map = spread_map(16);
    for (const u32 stride : {14u, 64u}) {
        const Bytes image = patterned(2048);
        Bytes page = image;
        WriteBlock0Header(page.data(), map, 4, stride); // blocks 1 to 3 listed, 4 to 6 zero
        Bytes want = image;
        // Each copy has six 16-bit slots, 12 bytes. At stride 14 this leaves two image bytes
        // between copies, at stride 64 it leaves 52, and neither gap may change.
        for (u32 g = 0; g < 8; ++g)
            for (u32 j = 1; j <= 6; ++j)
                store_le16(&want[50 + stride * g + 2 * (j - 1)], j < 4 ? static_cast<u16>(100 + 3 * j) : 0);
        EXPECT_EQ(page, want) << "stride " << stride;
        EXPECT_EQ(slice(page, 50, 4), (Bytes{103, 0, 106, 0}));
    }
    // An unmapped block gives 0xFFFF.
    std::vector<u32> unmapped(8, kUnmapped);
    Bytes page(2048, 0);
    // A start of 7 lists blocks 1 to 6, so all six slots are read from the map and none is zero
    // filler.
    WriteBlock0Header(page.data(), unmapped, 7, 64);
    EXPECT_EQ(slice(page, 50, 2), (Bytes{0xFF, 0xFF}));
}

TEST(MtkPages, PartitionTableEntriesMarksAndCount)
{
    const std::vector<u32> map = spread_map(64);
    Partitions parts;
    for (u32 j = 0; j < 16; ++j)
        parts.start[j] = 4 * j;
    parts.mark_flag[1] = 1;
    parts.mark_flag[5] = 1; // beyond the code partitions: still marked
    const Bytes image = patterned(2048);

    Bytes page = image;
    WritePartitionTable(page.data(), map, parts, 3);
    Bytes want = image;
    // Partition j has its block number at byte 8j and its mark at 8j + 4. Partition 0 is not
    // listed, so bytes 0 to 7 keep the image. Partition 1 starts at logical block 4, on device
    // block 112.
    store_le32(&want[8], 100 + 3 * 4);
    std::memcpy(&want[12], "ENFB", 4);
    store_le32(&want[16], 100 + 3 * 8);
    for (u32 j = 3; j <= 10; ++j)
        store_le32(&want[8 * j], 0);
    std::memcpy(&want[44], "ENFB", 4);
    // The count is a 16-bit word holding the number of code partitions less partition 0: 3 - 1 =
    // 2.
    want[88] = 0x02;
    want[89] = 0x00;
    EXPECT_EQ(page, want);

    page = image;
    // With no code partitions the count wraps from 0 - 1 to 0xFFFF, and the slot of partition 1 is
    // zeroed.
    WritePartitionTable(page.data(), map, parts, 0);
    EXPECT_EQ(slice(page, 88, 2), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(slice(page, 8, 4), (Bytes{0, 0, 0, 0}));
}

TEST(MtkPages, ListPagesFormsAAndB)
{
    const std::vector<u32> map = spread_map(80);
    Partitions parts;
    for (u32 j = 0; j < 16; ++j)
        parts.start[j] = 5 * j;
    parts.mark_flag[1] = 1;
    parts.mark_flag[2] = 2;
    parts.mark_flag[3] = 7; // neither: image bytes
    const Bytes image = patterned(2048);
    const u32 n = 4;

    Bytes a = image;
    // The last argument is the first partition listed: 1 for form A, 2 for form B. Form A lists
    // partitions 1 to 3 on blocks 115, 130 and 145, zeroes the other seven values and puts the
    // count 3 at byte 160.
    WriteListPage(a.data(), map, parts, n, 1);
    Bytes want = image;
    for (u32 k = 0; k < 10; ++k)
        store_le32(&want[16 * k + 8], 1 + k < n ? 100 + 3 * 5 * (1 + k) : 0);
    std::memcpy(&want[12], "ENFB", 4);
    std::memcpy(&want[28], "RESB", 4);
    store_le32(&want[160], n - 1);
    EXPECT_EQ(a, want);

    Bytes b = image;
    // Everything moves up one entry: partition 2 now comes first, so its RESB sits at byte 12, and
    // the count is 4 - 2 = 2.
    WriteListPage(b.data(), map, parts, n, 2);
    want = image;
    for (u32 k = 0; k < 10; ++k)
        store_le32(&want[16 * k + 8], 2 + k < n ? 100 + 3 * 5 * (2 + k) : 0);
    std::memcpy(&want[12], "RESB", 4);
    store_le32(&want[160], n - 2);
    EXPECT_EQ(b, want);

    Bytes one = image;
    WriteListPage(one.data(), map, parts, 1, 1);
    EXPECT_EQ(slice(one, 160, 4), (Bytes{0, 0, 0, 0}));
}

TEST(MtkPages, SpacePageSlotsAndSum)
{
    std::vector<u32> map = spread_map(200);
    Partitions parts;
    for (u32 j = 0; j < 16; ++j) {
        parts.start[j] = 10 * j;
        parts.size[j] = 4;
    }
    parts.max_blocks[2] = 9; // limit from the first block; partition 3 has none: the last block
    const Bytes image = patterned(2048);
    Bytes page = image;
    WriteSpacePage(page.data(), map, parts, 4);

    Bytes want = image;
    // The table starts at partition 2, so four partitions give two slots. Each slot is three
    // words: first block, last block and limit.
    store_le32(&want[4], 2);
    store_le32(&want[8], 160);      // partition 2: first block 20 on 160
    store_le32(&want[12], 169);     // last block 23 on 169
    store_le32(&want[16], 160 + 8); // first + Max - 1
    store_le32(&want[20], 190);     // partition 3: 30 .. 33
    store_le32(&want[24], 199);
    store_le32(&want[28], 199);
    std::fill(want.begin() + 32, want.begin() + 128, u8{0});
    std::fill(want.begin() + 128, want.begin() + 144, u8{0xFF});
    std::fill(want.begin() + 144, want.begin() + 268, u8{0});
    // The sum covers words 0 to 66, up to its own place at byte 268, and wraps at 32 bits. It
    // includes word 0, which is still the image's, and the filled ranges, so it has to come last.
    u32 sum = 0;
    for (u32 w = 0; w < 67; ++w)
        sum += load_le32(&want[4 * w]);
    store_le32(&want[268], sum);
    EXPECT_EQ(page, want);

    Bytes lone = image;
    // One partition is fewer than the two left out, so the count wraps from 1 - 2 to 0xFFFFFFFF.
    WriteSpacePage(lone.data(), map, parts, 1);
    EXPECT_EQ(slice(lone, 4, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(MtkPages, BlockTablesOfSizes1000And1024)
{
    const std::vector<u32> map = spread_map(2048);
    const Bytes image = patterned(2048);
    struct Case {
        u32 size, page;
        bool built;
        u32 entries;
    };
    // A table spans size / 512 + 1 pages. Size 1000 gives two, the second with 1000 - 512 = 488
    // entries. Size 1024 gives three: the last has no entries and leaves the image as it is, yet
    // still counts as built.
    for (const Case c : {Case{1000, 0, true, 512}, Case{1000, 1, true, 488}, Case{1000, 2, false, 0},
                         Case{1024, 1, true, 512}, Case{1024, 2, true, 0}, Case{1024, 3, false, 0}}) {
        Bytes page = image;
        EXPECT_EQ(WriteBlockTable(page.data(), map, 10, c.size, c.page, 512), c.built) << c.size << "/" << c.page;
        Bytes want = image;
        // The table leaves out the partition's first block, 10, so entry 0 of page 0 is logical
        // block 11 and entry 0 of page 1 is block 523.
        for (u32 k = 0; k < c.entries; ++k)
            store_le32(&want[4 * k], 100 + 3 * (10 + 1 + 512 * c.page + k));
        EXPECT_EQ(page, want) << c.size << "/" << c.page;
    }
}

TEST(MtkPages, FotaHeaderIsTheTextWithoutItsEnd)
{
    // The fill is neither 0 nor 0xFF, so a terminating zero written behind the 31 characters would
    // show at byte 31.
    Bytes page(2048, 0xA5);
    WriteFotaHeader(page.data());
    EXPECT_EQ(std::string(page.begin(), page.begin() + 31), "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
    EXPECT_EQ(page[31], 0xA5);
}
