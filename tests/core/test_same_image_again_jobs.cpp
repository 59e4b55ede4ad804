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

// An image whose spare areas are zero where its pages hold data: the first job puts the
// scheme's own pages over some of block 0's pages (237's list and status pages, 166's table)
// and the image's zero-spare pages on the others; the MTK layouts build their pattern, FOTA
// and space pages over image pages, codes in part of the spare area and the image's zeros in
// the rest (99, 157, 178). The same job again passes, no block listed or left untold, every
// device as the first job left it.
TEST(SameImageAgainJobs, AZeroSpareImageBesideTheSchemesOwnPagesIsData)
{
    for (const u32 id : {237u, 166u, 99u, 157u, 178u}) {
        SCOPED_TRACE("id " + std::to_string(id));
        nandjob::JobInput input = RecordJob(id);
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
            input.settings.erase(c.setting);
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
    input.settings.erase("BB: mark position");
    input.settings.set_number("BB: mark position", 5);
    const Devices first = FirstJob(input);
    ExpectSameJobAgain(input, first, {0, 0});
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
        input.settings.erase("BB: mark position");
        input.settings.set_number("BB: mark position", 5);
        const Devices first = FirstJob(input);
        ExpectSameJobAgain(input, first, {0, 0});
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
            input.settings.erase("BB: mark position");
            input.settings.set_number("BB: mark position", c.mark_byte);
        }
        const Devices first = FirstJob(input);
        ExpectMarkVerdict(input, first, c.mark);
    }
}
