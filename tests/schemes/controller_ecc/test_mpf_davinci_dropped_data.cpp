// Id 284 leaves an image block below "Kernel Block #" of its partitions kept in place out of the
// sockets whose block there is bad. Where that block holds image data the socket fails at
// power-up, before anything is erased, with a line naming the block and its partition; the
// other sockets are programmed as without that bad block, with verify or without. A block of a
// skip-mapped partition below the kernel block moves past the bad block as usual.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "support/RefusalJobs.h"
#include "tests/schemes/partition/layout_jobs.h"

using namespace testsupport;
using layoutjobs::AllBlocks;
using layoutjobs::SetVerify;

namespace {
// Partition 1: blocks 0 .. 15 with 12 blocks of data, in place; partition 2: blocks 16 .. 19
// with 2, in place; partition 3: blocks 20 .. 29 with 6, skipping bad blocks. The kernel block
// is 50 (the default): all of them lie below it. Page 0 of block 1 carries the boot signature.
nandjob::JobInput Input(const std::array<std::set<u32>, 4>& bad, bool verify)
{
    nandjob::JobInput input = JobOf(284, 30, AllBlocks(30), bad);
    const std::size_t signature = std::size_t{kJobPages} * kJobPage + 1;
    (*input.image)[signature] = 0xED;
    (*input.image)[signature + 1] = 0xAC;
    (*input.image)[signature + 2] = 0xA1;
    slottest::set_slots(input.settings, {{0, 15, 12}, {16, 19, 2}, {20, 29, 6}});
    SetVerify(input, verify);
    return input;
}
} // namespace

TEST(MpfDaVinciDroppedData, DataBlockBelowTheKernelBlockOnABadBlockFailsItsSocket)
{
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        ExpectSocketFailedAlone(Input({{{}, {}, {7}, {}}}, verify), 2,
                                "Image block 7 of partition 0 holds data, and bad block 7 leaves it no device block "
                                "on DUT2 \n");
        ExpectSocketFailedAlone(Input({{{17}, {}, {}, {}}}, verify), 0,
                                "Image block 17 of partition 1 holds data, and bad block 17 leaves it no device "
                                "block on DUT4 \n");
    }
}

// Bad blocks behind the in-place partitions' data (12, 18) and one in the skip-mapped partition
// (21): every socket passes, the skip-mapped partition's data on its good blocks.
TEST(MpfDaVinciDroppedData, BadBlocksWithoutDataPass)
{
    const std::array<std::set<u32>, 4> bad = {{{12}, {18}, {21}, {}}};
    nandjob::Job job(Input(bad, true));
    const nandjob::JobOutcome out = job.run();
    ExpectPassed(out);
    EXPECT_EQ(job.programmer().nand(2).page(20, 0), ImagePage(20, 0));
    EXPECT_EQ(job.programmer().nand(2).page(22, 0), ImagePage(21, 0));
    EXPECT_EQ(job.programmer().nand(2).page(26, 0), ImagePage(25, 0));
}
