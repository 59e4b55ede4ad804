// Whole jobs of id 337 whose style-0 partitions keep every block on its own number and leave a
// socket out of the blocks it lists bad: where such a block holds image data the socket fails
// at power-up, before anything is erased, with a line naming the block and its partition, and
// the others are programmed as without that bad block, with verify or without. A bad block
// without data there, or in a skipping partition, fails nothing.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/RefusalJobs.h"
#include "tests/schemes/partition/layout_jobs.h"

using namespace testsupport;
using layoutjobs::AllBlocks;
using layoutjobs::SetVerify;

namespace {
// Partition 1 in place on blocks 0 .. 9 with 6 blocks of data; partition 2 skipping over
// blocks 10 .. 23 with 10; partition 3 in place on 30 .. 33, all of it data.
nandjob::JobInput Input(const std::vector<u32>& data, const std::array<std::set<u32>, 4>& bad, bool verify)
{
    nandjob::JobInput input = JobOf(337, 34, data, bad);
    const struct {
        u32 start, end, length, style;
    } parts[] = {{0, 9, 6, 0}, {10, 23, 10, 1}, {30, 33, 4, 0}};
    for (u32 n = 1; n <= 3; ++n) {
        const std::string k = "QMP Partition " + std::to_string(n);
        input.settings.set_number(k + " Start", parts[n - 1].start);
        input.settings.set_number(k + " End", parts[n - 1].end);
        input.settings.set_number(k + " Length", parts[n - 1].length);
        input.settings.set_number(k + " Attribute", parts[n - 1].style);
    }
    SetVerify(input, verify);
    return input;
}

} // namespace

TEST(MultiplePartitionStyleJob, StyleZeroBadBlockUnderDataFailsItsSocket)
{
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        ExpectSocketFailedAlone(Input(AllBlocks(34), {{{}, {3}, {}, {}}}, verify), 1,
                                "Image block 3 of partition 0 holds data, and bad block 3 leaves it no device block "
                                "on DUT3 \n");
        ExpectSocketFailedAlone(Input(AllBlocks(34), {{{12, 32}, {}, {}, {}}}, verify), 0,
                                "Image block 32 of partition 2 holds data, and bad block 32 leaves it no device "
                                "block on DUT4 \n");
    }
}

// Bad block 3 blank in the image, 7 behind partition 1's data, 12 in the skipping partition:
// every socket passes.
TEST(MultiplePartitionStyleJob, BadBlocksWithoutDataPass)
{
    std::vector<u32> data = AllBlocks(34);
    data.erase(data.begin() + 3);
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        nandjob::Job job(Input(data, {{{3}, {7}, {12}, {3, 7, 12}}}, verify));
        ExpectPassed(job.run());
        EXPECT_EQ(job.programmer().nand(2).page(13, 0), ImagePage(12, 0));
        EXPECT_EQ(job.programmer().nand(0).page(4, 0), ImagePage(4, 0));
    }
}

// Five bad blocks at the start of the skipping partition (10 .. 23, 10 blocks of data) leave it
// 9 good blocks: its last data block would land on block 24, behind the partition, where no
// reader of it looks. That socket fails at power-up with the shortage line; with that block
// blank in the image the data fits and every socket passes.
TEST(MultiplePartitionStyleJob, SkipPartitionDataPushedPastItsEndFailsItsSocket)
{
    const std::array<std::set<u32>, 4> bad = {{{}, {}, {10, 11, 12, 13, 14}, {}}};
    std::vector<u32> short_data = AllBlocks(34);
    short_data.erase(short_data.begin() + 19);
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        ExpectSocketFailedAlone(Input(AllBlocks(34), bad, verify), 2, "Not enough blocks in partition 1 on DUT2 \n");
        nandjob::Job job(Input(short_data, bad, verify));
        ExpectPassed(job.run());
        EXPECT_EQ(job.programmer().nand(2).page(23, 0), ImagePage(18, 0));
    }
}
