// The same job again on devices a job wrote while the data file's marks are not checked: where
// the first job's image pages read bad by the mark, the judge proves them as the layout laid
// them, and the scheme's own pages beside them do not unsay it. A page where the layout puts a
// byte of the scheme's own at the mark (a list page, a table page) holds none of the image's
// bytes there; under a mark descriptor whose words must all show a mark, an image page with a
// byte at one of its words alone reads good, and is no reason to doubt the block.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/generator.h"
#include "core/DeviceDefinition.h"
#include "support/OwnPageJobs.h"

using namespace testsupport;

namespace {

// The catalogue record's job on this build's device, with its image, erase, program and
// verify, on devices without bad blocks.
nandjob::JobInput RecordJob(u32 id)
{
    const catalogue::Record* r = catalogue::record_of(id);
    EXPECT_NE(r, nullptr) << "id " << id;
    nandjob::JobInput input = catalogue::record_input(*r);
    input.image = catalogue::image_of(*r, build_device());
    input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify};
    for (auto& socket : input.sockets)
        socket.bad_blocks.clear();
    return input;
}

void ZeroSpareAreas(nandjob::JobInput& input)
{
    std::vector<u8>& image = *input.image;
    for (std::size_t at = 0; at + kJobPage <= image.size(); at += kJobPage) {
        const bool data = std::any_of(image.begin() + static_cast<std::ptrdiff_t>(at),
                                      image.begin() + static_cast<std::ptrdiff_t>(at + kJobPage),
                                      [](u8 v) { return v != 0xFF; });
        if (data)
            std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(at + kJobMain), kJobPage - kJobMain, u8{0x00});
    }
}

} // namespace

// An image whose spare areas are zero where its pages hold data, beside and under the
// scheme's own pages: 237's list and status pages and 166's table over some of block 0's pages;
// the MTK layouts' pattern, FOTA and space pages built over image pages, codes in part of the
// spare area and the image's zeros in the rest (99, 157, 178); pages the scheme composes from
// the image, with their bytes at the mark: 101's page 0 of block 0 (the count at byte 41),
// 307's table pages of block 0 (sectors under BCH parity, the mark byte inside the last
// sector), 374's DBBT pages in blocks 8 to 15 (built over the image's template, marks read
// where "Special BB Mark Valid" puts them). The same job again passes, no block listed or left
// untold, every device as the first job left it.
TEST(SameImageAgainJobs, AZeroSpareImageBesideTheSchemesOwnPagesIsData)
{
    struct Case {
        u32 id;
        const char* setting; // set to 1 over the record's; nullptr: the record's settings
    };
    const Case cases[] = {{237, nullptr}, {166, nullptr}, {99, nullptr}, {157, nullptr},
                          {178, nullptr}, {101, nullptr}, {307, nullptr}, {374, "Special BB Mark Valid"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id));
        nandjob::JobInput input = RecordJob(c.id);
        if (c.setting) {
            input.settings.set_number(c.setting, 1);
        }
        ZeroSpareAreas(input);
        const Devices first = FirstJob(input);
        ExpectSameJobAgain(input, first, {0, 0});
    }
}

// A byte other than 0xFF at spare byte 0 of one image page, where the settings read the mark
// from more words than that one and count a block bad only where all of them show it (60's
// descriptor; "Special BB Mark Valid"; "Bad Block Marker Offset"; "BB: mark position"): the
// same job again takes the block for the image's data and lays every image block where the
// first job did.
TEST(SameImageAgainJobs, AnImageByteAtOneOfTheMarksWordsIsData)
{
    struct Case {
        u32 id;
        const char* setting; // set to `value` over the record's; nullptr: the record's settings
        u32 value;
        u32 block, page;
    };
    const Case cases[] = {
        {60, nullptr, 0, 3, 1},
        {283, "Special BB Mark Valid", 1, 3, 63},
        {252, "Bad Block Marker Offset", 5, 8, 1},
        {105, "BB: mark position", 1, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id));
        nandjob::JobInput input = RecordJob(c.id);
        if (c.setting) {
            input.settings.set_number(c.setting, c.value);
        }
        (*input.image)[(std::size_t{c.block} * kJobPages + c.page) * kJobPage + kJobMain] = 0x00;
        const Devices first = FirstJob(input);
        ExpectSameJobAgain(input, first, {0, 0});
    }
}

// MTK 6516's list page on the last page of block 2047 reads as marks are made, zero but for its
// entries, and carries a byte at spare byte 0, where the device's maker marks a bad block. Where
// "BB: mark position" moves the mark elsewhere, the maker's place is read as well: the
// scheme's own list page there is no maker's mark, and the same job again passes.
TEST(SameImageAgainJobs, TheSchemesOwnPageAtTheMakersPlaceIsNoMakersMark)
{
    nandjob::JobInput input = RecordJob(238);
    input.settings.set_number("BB: mark position", 5);
    const Devices first = FirstJob(input);
    ExpectSameJobAgain(input, first, {0, 0});
}

// An image page whose main area is erased, with 0x00 at spare byte 0: on the device it reads as
// marks are made. The same job again takes its block for a mark (a good block lost is the
// lesser fault) and the event log says the image's page there reads so.
TEST(SameImageAgainJobs, AnImagePageThatReadsAsAMarkIsTakenAsOneAndNamed)
{
    nandjob::JobInput input = RecordJob(1);
    input.settings.set_number("Check BB Marker In DataFile", 0);
    const std::size_t page = std::size_t{3} * kJobPages * kJobPage;
    std::fill_n(input.image->begin() + static_cast<std::ptrdiff_t>(page), kJobPage, u8{0xFF});
    (*input.image)[page + kJobMain] = 0x00;
    const Devices first = FirstJob(input);
    nandjob::JobOutcome out;
    RunJob(input, 0, &first, out);
    ASSERT_FALSE(out.error) << out.error->what;
    for (int skt = 1; skt <= 4; ++skt)
        EXPECT_NE(out.event_log.find("Block 3 page 0 on Skt" + std::to_string(skt) +
                                     " reads as marks are made, as the image's page there does: taken as a mark"),
                  std::string::npos)
            << out.event_log;
}

// Partition 1 of 281 with a Length of 4 over the boot area's 8 blocks: the DBBT area (blocks 4
// to 7) lies past its data, and each socket's DBBT still goes there, so that the same job again,
// reading the DBBT back (detection 1), finds it in every socket.
TEST(SameImageAgainJobs, TheDbbtPastPartition1sLengthIsReadBack)
{
    nandjob::JobInput input = RecordJob(281);
    input.settings.set_number("QMP Partition 1 Length", 4);
    const Devices first = FirstJob(input);
    ExpectSameJobAgain(input, first, {1});
}

// The GBBM control and map pages carry FE at spare byte 5 in the spare group of their first
// sector, the place "BB: mark position" 5 reads the mark from: the scheme's own pages on the
// RBA (28's UPCB and LPCB pages over image pages, 172's control and map pages), no mark. The
// same job again passes.
TEST(SameImageAgainJobs, TheGbbmControlPagesFixedByteAtTheMarkIsNoMark)
{
    for (const u32 id : {28u, 172u}) {
        SCOPED_TRACE("id " + std::to_string(id));
        nandjob::JobInput input = RecordJob(id);
        input.settings.set_number("BB: mark position", 5);
        const Devices first = FirstJob(input);
        ExpectSameJobAgain(input, first, {0, 0});
    }
}

// 302's page check reads main byte 512 of pages 0 and 1 of every block as an earlier
// programming's mark; on block 0 the image's page holds 0x00 there. With the data file's marks
// checked, the same job again with the page check takes those pages, the image's own byte for
// byte, for data, names the block, and leaves every device as the first job did.
TEST(SameImageAgainJobs, APageCheckOnTheImagesOwnPagesReadsDataWithTheDataFilesMarksChecked)
{
    const nandjob::JobInput input = RecordJob(302);
    const std::vector<u8>& image = *input.image;
    ASSERT_TRUE(image[512] == 0x00 || image[kJobPage + 512] == 0x00)
        << "the record's image no longer reads bad by the page check on block 0";
    const Devices first = FirstJob(input);
    for (const u32 detection : {1u, 2u}) {
        SCOPED_TRACE("detection " + std::to_string(detection));
        nandjob::JobInput again = input;
        again.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
        SetReprogramming(again, detection);
        again.settings.set_number("Check BB Marker In DataFile", 1);
        nandjob::Job job(std::move(again));
        for (int s = 0; s < 4; ++s)
            for (const auto& [row, bytes] : first[static_cast<std::size_t>(s)])
                job.programmer().nand(s).load_page(row / kJobPages, row % kJobPages, bytes);
        const nandjob::JobOutcome out = job.run();
        ASSERT_FALSE(out.error) << out.error->what;
        EXPECT_EQ(out.exit_status(), 0) << out.event_log;
        for (int s = 0; s < 4; ++s) {
            const std::string line = "Block 0 on Skt" + std::to_string(4 - s) +
                                     " reads bad by the page check where its pages are the image's own, byte for "
                                     "byte: taken as the image's data";
            EXPECT_NE(out.event_log.find(line), std::string::npos) << out.event_log;
            EXPECT_TRUE(job.programmer().nand(s).programmed() == first[static_cast<std::size_t>(s)])
                << "socket index " << s << " differs from the first job's device";
        }
    }
}

// A mark made over those own pages since the first job is a mark: 99's pattern page of the
// first region (block 12) with 0x00 at spare byte 0, 157's FOTA header page (block 4), and 28's
// first UPCB page (block 2016) with 0x00 over its FE at spare byte 5, where "BB: mark position"
// 5 reads the mark. The block is listed bad and kept as marked, without a line.
TEST(SameImageAgainJobs, AMarkOverTheFtlLayoutsOwnPageIsAMark)
{
    struct Case {
        u32 id;
        u32 mark_byte; // also "BB: mark position" where not 0
        MarkCase mark;
    };
    const Case cases[] = {
        {99, 0, {"the pattern page's mark byte set to 0x00", 1, 12, 0, 0, 0, MarkVerdict::Bad}},
        {157, 0, {"the FOTA header page's mark byte set to 0x00", 2, 4, 0, 0, 0, MarkVerdict::Bad}},
        {28, 5, {"the UPCB page's FE at the mark set to 0x00", 3, 2016, 0, 5, 0, MarkVerdict::Bad}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id));
        nandjob::JobInput input = RecordJob(c.id);
        if (c.mark_byte != 0) {
            input.settings.set_number("BB: mark position", c.mark_byte);
        }
        const Devices first = FirstJob(input);
        ExpectMarkVerdict(input, first, c.mark);
    }
}
