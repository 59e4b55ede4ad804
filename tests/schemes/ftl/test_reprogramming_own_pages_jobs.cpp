// The translation-layer schemes re-programmed while the data file's marks are not checked, with
// image bytes and their own bytes at the mark: Windows CE style (16) lays the image one page
// down, so no device page is the image's own page, and its table pages carry the image's first
// spare area with the table's code; MTK JNV V310 (232) lays every page in its sector layout,
// which puts image bytes on the mark, and its control pages with their sector parity. The same
// job again passes, writes the same bytes and leaves no mark untold; a block marked after the
// first job stays bad; a mark byte set over the scheme's own page is a mark. Segger's
// StorageLayer (310) writes the Hamming codes of block 0's pages into their spare areas and
// keeps the image's other spare bytes, the mark among them: its pages there are its own.
#include <gtest/gtest.h>

#include <algorithm>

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
        {"0x00 at the first table page's spare bytes 0, 48 and 53", 2, 2047, 1, 0, 0, MarkVerdict::Bad, false, false,
         {48, 53}},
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
    // An image whose pages with data carry 0x00 in every spare byte puts 0x0000 in the BI word
    // the page check reads: those pages, laid in the sector layout, are this job's data, and the
    // same job again with the page check passes where no bad block is allowed.
    nandjob::JobInput zeros = input;
    zeros.settings.set_number("BB: max allowed", 0);
    for (std::size_t at = 0; at < zeros.image->size(); at += kJobPage) {
        const auto page = zeros.image->begin() + static_cast<std::ptrdiff_t>(at);
        if (std::any_of(page, page + kJobMain, [](u8 b) { return b != 0xFF; }))
            std::fill(page + kJobMain, page + kJobPage, u8{0x00});
    }
    SCOPED_TRACE("spare areas 0x00");
    ExpectSameJobAgain(zeros, FirstJob(zeros), {2});
}

// FlashFX pages of their own under a moved mark, on mkimage's image: FlashFX Pro 4.1's map page
// (the block status byte 0x0F at spare byte 7, the header codes behind it) and FlashFX Pro 3.3
// on BCM5892's header page (its spare signature ends with 0x12 at spare byte 5). Each page is
// the scheme's own, so it stays on its block; a mark over the byte is a mark, and the page moves
// off the marked block.
TEST(FtlReprogrammingOwnPagesJobs, FlashFxOwnPagesUnderAMovedMark)
{
    struct Case {
        u32 id;
        u32 mark_byte;
        const char* what;
    };
    const Case cases[] = {
        {210, 7, "the map page's status byte set to 0x00"},
        {208, 5, "the header page's signature byte set to 0x00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id);
        nandjob::JobInput input = JobOf(c.id, 16, {}, {});
        input.image = nandjob::sample_image(build_device(), 16);
        input.settings.set_number("BB: mark position", c.mark_byte);
        const Devices first = FirstJob(input);
        ExpectSameJobAgain(input, first, {0, 1});
        ExpectMarkVerdict(input, first, {c.what, 2, 2046, 0, c.mark_byte, 0, MarkVerdict::Bad});
    }
}

// The first job on the software model, the others on the state machine's. An image whose block
// 0 carries every spare byte 0x00 (zero-padded out-of-band data) puts 0x00 at the mark, under
// the scheme's codes; with the mark moved to spare byte 18, an ordinary image puts its own byte
// there. Either way the pages of block 0 are the image's but for the codes, and the same job
// again takes them as such, as does a job with another image whose spare bytes are the same: the
// codes vouch for any main area. A mark set over one since is a mark, and block 0 bad fails its
// socket.
TEST(FtlReprogrammingOwnPagesJobs, SeggerBlockZeroCodesBesideTheImagesMarkByte)
{
    nandjob::JobInput zeros = OnModel(ImageJob(310, 24, false), nandjob::FpgaModel::StateMachine);
    for (u32 p = 0; p < kJobPages; ++p)
        std::fill_n(zeros.image->begin() + static_cast<std::ptrdiff_t>(p * kJobPage + kJobMain), kJobPage - kJobMain,
                    u8{0x00});
    nandjob::JobInput moved = OnModel(ImageJob(310, 24, false), nandjob::FpgaModel::StateMachine);
    moved.settings.set_number("BB: mark position", 18);
    const Devices zero_first = FirstJob(OnModel(zeros, nandjob::FpgaModel::Software));
    const Devices moved_first = FirstJob(OnModel(moved, nandjob::FpgaModel::Software));
    {
        SCOPED_TRACE("block 0's spare areas 0x00");
        ExpectSameJobAgain(zeros, zero_first, {0});
        nandjob::JobOutcome out;
        RunJob(OtherImage(zeros), 0, &zero_first, out);
        ASSERT_FALSE(out.error) << out.error->what;
        EXPECT_EQ(out.exit_status(), 0) << "another image\n" << out.event_log;
        EXPECT_EQ(out.event_log.find(kUntoldLine), std::string::npos) << out.event_log;
    }
    {
        SCOPED_TRACE("mark at spare byte 18");
        ExpectSameJobAgain(moved, moved_first, {0});
        ExpectMarkVerdict(moved, moved_first,
                          {"the mark byte of block 0's page 1 set to 0x00", 1, 0, 1, 18, 0, MarkVerdict::Bad, false, true});
    }
}
