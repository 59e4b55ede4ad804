// Skip ECC BL (261) re-programmed while the data file's marks are not checked: page 0 of block 0
// carries each socket's list and a SmartMedia code per 256 bytes from the spare area's first
// byte, the device's mark. The same job again passes, writes the same bytes and leaves no mark
// untold.
#include <gtest/gtest.h>

#include "schemes/partition/slot_jobs.h"
#include "support/OwnPageJobs.h"

using namespace testsupport;

TEST(PartitionReprogrammingOwnPagesJobs, SectionCodesOnTheMark)
{
    nandjob::JobInput input = ImageJob(261, 24, false);
    slottest::set_slots(input.settings, {{0, 9, 6}, {12, 21, 6}});
    ExpectSameJobAgain(input, FirstJob(input), {0, 1});
}
