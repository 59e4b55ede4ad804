// Id 261 writes the SmartMedia codes of page 0 of block 0 into spare bytes 0 .. 31, where the
// device keeps its bad-block mark (spare byte 0 by default). While "Check BB Marker In DataFile"
// is on the job is refused at Initialize with the text the program-time check uses, before any
// device is touched; with the check off, or the mark on a byte the codes leave 0xFF, it runs.
#include <gtest/gtest.h>

#include "schemes/partition/slot_jobs.h"
#include "support/RefusalJobs.h"

using namespace testsupport;

namespace {
nandjob::JobInput Input()
{
    nandjob::JobInput input = JobOf(261, 16, {0, 1, 2, 3}, {});
    slottest::set_slots(input.settings, {{0, 15, 12}});
    return input;
}
} // namespace

TEST(SkipEccBlMarkByte, OwnPageWithCodesOnTheMarkRefusedAtInitialize)
{
    ExpectRefusedUntouched(Input(),
                           "Bad block scheme's own page has a bad block mark: blk=0, page=0; \"Check BB Marker In "
                           "DataFile\" = 0 lets it through\n",
                           "..\\vuvaraz");
}

TEST(SkipEccBlMarkByte, RunsWithTheCheckOffOrTheMarkBesideTheCodes)
{
    {
        nandjob::JobInput input = Input();
        input.settings.set_number("Check BB Marker In DataFile", 0);
        nandjob::Job job(std::move(input));
        ExpectPassed(job.run());
    }
    // Spare byte 3 is section 0's fourth byte, always 0xFF; the image's pages carry 0xFF there.
    nandjob::JobInput input = Input();
    input.settings.set_number("BB: mark position", 3);
    for (std::size_t at = kJobMain + 3; at < input.image->size(); at += kJobPage)
        (*input.image)[at] = 0xFF;
    nandjob::Job job(std::move(input));
    ExpectPassed(job.run());
}
