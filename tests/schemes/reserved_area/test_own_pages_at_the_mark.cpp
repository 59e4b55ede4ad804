// The reserved-area schemes whose own pages carry a byte other than 0xFF where the device keeps
// its bad-block mark (spare byte 0 of pages 0, 1 and 63 on this build's device, or the spare
// byte "BB: mark position" names): while the data file's marks are checked, the job is refused
// at Initialize, nothing erased, with the text the program's check gives such a page. 222's
// page 0 begins its sector code with 0x00 there; 277's table pages carry table bytes (0x00)
// there; with the mark read at spare byte 8, 148's table page 0 carries its code there and 218's
// map page its code. With the marks read elsewhere, or the check off, the job runs.
#include <gtest/gtest.h>

#include "support/RefusalJobs.h"

using namespace testsupport;

namespace {
constexpr const char* kAlgorithmFile = "..\\vuvaraz";

nandjob::JobInput Jorvane()
{
    nandjob::JobInput in = JobOf(222, 4, {0, 1, 2, 3}, {});
    in.settings.set_number("Jor: Manufactory ID", 0x2C);
    in.settings.set_number("Jor: Device ID", 0xDA);
    in.settings.set_number("Jor: Number of Reserved blocks", 16);
    return in;
}

// The marks read at spare byte `at`, which the image's pages leave erased.
void MarksAt(nandjob::JobInput& in, u32 at)
{
    in.settings.set_number("BB: mark position", at);
    for (std::size_t p = 0; p < in.image->size() / kJobPage; ++p)
        (*in.image)[p * kJobPage + kJobMain + at] = 0xFF;
}

std::string OwnPageText(u32 block, u32 page)
{
    return "Bad block scheme's own page has a bad block mark: blk=" + std::to_string(block) +
           ", page=" + std::to_string(page) + "; \"Check BB Marker In DataFile\" = 0 lets it through\n";
}
} // namespace

TEST(OwnPagesAtTheMark, RefusedAtInitialize)
{
    for (const auto& ops : {std::vector{nandjob::Operation::Erase, nandjob::Operation::Program},
                            std::vector{nandjob::Operation::Erase, nandjob::Operation::Program,
                                        nandjob::Operation::Verify}}) {
        nandjob::JobInput jorvane = Jorvane();
        jorvane.operations = ops;
        ExpectRefusedUntouched(jorvane, OwnPageText(0, 0), kAlgorithmFile);
        nandjob::JobInput ykt14 = JobOf(277, 4, {1, 2}, {});
        ykt14.operations = ops;
        ExpectRefusedUntouched(ykt14, OwnPageText(0, 0), kAlgorithmFile);
        nandjob::JobInput zqv = JobOf(148, 4, {1, 2}, {});
        zqv.operations = ops;
        zqv.settings.set_number("Bad Block Table Size", 40);
        zqv.settings.set_number("Bit Mask Table Size", 256);
        MarksAt(zqv, 8);
        ExpectRefusedUntouched(zqv, OwnPageText(2046, 0), kAlgorithmFile);
        nandjob::JobInput ustrani = JobOf(218, 4, {1, 2}, {});
        ustrani.operations = ops;
        MarksAt(ustrani, 8);
        ExpectRefusedUntouched(ustrani, OwnPageText(2046, 0), kAlgorithmFile);
    }
}

// With the marks read at spare byte 16, which 222's codes leave to the image, or with the check
// off, the job passes.
TEST(OwnPagesAtTheMark, RunsWhereThePagesLeaveTheMark)
{
    nandjob::JobInput elsewhere = Jorvane();
    MarksAt(elsewhere, 16);
    ExpectPassed(nandjob::Job(elsewhere).run());
    nandjob::JobInput unchecked = Jorvane();
    unchecked.settings.set_number("Check BB Marker In DataFile", 0);
    ExpectPassed(nandjob::Job(unchecked).run());
}
