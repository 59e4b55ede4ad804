// Id 343 keeps each partition's End block in program list 1 and lays it on the partition's next
// good block: in a socket with a bad block in the partition that lies behind End, outside the
// partition (in the gap before the next partition, on the next partition's first block, or past
// the device). There an End block that holds image data fails its socket at power-up with a
// line naming the block and the partition (the other sockets programmed as without that bad
// block); an erased one is programmed in no socket (its device block, erased, reads the same)
// and the job passes. The same whether the job verifies or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes/partition/smp/smp_rig.h"
#include "support/RefusalJobs.h"

using namespace testsupport;

namespace {
using Op = nandjob::Operation;

// Partition 1: blocks 0 .. 9 with End block 10, 5 of data; partition 2: blocks 11 .. 19 with
// End block 20, 5 of data; a GoodBlockNum of 0. Socket index 1 (the host's socket 3) has block
// 4 bad, which pushes partition 1's End block onto block 11.
nandjob::JobInput Input(const std::vector<u32>& data, u32 image_blocks, std::vector<Op> ops)
{
    nandjob::JobInput input = JobOf(343, image_blocks, data, {{{}, {4}, {}, {}}});
    smptest::set_parts(input.settings, {smptest::Part{0, 10 * 64, 5 * 64, 0}, smptest::Part{11 * 64, 20 * 64, 5 * 64, 0}});
    input.operations = std::move(ops);
    return input;
}

// Whether device block `device` of `nand` holds image block `image`'s pages.
bool Holds(const sim::SimNand& nand, u32 device, u32 image)
{
    for (u32 p = 0; p < kJobPages; ++p)
        if (nand.page(device, p) != ImagePage(image, p))
            return false;
    return true;
}
} // namespace

TEST(VolaCrestEndBlock, EndBlockWithDataPushedOntoTheNextPartitionFailsItsSocket)
{
    const std::vector<u32> data = {0, 1, 2, 3, 4, 10, 11, 12, 13, 14, 15};
    const std::string line = "Image block 10 of partition 0 lands on block 11 outside the partition on DUT3 \n";
    ExpectSocketFailedAlone(Input(data, 24, {Op::Erase, Op::Program}), 1, line);
    const auto job = ExpectSocketFailedAlone(Input(data, 24, {Op::Erase, Op::Program, Op::Verify}), 1, line);
    // Where the End block fits, it stays on its own number.
    EXPECT_TRUE(Holds(job->programmer().nand(0), 10, 10));
    EXPECT_TRUE(Holds(job->programmer().nand(0), 11, 11));
}

// Behind the last partition, or in a gap before the next one, the End block would lie outside
// its partition all the same.
TEST(VolaCrestEndBlock, EndBlockWithDataPushedBehindItsPartitionFailsItsSocket)
{
    const auto input = [](std::vector<Op> ops) {
        nandjob::JobInput in = JobOf(343, 24, {0, 1, 2, 3, 4, 10}, {{{}, {4}, {}, {}}});
        smptest::set_parts(in.settings, {smptest::Part{0, 10 * 64, 5 * 64, 0}});
        in.operations = std::move(ops);
        return in;
    };
    const std::string line = "Image block 10 of partition 0 lands on block 11 outside the partition on DUT3 \n";
    ExpectSocketFailedAlone(input({Op::Erase, Op::Program}), 1, line);
    const auto job = ExpectSocketFailedAlone(input({Op::Erase, Op::Program, Op::Verify}), 1, line);
    EXPECT_TRUE(Holds(job->programmer().nand(0), 10, 10));
}

// An erased End block is programmed nowhere: partition 2's first block holds its own data only,
// in the socket whose walk would have pushed the End block onto it too.
TEST(VolaCrestEndBlock, ErasedEndBlockLeftOut)
{
    for (const std::vector<Op>& ops : {std::vector<Op>{Op::Erase, Op::Program}, {Op::Erase, Op::Program, Op::Verify}}) {
        nandjob::Job job(Input({0, 1, 2, 3, 4, 11, 12, 13, 14, 15}, 24, ops));
        const nandjob::JobOutcome out = job.run();
        ExpectPassed(out);
        const sim::SimNand& pushed = job.programmer().nand(1);
        EXPECT_TRUE(Holds(pushed, 5, 4));
        EXPECT_TRUE(Holds(pushed, 11, 11));
    }
}

// The last partition running to the device's last block: an erased End block that a bad block
// would push past the device is programmed nowhere.
TEST(VolaCrestEndBlock, ErasedEndBlockPushedPastTheDevice)
{
    nandjob::JobInput input = JobOf(343, 4, {0, 1}, {{{}, {}, {2045}, {}}});
    smptest::set_parts(input.settings, {smptest::Part{0, 3 * 64, 2 * 64, 0}, smptest::Part{2040 * 64, 2047 * 64, 3 * 64, 0}});
    input.operations = {Op::Erase, Op::Program, Op::Verify};
    nandjob::Job job(std::move(input));
    ExpectPassed(job.run());
    EXPECT_TRUE(Holds(job.programmer().nand(2), 1, 1));
}
