// Whole jobs of the EFS layouts (9, 43, 56) whose file system lies near the device's end: its
// image blocks take the good blocks from "EFS: Device Start block" on, which a start above the
// image's pushes past the device's last block. Where that happens on every device to an image
// block that holds data, the job is refused at Initialize with nothing erased; where one
// socket's bad blocks push such a block there, that socket fails alone at power-up with a line
// naming the block, before anything is erased; an erased block pushed there stays unwritten. With
// verify or without.
#include <gtest/gtest.h>

#include <string>

#include "support/RefusalJobs.h"
#include "tests/schemes/partition/layout_jobs.h"

using namespace testsupport;

namespace {
// The file system from image block 8 on device blocks 2040 .. 2047 (block 16 would lie past
// them), the boot/code area in blocks 0 .. 3; "BB: max allowed" 2000 keeps the program count
// at 48 blocks.
nandjob::JobInput Input(u32 id, u32 data_blocks, const std::array<std::set<u32>, 4>& bad, bool verify)
{
    nandjob::JobInput input = JobOf(id, 24, layoutjobs::AllBlocks(data_blocks), bad);
    layoutjobs::SetVerify(input, verify);
    input.settings.set_number("EFS: Device Start block", 2040);
    input.settings.set_number("EFS: Image Start block", 8);
    input.settings.set_number("EFS: Boot/Code Partition Size", 4);
    input.settings.set_number("BB: max allowed", 2000);
    return input;
}
} // namespace

TEST(EfsLayoutJob, FileSystemDataPastTheDeviceOnEveryDeviceRefused)
{
    for (const u32 id : {9u, 43u, 56u}) {
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(std::to_string(id) + (verify ? ", with verify" : ""));
            ExpectRefusedUntouched(Input(id, 17, {}, verify),
                                   "Image block 16 of the file system would lie past the device's 2048 blocks: EFS: "
                                   "Device Start block 2040 is 2032 blocks above EFS: Image Start block 8.",
                                   id == 43 ? "..\\BBMgr_QualcommSkipEFS" : "..\\BBMgr_QualcommEFS");
        }
    }
}

// Data up to image block 15, which lies on block 2047: socket index 1's bad block 2045 pushes it
// past the device.
TEST(EfsLayoutJob, FileSystemDataPushedPastTheDeviceFailsItsSocket)
{
    for (const u32 id : {9u, 43u, 56u}) {
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(std::to_string(id) + (verify ? ", with verify" : ""));
            const auto job = ExpectSocketFailedAlone(
                Input(id, 16, {{{}, {2045}, {}, {}}}, verify), 1,
                "Image block 15 of the file system would lie past the device's last block on DUT3 \n");
            EXPECT_EQ(job->programmer().nand(1).usage().erases, 0u);
        }
    }
}

TEST(EfsLayoutJob, ErasedFileSystemBlockPushedPastTheDeviceStaysUnwritten)
{
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        nandjob::Job job(Input(9, 15, {{{}, {2045}, {}, {}}}, verify));
        ExpectPassed(job.run());
        EXPECT_EQ(job.programmer().nand(1).page(2047, 0), ImagePage(14, 0));
    }
}
