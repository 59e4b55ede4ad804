// Skip SNS (269) re-programmed while the data file's marks are not checked: the pages of its SNS
// partition carry the SNS parity of their units in the spare area, over the device's mark with
// "BB: mark position" 3. The same job again passes, writes the same bytes and leaves no mark
// untold.
#include <gtest/gtest.h>

#include <string>

#include "support/OwnPageJobs.h"

using namespace testsupport;

TEST(SkipReprogrammingOwnPagesJobs, SnsParityOnTheMark)
{
    nandjob::JobInput input = ImageJob(269, 16, false);
    for (u32 n = 1; n <= 8; ++n) {
        input.settings.set_number("SNS Partition " + std::to_string(n) + " Start", n == 1 ? 0 : 0xFFFFFFFF);
        input.settings.set_number("SNS Partition " + std::to_string(n) + " Size", n == 1 ? 2048 * 64 : 0);
    }
    input.settings.set_number("BB: mark position", 3);
    ExpectSameJobAgain(input, FirstJob(input), {0, 1});
}
