// The FCB check of the iMX boot schemes: which pages it takes, its lines in both text sets, the
// damaged-image error, the checksum routine's diagnostic lines, and pages it does not read.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/endian.h"
#include "schemes/imx_boot/imx_fcb_check.h"
#include "sim/SimHost.h"
#include "tests/support/HostErrors.h"

namespace {

// Synthetic pages with a known checksum and parity are fed to imx_fcb_verify and imx_fcb_checksum,
// and the return value, the host's event list, the flag and any thrown error are compared with
// literals. fcb_page builds the matching page and parity supplies its check bytes; a test then
// damages single bytes to reach the failing paths. Each table case gets its own SimHost, so the
// event counts belong to one call. The variants below select the text set, whether the checksum
// routine may post its lines, the pages taken, and the file and line an error carries.
constexpr ImxFcbCheckVariant kPlain{&kImxFcbTextsPlain, true, ImxFcbPages::EveryCopy, "..\\plain_unit", 701};
constexpr ImxFcbCheckVariant kTab{&kImxFcbTextsTab, false, ImxFcbPages::BlockZero, "..\\tab_unit", 839};
// Differs from kTab only in the second member, so a test that uses both shows that this member
// alone switches the checksum routine's lines on.
constexpr ImxFcbCheckVariant kTabLines{&kImxFcbTextsTab, true, ImxFcbPages::BlockZero, "..\\tab_unit", 839};
constexpr u32 kPageBytes = 2112;

// Parity from the single-bit columns (independent of the module's equations).
u8 parity(u8 d)
{
    // Entry b is the parity of the byte with only bit b set, and the parity of any byte is the XOR
    // of the entries of its set bits: 0x05 gives 0x1C ^ 0x13 = 0x0F. No entry reaches 0x20, so
    // bits 5 to 7 of a parity are always clear.
    constexpr std::array<u8, 8> columns = {0x1C, 0x16, 0x13, 0x19, 0x1A, 0x07, 0x15, 0x0E};
    u8 p = 0;
    for (unsigned b = 0; b < 8; ++b)
        if (d >> b & 1)
            p = static_cast<u8>(p ^ columns[b]);
    return p;
}

// A valid FCB page: body bytes 16 .. 523 = fill, checksum at 12, parity bytes at 524.
std::vector<u8> fcb_page(u8 fill)
{
    std::vector<u8> page(kPageBytes, 0x5A);
    u32 sum = 0;
    for (u32 i = 16; i < 524; ++i) {
        page[i] = fill;
        sum += fill;
    }
    // The stored checksum is the complement of the byte sum, low byte first. With fill 0xFF the
    // sum is 508 * 255 = 0x1FA04, so bytes 12 to 15 become FB 05 FE FF.
    store_le32(&page[12], ~sum);
    // Must follow the checksum store, because the 512 covered bytes, 12 to 523, start with the
    // checksum itself. The parity bytes end at 1035; everything outside 12 to 1035 keeps 0x5A.
    for (u32 i = 0; i < 512; ++i)
        page[524 + i] = parity(page[12 + i]);
    return page;
}

TEST(ImxFcbCheck, ValidFcbPostsTheTwoLinesAndSetsTheFlag)
{
    // The expected texts print numbers in hex without leading zeros: S:840 is the page size 2112,
    // and FB5FEFF is the bytes FB 05 FE FF run together.
    const struct {
        const ImxFcbCheckVariant* variant;
        std::vector<std::string> lines;
    } cases[] = {
        {&kTab,
         {"FCB\tBlk:0 P:0\tS:840 ChkSum32: FB5FEFF\trecalculated & matched image.",
          "FCB\tBlk:0 P:0\tS:840 ECC-SED: recalculated & Verified with image."}},
        {&kPlain,
         {"FCB  Blk:0 P:0 S:840 ChkSum32: FB5FEFF recalculated & matched image.",
          "FCB  Blk:0 P:0 S:840 ECC-SED: recalculated & Verified with image."}},
    };
    for (const auto& c : cases) {
        sim::SimHost host;
        u32 seen = 0;
        const std::vector<u8> page = fcb_page(0xFF);
        EXPECT_TRUE(imx_fcb_verify(host, *c.variant, 1, page, 0, 0, kPageBytes, &seen));
        EXPECT_EQ(host.events(), c.lines);
        EXPECT_EQ(seen, 1u);
    }
}

TEST(ImxFcbCheck, WrongParityByteRaises552AfterTheMismatchLine)
{
    const struct {
        const char* name;
        u32 at;
        u8 stored;
        const ImxFcbCheckVariant* variant;
        std::string line;
    } cases[] = {
        // the checksum byte 12 (0xFB) has parity 0x15; bits 5..7 set never match
        {"bit 5 on the checksum's parity", 524, 0x35, &kTab, "FCB\t Blk:0\tP:0 S:840 ECC: 35 <-> 15 does not match\timage!"},
        {"one bit off at 600", 600, 0x07, &kPlain, "FCB  Blk:0 P:0 S:840 ECC: 7 <-> 6 does not match image!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimHost host;
        std::vector<u8> page = fcb_page(0xFF);
        // Parity byte 524 + i covers page byte 12 + i, so 600 belongs to body byte 88, whose 0xFF
        // has parity 6. The 0x35 case is 0x15 plus bit 5, which shows that the whole stored byte
        // is compared.
        page[c.at] = c.stored;
        page[1000] = 0x1F; // a second wrong byte further on is never reported
        u32 seen = 0;
        const sim::HostError e = testsupport::host_error(
            [&] { imx_fcb_verify(host, *c.variant, 1, page, 0, 0, kPageBytes, &seen); });
        EXPECT_EQ(e.code(), 552u);
        EXPECT_EQ(e.line(), c.variant->ecc_error_line);
        EXPECT_EQ(e.file(), c.variant->file);
        EXPECT_EQ(e.message(), "FCB ECC error in Image!");
        // The first event is the checksum match line; the parity mismatch line comes second, just
        // before the error is raised.
        ASSERT_EQ(host.events().size(), 2u);
        EXPECT_EQ(host.events()[1], c.line);
        EXPECT_EQ(seen, 1u); // the checksum matched before the parity failed
    }
}

TEST(ImxFcbCheck, ChecksumThatDiffersOrShortPagePassesSilently)
{
    sim::SimHost host;
    // A start value other than 0 or 1 shows that a page which is not taken leaves the flag
    // untouched, rather than clearing it.
    u32 seen = 7;
    std::vector<u8> page = fcb_page(0x00);
    page[15] ^= 1;
    page[700] ^= 0xFF; // wrong parity is not examined
    EXPECT_FALSE(imx_fcb_verify(host, kTab, 3, page, 0, 0, kPageBytes, &seen));
    // An erased page is no FCB: its body sums to 0x1FA04, whose complement differs from the stored
    // FFFFFFFF. The all-zero page fails too, as a zero sum would need FFFFFFFF stored.
    EXPECT_FALSE(imx_fcb_verify(host, kPlain, 1, std::vector<u8>(kPageBytes, 0xFF), 0, 0, kPageBytes, &seen));
    EXPECT_FALSE(imx_fcb_verify(host, kPlain, 1, std::vector<u8>(kPageBytes, 0x00), 0, 0, kPageBytes, &seen));
    // under 1036 bytes the page holds no FCB: nothing is read, not even the checksum
    const std::vector<u8> valid = fcb_page(0x11);
    // 1035 is one byte short of the last parity byte. Level 3 with kPlain would post lines if the
    // checksum routine ran, so the empty event list below proves that it did not.
    EXPECT_FALSE(imx_fcb_verify(host, kPlain, 3, std::span<const u8>(valid).first(1035), 0, 0, 1035, &seen));
    EXPECT_TRUE(host.events().empty());
    EXPECT_EQ(seen, 7u);
}

TEST(ImxFcbCheck, ChecksumRoutineLinesByLevel)
{
    const std::vector<u8> page = fcb_page(0xFF);
    const struct {
        const ImxFcbCheckVariant* variant;
        u32 level;
        // 52 is one checksum line plus 51 parity lines, whose 16-byte windows start every 10 bytes
        // from 16 to 516 and so overlap. Level 0xFFFFFFFF counts as above 3, which a signed
        // comparison would take for -1.
        std::size_t lines;
    } cases[] = {{&kPlain, 1, 0}, {&kPlain, 2, 1}, {&kPlain, 3, 52}, {&kTabLines, 3, 52}, {&kTab, 3, 0},
                 {&kTabLines, 0xFFFFFFFF, 52}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level);
        sim::SimHost host;
        std::array<u8, 4> sum;
        imx_fcb_checksum(host, *c.variant, c.level, page, sum, 16, 508);
        EXPECT_EQ(sum, (std::array<u8, 4>{0xFB, 0x05, 0xFE, 0xFF}));
        ASSERT_EQ(host.events().size(), c.lines);
        if (c.lines == 0)
            continue;
        if (c.variant->texts == &kImxFcbTextsPlain) {
            EXPECT_EQ(host.events()[0], "CheckSum32 : fffe05fb fb  5 fe ff ");
            if (c.lines < 52)
                continue;
            // bytes 16 .. 31: all 0xFF, parity 6
            EXPECT_EQ(host.events()[1], "Partity :    0  6  6  6  6   6  6  6  6   6  6  6  6   6  6  6  6");
            // the last window, bytes 516 .. 531: eight body bytes, then the parity bytes
            // 15 0F 1A 06 of the checksum and 06 of the body, whose parities are shown
            EXPECT_EQ(host.events()[51], "Partity :    0  6  6  6  6   6  6  6  6  15  0 15  5   5  5  5  5");
        } else {
            EXPECT_EQ(host.events()[0], "CheckSum32 :\tfffe05fb\tfb\t 5\tfe\tff\t");
        }
    }
}

TEST(ImxFcbCheck, PagesChecked)
{
    // A page is taken only if it is page 0 and its block lies below both the copy count and
    // fw_start; BlockZero further narrows this to block 0. Block 5 with fw_start 5 tests the
    // exclusive bound.
    const struct {
        ImxFcbPages pages;
        u32 block, page, fw_start, copies;
        bool checked;
    } cases[] = {
        {ImxFcbPages::BlockZero, 0, 0, 16, 8, true},   {ImxFcbPages::BlockZero, 1, 0, 16, 8, false},
        {ImxFcbPages::BlockZero, 0, 1, 16, 8, false},  {ImxFcbPages::BlockZero, 0, 0, 0, 8, false},
        {ImxFcbPages::BlockZero, 0, 0, 16, 0, false},  {ImxFcbPages::EveryCopy, 7, 0, 16, 8, true},
        {ImxFcbPages::EveryCopy, 8, 0, 16, 8, false},  {ImxFcbPages::EveryCopy, 5, 0, 5, 8, false},
        {ImxFcbPages::EveryCopy, 3, 64, 16, 8, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(imx_fcb_page_checked(c.pages, c.block, c.page, c.fw_start, c.copies), c.checked)
            << c.block << " " << c.page << " " << c.fw_start << " " << c.copies;
}

TEST(ImxFcbCheck, DbbtChecksumRangeAndBounds)
{
    sim::SimHost host;
    std::vector<u8> page(kPageBytes, 0);
    page[14] = 'D';
    std::array<u8, 4> sum;
    imx_fcb_checksum(host, kPlain, 1, page, sum, 14, 508);
    EXPECT_EQ(sum, (std::array<u8, 4>{0xBB, 0xFF, 0xFF, 0xFF})); // NOT 0x44
    // A negative length sums nothing, so the result is the complement of zero and no exception is
    // raised.
    imx_fcb_checksum(host, kPlain, 1, page, sum, 14, -5);
    EXPECT_EQ(sum, (std::array<u8, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
    // 2000 + 508 runs past the 2112 bytes of the page; the next call has a negative start. Both
    // must throw instead of reading outside the page.
    EXPECT_THROW(imx_fcb_checksum(host, kPlain, 1, page, sum, 2000, 508), std::out_of_range);
    EXPECT_THROW(imx_fcb_checksum(host, kPlain, 1, page, sum, -1, 4), std::out_of_range);
}

} // namespace
