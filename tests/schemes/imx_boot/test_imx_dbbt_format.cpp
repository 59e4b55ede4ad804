// The version-2 DBBT fields: the count and list-page count of its DBBT page, the 0x00
// background of its list page; the DBBT page as the read-back takes it; a page's mark as the
// check of the pages to program reads it.
#include <gtest/gtest.h>

#include <vector>

#include "schemes/imx_boot/imx_dbbt_format.h"

namespace {

using Page = std::vector<u8>;
namespace dbbt = imx::dbbt;

TEST(ImxDbbtFormat, V2ListPagesAreAQuarterOfTheCountOver2048PlusOne)
{
    const struct {
        u32 count, pages;
    } cases[] = {{0, 1}, {1, 1}, {511, 1}, {512, 2}, {1023, 2}, {1024, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(dbbt::list_pages_v2(c.count), c.pages) << c.count;
}

TEST(ImxDbbtFormat, V2HeaderFieldsBehindTenMetadataBytes)
{
    Page page(64, 0xAA);
    dbbt::put_header_v2(page, 10, 0x01020304);
    Page want(64, 0xAA);
    const u8 count[] = {0x04, 0x03, 0x02, 0x01}, pages[] = {0x02, 0x81, 0x00, 0x00}; // 4n / 2048 + 1, 4n in 32 bits
    std::copy(std::begin(count), std::end(count), want.begin() + 22);
    std::copy(std::begin(pages), std::end(pages), want.begin() + 26);
    EXPECT_EQ(page, want);
    Page shorter(29);
    EXPECT_THROW(dbbt::put_header_v2(shorter, 10, 1), std::length_error);
}

TEST(ImxDbbtFormat, V2ListBackground)
{
    Page page(2176, 0x5A);
    dbbt::fill_list_v2(page, 10, 2048);
    for (std::size_t i = 0; i < page.size(); ++i)
        EXPECT_EQ(page[i], (i >= 1 && i <= 9) || i == 2048 ? 0xFF : 0x00) << i;
    // A marker byte past the page is left out.
    Page small(16, 0x5A);
    dbbt::fill_list_v2(small, 10, 16);
    EXPECT_EQ(small, (Page{0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
}

// A DBBT page is read by its fingerprint alone: a V2 page's count of entries at 22, a V3 page's
// list pages at 26 whatever its version bytes hold (a page built over the image's template keeps
// the template's).
TEST(ImxDbbtFormat, HeaderReadBackByItsFingerprint)
{
    Page page(2176, 0xFF);
    const u8 head[] = {'D', 'B', 'B', 'T', 0x11, 0x22, 0x33, 0x44, 3, 0, 0, 0, 1, 0, 0, 0};
    std::copy(std::begin(head), std::end(head), page.begin() + 14);
    const auto v2 = dbbt::read_header(page, 10, dbbt::Version::V2);
    ASSERT_TRUE(v2);
    EXPECT_EQ(v2->count_at, 22u);
    EXPECT_EQ(v2->count, 3u);
    const auto v3 = dbbt::read_header(page, 10);
    ASSERT_TRUE(v3);
    EXPECT_EQ(v3->count_at, 26u);
    EXPECT_EQ(v3->count, 1u);
    // A page too short for the count holds none.
    EXPECT_FALSE(dbbt::read_header(Page(page.begin(), page.begin() + 29), 10));
    EXPECT_TRUE(dbbt::read_header(Page(page.begin(), page.begin() + 30), 10));
    page[15] = 'X';
    EXPECT_FALSE(dbbt::read_header(page, 10, dbbt::Version::V2));
    EXPECT_FALSE(dbbt::read_header(page, 10));
}

// The mark as the check of the pages to program reads it on an 8-bit device, spare area from
// byte 16: by the descriptor's codes (an AND code's byte 0xFF: good; an OR code's byte not 0xFF:
// bad; undecided: bad unless an OR code was read), or by the byte at the mark position.
TEST(ImxDbbtFormat, ShowsMarkAsTheProgramCheckReadsIt)
{
    Page page(24, 0xFF);
    const u16 low_and[] = {3, 0, 3, 15};
    const u16 low_or[] = {4, 0, 4, 15};
    const u16 word_and[] = {1, 15};
    const u16 none[] = {15};
    EXPECT_FALSE(dbbt::shows_mark(page, 16, low_and, 0));
    page[16] = 0x00;
    EXPECT_TRUE(dbbt::shows_mark(page, 16, word_and, 0));
    EXPECT_FALSE(dbbt::shows_mark(page, 16, low_and, 0)); // byte 18 still 0xFF
    page[18] = 0x7F;
    EXPECT_TRUE(dbbt::shows_mark(page, 16, low_and, 0));
    EXPECT_TRUE(dbbt::shows_mark(page, 16, low_or, 0));
    page[16] = page[18] = 0xFF;
    EXPECT_FALSE(dbbt::shows_mark(page, 16, low_or, 0));
    EXPECT_TRUE(dbbt::shows_mark(page, 16, none, 0)); // nothing decides, no OR code read
    // Without a descriptor: the byte at the mark position only.
    page[21] = 0x00;
    EXPECT_FALSE(dbbt::shows_mark(page, 16, nullptr, 0));
    EXPECT_TRUE(dbbt::shows_mark(page, 16, nullptr, 5));
    // A list reaching past the page stops where the page ends.
    const u16 past[] = {0, 0, 0, 0, 0, 0, 0, 0, 4, 15};
    EXPECT_TRUE(dbbt::shows_mark(page, 16, past, 0));
}

} // namespace
