// Whole jobs of id 182, whose partition 0 lies one to one on the device one block below the
// image (a data offset of one block): a bad block there leaves the image block above it without
// a device block, and a socket in which that block holds data fails at power-up, before
// anything is erased, with a line naming the block and the bad block, with verify or without.
// An erased one may stay unwritten. Partition 0's pass stops below its End: a data block there
// that no partition places leaves the program list when it is blank, and a job whose image holds
// data there is refused at Initialize, naming the partition, with nothing touched.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/RefusalJobs.h"
#include "tests/schemes/partition/layout_jobs.h"
#include "tests/schemes/partition/v21_jobs.h"

using namespace testsupport;
using layoutjobs::AllBlocks;
using layoutjobs::SetVerify;

namespace {
// Partition 0 on device blocks 0 .. 9 with `length` blocks of data from image block 1 on;
// partition 1 on 12 .. 21 with 6 from image block 13.
nandjob::JobInput Input(u32 length, const std::vector<u32>& data, const std::array<std::set<u32>, 4>& bad,
                        bool verify)
{
    nandjob::JobInput input = JobOf(182, 24, data, bad);
    v21test::set_partitions(input.settings, {{0, 9, length}, {12, 21, 6}}, v21test::kBlockWords);
    SetVerify(input, verify);
    return input;
}

} // namespace

TEST(ZvQ613Job, BadBlockUnderPartitionZeroDataFailsItsSocket)
{
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        ExpectSocketFailedAlone(Input(6, AllBlocks(24), {{{}, {3}, {15}, {}}}, verify), 1,
                                "Image block 4 of partition 0 holds data, and bad block 3 leaves it no device block "
                                "on DUT3 \n");
    }
}

// Image block 4 blank over socket index 1's bad block 3; bad block 8 behind partition 0's data.
TEST(ZvQ613Job, BadBlockUnderBlankDataPasses)
{
    std::vector<u32> data = AllBlocks(24);
    data.erase(data.begin() + 4);
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        nandjob::Job job(Input(6, data, {{{8}, {3}, {}, {3, 8}}}, verify));
        ExpectPassed(job.run());
        EXPECT_EQ(job.programmer().nand(1).page(4, 0), ImagePage(5, 0));
    }
}

// Nine blocks of data reach image block 9, partition 0's End, which its pass leaves without a
// device block in every socket: a blank block 9 leaves the program list, and every socket
// passes; the summary names only the data outside the partitions' Lengths.
TEST(ZvQ613Job, PartitionZeroBlankEndBlockLeftOut)
{
    std::vector<u32> data = AllBlocks(24);
    data.erase(data.begin() + 9);
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        nandjob::Job job(Input(9, data, {{{}, {15}, {}, {}}}, verify));
        const nandjob::JobOutcome out = job.run();
        ExpectPassed(out);
        EXPECT_EQ(out.warnings, std::vector<std::string>{"image blocks 0, 10-12, 19-23 hold data that the layout "
                                                         "leaves out of the program list: not programmed"});
        EXPECT_EQ(job.programmer().nand(0).page(7, 0), ImagePage(8, 0));
    }
}

// The same block with data: no device could take it, so the job is refused before anything is
// touched, naming the partition whose Length reaches it. With a data offset of 0, partition 0 =
// 0/9/10 and partition 1 = 10/20/5, image block 9 holds partition 0's last data block.
TEST(ZvQ613Job, PartitionZeroEndBlockWithDataRefused)
{
    struct Case {
        const char* what;
        std::vector<v21test::Part> parts;
        u32 offset;
        u32 block, length;
    };
    const Case cases[] = {
        {"data offset of one block", {{0, 9, 9}, {12, 21, 6}}, v21test::kBlockWords, 9, 9},
        {"data offset of 0", {{0, 9, 10}, {10, 20, 5}}, 0, 9, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nandjob::JobInput input = JobOf(182, 30, AllBlocks(30), {});
        v21test::set_partitions(input.settings, c.parts, c.offset);
        ExpectRefusedUntouched(input,
                               "Image block " + std::to_string(c.block) + " holds data of QMP Partition 0 Length " +
                                   std::to_string(c.length) +
                                   ", and no partition's pass gives it a device block: partition 0's pass stops "
                                   "below its End 9.",
                               "..\\BBMgr_ZV_Q613_04");
    }
}
