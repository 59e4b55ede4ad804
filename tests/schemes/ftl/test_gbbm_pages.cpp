// The GBBM page builders byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ecc/Hamming512.h"
#include "schemes/ftl/gbbm_pages.h"
#include "schemes/ftl/gbbm_reference.h"

using bbm::BadBlkTable;
using Bytes = std::vector<u8>;

// The block number 0x12345 does not fit the 16-bit field at bytes 10 and 11, so only 0x2345 is
// kept, low byte first as 45 23. Bytes 12 to 19 become zero, and the FF at byte 20 shows that the
// fill beyond them is untouched.
TEST(GbbmPages, ControlPageFields)
{
    Bytes main(512, 0xFF);
    gbbm::WriteControlPage(main.data(), gbbm::kUpcbSignature, 0x12345);
    const Bytes want{'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 0x01, 0x00, 0x45, 0x23, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF};
    EXPECT_EQ(Bytes(main.begin(), main.begin() + 21), want);
}

// Each entry takes four bytes after the FE FC 01 00 header: the bad block's low 16 bits, then its
// replacement less the RBA start. Thus 0x10005 gives 05 00, and 0x1021E - 0x10020 = 0x1FE gives FE
// 01.
TEST(GbbmPages, MapSectorHoldsLow16BitsOfBlockAndRbaPlace)
{
    Bytes sector(512, 0xFF);
    const std::vector<BadBlkTable> entries{{0x10005, 0x10020 + 0x1FE}, {7, 0x10020 + 3}};
    gbbm::WriteMapSector(sector.data(), entries, 0x10020);
    const Bytes want{0xFE, 0xFC, 0x01, 0x00, 0x05, 0x00, 0xFE, 0x01, 0x07, 0x00, 0x03, 0x00, 0xFF};
    EXPECT_EQ(Bytes(sector.begin(), sector.begin() + 13), want);
}

TEST(GbbmPages, MapEntriesKeepListOrderWithinTheArea)
{
    const std::vector<BadBlkTable> list{{3, 30}, {12, 22}, {15, 23}, {25, 25}};
    // The last argument is the area's end, not a length: a length of 20 would also let in block
    // 25.
    const auto unlocked = gbbm::MapEntries(list, 10, 20);
    ASSERT_EQ(unlocked.size(), 2u);
    EXPECT_EQ(unlocked[0].dwBadBlock, 12u);
    EXPECT_EQ(unlocked[1].dwBadBlock, 15u);
    EXPECT_EQ(gbbm::MapEntries(list, 0, 10).size(), 1u);
}

TEST(GbbmPages, SpareValuesOfEachKindCarryTheUninvertedCode)
{
    std::mt19937 rng(59);
    Bytes page(512 + 16, 0xFF);
    for (std::size_t i = 0; i < 512; ++i)
        page[i] = static_cast<u8>(rng());
    const auto code = gbbmtest::hamming512(std::span<const u8>(page.data(), 512), false);
    // RBA start 20, 32 pages per block, 32 blocks.
    const gbbm::SpareNumbers numbers{20, 32, 32};
    struct Row {
        u8 kind;
        Bytes spare;
    };
    // Kinds 0, 2 and 3 begin with a page number, low byte first: 20 * 32 = 640 (0x280), 31 * 32 =
    // 992 (0x3E0) and 640 + 2 = 642 (0x282). Kind 4 has no number, so its code moves up to bytes 3
    // to 5.
    const Row rows[] = {
        {0, {0x80, 0x02, 0x00, 0xFE, 0xFF, 0xFF, code[0], code[1], code[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {2, {0xE0, 0x03, 0x00, 0xFE, 0xFF, 0xFF, code[0], code[1], code[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {3, {0x82, 0x02, 0x00, 0xFE, 0xFF, 0xFF, code[0], code[1], code[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {4, {0xFE, 0xFF, 0xFF, code[0], code[1], code[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {1, Bytes(16, 0xFF)},
    };
    for (const Row& r : rows) {
        // Kind 1 expects an all-FF spare, so the previous row's bytes must be cleared first.
        std::fill(page.begin() + 512, page.end(), u8{0xFF});
        gbbm::SetSpareAreaValues(page.data(), page.data() + 512, r.kind, numbers);
        EXPECT_EQ(Bytes(page.begin() + 512, page.end()), r.spare) << "kind " << int{r.kind};
    }
}

// A null pointer leaves its sector or group as it was, which the 0x11 fill makes visible. Group n
// starts at 2048 + 16 * n, so group 3 covers 2096 to 2111.
TEST(GbbmPages, LargePageFromSectorsAndGroups)
{
    Bytes page(2048 + 128, 0x11);
    const Bytes a(512, 0xA0), b(512, 0xB0);
    gbbm::ComposeLargePage(page, {{a.data(), nullptr, b.data(), nullptr}, {nullptr, a.data(), nullptr, b.data()}});
    EXPECT_EQ(page[0], 0xA0);
    EXPECT_EQ(page[511], 0xA0);
    EXPECT_EQ(page[512], 0x11);
    EXPECT_EQ(page[1024], 0xB0);
    EXPECT_EQ(page[1535], 0xB0);
    EXPECT_EQ(page[1536], 0x11);
    EXPECT_EQ(page[2048], 0x11);
    EXPECT_EQ(page[2064], 0xA0);
    EXPECT_EQ(page[2079], 0xA0);
    EXPECT_EQ(page[2096], 0xB0);
    EXPECT_EQ(page[2111], 0xB0);
    EXPECT_EQ(page[2112], 0x11); // spare bytes after the four groups are left alone
}

TEST(GbbmPages, SwapEndianBuffExchangesEveryPair)
{
    Bytes b{'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H'};
    gbbm::SwapEndianBuff(b);
    EXPECT_EQ(b, (Bytes{'L', 'U', 'C', 'O', 'P', 'K', 'H', 'C'}));
}
