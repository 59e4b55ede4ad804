// Id 284 keeps partitions 1 and 2 on their own blocks. Below "Kernel Block #" an image block whose
// block is bad goes to no socket that lists it (where it holds data that socket fails at
// power-up: test_mpf_davinci_dropped_data.cpp); from there on it would be programmed onto the
// bad block, so that socket fails at power-up with a line naming the block and the partition, the
// other sockets programmed as without that bad block. The same whether the job verifies or not.
#include <gtest/gtest.h>

#include <string>

#include "schemes/partition/slot_jobs.h"
#include "support/RefusalJobs.h"

using namespace testsupport;

namespace {
using Op = nandjob::Operation;

// Partition 1: blocks 0 .. 15, 12 of data, in place; partition 2: blocks 60 .. 69, 4 of data,
// in place, above the kernel block (50 by default). Page 0 of block 1 carries the boot signature;
// image block 5 is blank.
nandjob::JobInput Input(const std::array<std::set<u32>, 4>& bad, std::vector<Op> ops)
{
    nandjob::JobInput input = JobOf(284, 64, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 60, 61, 62, 63}, bad);
    const std::size_t signature = std::size_t{kJobPages} * kJobPage + 1;
    (*input.image)[signature] = 0xED;
    (*input.image)[signature + 1] = 0xAC;
    (*input.image)[signature + 2] = 0xA1;
    slottest::set_slots(input.settings, {{0, 15, 12}, {60, 69, 4}});
    input.operations = std::move(ops);
    return input;
}
} // namespace

TEST(MpfDaVinciInPlace, DataBlockAboveTheKernelBlockOnABadBlockFailsItsSocket)
{
    const std::string line = "Image block 61 lands on bad block 61 in partition 1 on DUT3 \n";
    ExpectSocketFailedAlone(Input({{{}, {61}, {}, {}}}, {Op::Erase, Op::Program}), 1, line);
    ExpectSocketFailedAlone(Input({{{}, {61}, {}, {}}}, {Op::Erase, Op::Program, Op::Verify}), 1, line);
}

// Below the kernel block the bad block's image block, blank, is left out of that socket, which
// passes.
TEST(MpfDaVinciInPlace, BlankBlockBelowTheKernelBlockLeftOut)
{
    nandjob::Job job(Input({{{}, {5}, {}, {64}}}, {Op::Erase, Op::Program, Op::Verify}));
    const nandjob::JobOutcome out = job.run();
    ExpectPassed(out);
    EXPECT_EQ(MarkedPages({5}).count({5, 0}), 1u);
    EXPECT_EQ(job.programmer().nand(1).page(5, 0), MarkedPages({5}).at({5, 0}));
    EXPECT_EQ(job.programmer().nand(1).page(6, 0), ImagePage(6, 0));
    EXPECT_EQ(job.programmer().nand(3).page(60, 0), ImagePage(60, 0));
}
