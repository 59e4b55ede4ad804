// Id 276 lends no block past a partition's End: an image block of a partition from "MTD1 Start
// block" on that finds no good block within its partition is left without a device block. An
// erased one (a UBI volume's erased tail) stays unwritten and the socket passes; one that holds
// image data fails its socket at power-up with a line naming the block and the partition, the
// other sockets programmed as without those bad blocks. The same whether the job verifies or not.
#include <gtest/gtest.h>

#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "support/RefusalJobs.h"

using namespace testsupport;

namespace {
using Op = nandjob::Operation;

// Partition 1: blocks 0 .. 9, 5 of data; partition 2 (from "MTD1 Start block" on): blocks
// 10 .. 19, 8 of data. Socket index 2 (the host's socket 2) has blocks 12, 13 and 14 bad: seven
// good blocks for eight image blocks, image block 17 without a device block.
nandjob::JobInput Input(const std::vector<u32>& data, std::vector<Op> ops)
{
    nandjob::JobInput input = JobOf(276, 24, data, {{{}, {}, {12, 13, 14}, {}}});
    slottest::set_slots(input.settings, {{0, 9, 5}, {10, 19, 8}}, 256);
    input.settings.set_number("MTD1 Start block", 10);
    input.operations = std::move(ops);
    return input;
}
} // namespace

TEST(BrevantoUbiShortage, BlockWithDataLeftWithoutAGoodBlockFailsItsSocket)
{
    const std::vector<u32> data = {0, 1, 2, 10, 11, 12, 13, 14, 15, 16, 17};
    const char* line = "Image block 17 of partition 1 has no good block left on SKT 2 \n";
    ExpectSocketFailedAlone(Input(data, {Op::Erase, Op::Program}), 2, line);
    ExpectSocketFailedAlone(Input(data, {Op::Erase, Op::Program, Op::Verify}), 2, line);
}

TEST(BrevantoUbiShortage, ErasedTailLeftUnwritten)
{
    for (const std::vector<Op>& ops : {std::vector<Op>{Op::Erase, Op::Program}, {Op::Erase, Op::Program, Op::Verify}}) {
        nandjob::Job job(Input({0, 1, 2, 10, 11, 12, 13, 14, 15, 16}, ops));
        ExpectPassed(job.run());
        // Image block 16 on the partition's last good block.
        EXPECT_EQ(job.programmer().nand(2).page(19, 0), ImagePage(16, 0));
    }
}
