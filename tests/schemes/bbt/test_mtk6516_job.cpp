// "MTK Android Nand Writer 6516" (id 238) through the job runner: a socket whose last block is
// factory-bad cannot take the re-mark block there. It fails at the bad-block evaluation with its
// line, the block keeps its mark, and the other sockets go on as without it.
#include <gtest/gtest.h>

#include "support/RefusalJobs.h"

using namespace testsupport;

TEST(Mtk6516Job, BadLastBlockFailsItsSocketAndKeepsItsMark)
{
    const nandjob::JobInput input = JobOf(238, 6, {0, 2, 3}, {{{}, {4}, {2047}, {1}}});
    const auto job = ExpectSocketFailedAlone(input, 2, "Re-mark block 2047 is bad on Skt2");
    EXPECT_EQ(Differences(job->programmer().nand(2), MarkedPages({2047})), "");
}
