// Whole jobs of "SKip MPF XMM7160" (id 340) on devices whose block 0 carries a factory bad-block
// mark: that socket fails at power-up and is neither erased nor written, the other sockets are
// programmed as they are without it, with verify or without.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/RefusalJobs.h"
#include "tests/schemes/partition/layout_jobs.h"
#include "tests/schemes/partition/slot_jobs.h"

using namespace testsupport;
using layoutjobs::SetVerify;

TEST(Xmm7160Block0Job, BadBlock0FailsItsSocketAlone)
{
    for (const std::set<u32>& bad : {std::set<u32>{0}, std::set<u32>{0, 1}})
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(std::to_string(bad.size()) + (verify ? " bad, with verify" : " bad, without verify"));
            nandjob::JobInput input = JobOf(340, 24, layoutjobs::AllBlocks(24), {{{}, {5}, {}, bad}});
            slottest::set_slots(input.settings, {{0, 9, 6}, {12, 21, 6}});
            SetVerify(input, verify);
            const auto job = ExpectSocketFailedAlone(input, 3, "Block 0 is bad on\tSkt1");
            EXPECT_EQ(job->programmer().nand(3).usage().erases, 0u);
            EXPECT_EQ(job->programmer().nand(3).usage().programs, 0u);
        }
}
