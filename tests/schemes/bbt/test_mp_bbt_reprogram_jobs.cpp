// Re-programming "MP BBT with 12BitECC" (id 302) on devices with factory bad blocks: where every
// socket shows the table markers the scheme takes the marks of its page checks, which never see
// a factory mark; the factory marks count all the same, so a later job, with either detection
// style, keeps every factory-bad block unerased and unwritten and places everything as the first
// job did.
#include <gtest/gtest.h>

#include "support/ChainedJobs.h"
#include "tests/schemes/bbt/mp_bbt_model.h"

using namespace testsupport;

TEST(MpBbtReprogramJob, FactoryMarksCountBesideThePageChecks)
{
    ChainedJobs chain;
    chain.input = JobOf(302, 120, {5, 9, 60, 110}, {{{}, {8, 110}, {600, 2040}, {50, 2047}}});
    mpbbttest::SetPartitions(chain.input.settings);
    RunChained(chain);
}
