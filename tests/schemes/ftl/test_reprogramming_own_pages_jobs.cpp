// The translation-layer schemes re-programmed while the data file's marks are not checked, with
// image bytes and their own bytes at the mark: Windows CE style (16) lays the image one page
// down, so no device page is the image's own page, and its table pages carry the image's first
// spare area with the table's code; MTK JNV V310 (232) lays every page in its sector layout,
// which puts image bytes on the mark, and its control pages with their sector parity. The same
// job again passes, writes the same bytes and leaves no mark untold; a block marked after the
// first job stays bad; a mark byte set over the scheme's own page is a mark.
#include <gtest/gtest.h>

#include "support/OwnPageJobs.h"
#include "tests/schemes/ftl/mtk_v310_image.h"
#include "tools/job/SampleImage.h"

using namespace testsupport;

TEST(FtlReprogrammingOwnPagesJobs, WindowsCeTablePagesAndShiftedImage)
{
    // mkimage's image: every page's spare byte 2, the scheme's mark, holds data.
    nandjob::JobInput input = JobOf(16, 16, {}, {});
    input.image = nandjob::sample_image(build_device(), 16);
    const Devices first = FirstJob(input);
    ExpectSameJobAgain(input, first, {0, 1});
    // The table block is the highest good block: marked bad, it stays bad and the table moves
    // down. A mark byte set over the first table page breaks the copy of the image's spare area
    // it carries there, and no table is read back to call the block good.
    const MarkCase marks[] = {
        {"the table block marked bad", 0, 2047, kWholeSpare, 2, 0, MarkVerdict::Bad},
        {"the first table page's mark byte set to 0x00", 1, 2047, 1, 2, 0, MarkVerdict::Bad},
    };
    for (const MarkCase& m : marks)
        ExpectMarkVerdict(input, first, m);
}

TEST(FtlReprogrammingOwnPagesJobs, MtkV310SectorLayoutAndControlPages)
{
    v310test::Geo g;
    g.blocks = 24;
    g.pages = kJobPages;
    nandjob::JobInput input = JobOf(232, 1, {}, {});
    input.image = v310test::BuildIm(g, v310test::DataAtMarkSpec(24));
    const Devices first = FirstJob(input);
    ExpectSameJobAgain(input, first, {1, 0});
    // Block 6 holds image pages in the sector layout: its page check reads good, its mark reads
    // the image's byte.
    const MarkCase marks[] = {
        {"an image block marked bad", 0, 6, kWholeSpare, 0, 1, MarkVerdict::Bad},
        {"the mark byte of an image page set to 0x00", 1, 6, 0, 0, 1, MarkVerdict::Bad},
        {"the mark byte of an image page set to 0x00", 2, 6, 1, 0, 0, MarkVerdict::Bad},
    };
    for (const MarkCase& m : marks)
        ExpectMarkVerdict(input, first, m);
}

// FlashFX Pro 4.1's map page: the block status byte 0x0F at spare byte 7, the header codes
// behind it. A mark over the status byte is a mark; the map copies move off the marked block.
TEST(FtlReprogrammingOwnPagesJobs, FlashFx41MapPageStatusAndCodes)
{
    nandjob::JobInput input = JobOf(210, 16, {}, {});
    input.image = nandjob::sample_image(build_device(), 16);
    input.settings.set_number("BB: mark position", 7);
    const Devices first = FirstJob(input);
    ExpectSameJobAgain(input, first, {0, 1});
    ExpectMarkVerdict(input, first, {"the map page's status byte set to 0x00", 2, 2046, 0, 7, 0, MarkVerdict::Bad});
}
