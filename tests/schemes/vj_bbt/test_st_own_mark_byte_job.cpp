// A whole job of ST Skip Bad Blocks (id 285) whose mark position lies on its table page's second
// BCH-18 parity run: refused at Initialize, naming the main table's logical block and page,
// while the data file's marks are checked; nothing is touched.
#include <gtest/gtest.h>

#include "support/RefusalJobs.h"

using namespace testsupport;

TEST(StOwnMarkByteJob, TableParityOnTheMarkByteRefused)
{
    nandjob::JobInput input = JobOf(285, 8, {0, 3}, {});
    input.settings.set_number("BB: mark position", 40);
    ExpectRefusedUntouched(std::move(input),
                           "Bad block scheme's own page has a bad block mark: blk=2009, page=0; \"Check BB Marker In "
                           "DataFile\" = 0 lets it through\n",
                           "..\\vuvaraz");
}
