// Re-programming BBM ICERA (id 152) on a device with a factory-bad header block, which "ICERA:
// Max BB in Header Area" allows: the first job writes no copy there, and a later job, with either
// detection style, takes the bad block's page for no copy of the table (it would read as a
// bitmap of all blocks bad) and places everything as the first did.
#include <gtest/gtest.h>

#include "support/ChainedJobs.h"

using namespace testsupport;

TEST(IceraReprogramJob, BadHeaderBlockIsNoCopyOfTheTable)
{
    ChainedJobs chain;
    chain.input = JobOf(152, 24, {0, 1, 4, 5, 16, 20}, {{{}, {2}, {9, 17}, {}}});
    chain.input.settings.set_number("ICERA: Max BB in Header Area", 1);
    RunChained(chain);
}
