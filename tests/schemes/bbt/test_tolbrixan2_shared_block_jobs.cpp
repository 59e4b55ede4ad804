// Whole jobs of the Tolbrixan2 region maps (ids 51 and 65) where the map lays several logical
// blocks on one device block: the blocks that all go to one fixed block, and a region's tail
// that a bad block pushes against the region's last block. The block that holds data is the one
// written there; two that hold data fail the socket at power-up (or refuse the job at Initialize
// where every socket shares the block), and so does data that would land on a bad block; the
// other sockets go on as if the failing one held no fault. Each job runs as erase and program,
// and again with verify: the verdict is the same.
#include <gtest/gtest.h>

#include "support/RefusalJobs.h"

using namespace testsupport;

namespace {
using Bad = std::array<std::set<u32>, 4>;

// JobOf's job with the language count 65 needs; erase and program, with verify when asked.
nandjob::JobInput Input(u32 id, u32 blocks, const std::vector<u32>& data, const Bad& bad, bool verify)
{
    nandjob::JobInput input = JobOf(id, blocks, data, bad);
    if (id == 65)
        input.settings.set_number("Tolbrixan2 - language cnt", 4);
    input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
    if (verify)
        input.operations.push_back(nandjob::Operation::Verify);
    return input;
}

// The image pages of `block` where device block `at` holds them.
void ExpectImageBlockAt(const sim::SimNand& nand, u32 block, u32 at)
{
    for (u32 p = 0; p < kJobPages; ++p)
        EXPECT_EQ(nand.page(at, p), ImagePage(block, p)) << "image block " << block << " page " << p;
}
} // namespace

// Bad block 5 pushes logical 63 onto block 64, which logical 64 keeps: both hold data in
// socket 1 (index 3) only.
TEST(Tolbrixan2SharedBlockJob, TwoImageBlocksWithDataOnOneBlockFailTheSocket)
{
    for (const bool verify : {false, true}) {
        const auto job = ExpectSocketFailedAlone(Input(51, 65, {63, 64}, {{{}, {}, {}, {5}}}, verify), 3,
                                                 "Image block 64 of region 1..64 lands on block 64, which image "
                                                 "block 63 takes, on SKT 1 \n");
        ExpectImageBlockAt(job->programmer().nand(0), 63, 63);
        ExpectImageBlockAt(job->programmer().nand(0), 64, 64);
    }
}

// With only logical 64 holding data, it is the one written on block 64; blank logical 63, which
// the bad block pushes there too, is left out.
TEST(Tolbrixan2SharedBlockJob, TheBlockWithDataIsTheOneWritten)
{
    for (const bool verify : {false, true}) {
        nandjob::Job job(Input(51, 65, {62, 64}, {{{}, {}, {}, {5}}}, verify));
        ExpectPassed(job.run());
        const sim::SimNand& nand = job.programmer().nand(3);
        ExpectImageBlockAt(nand, 62, 63);
        ExpectImageBlockAt(nand, 64, 64);
    }
}

// Block 64 bad: logical 64 is held at the region's last block, the bad one.
TEST(Tolbrixan2SharedBlockJob, DataOnTheBadLastBlockOfARegionFailsTheSocket)
{
    for (const bool verify : {false, true})
        ExpectSocketFailedAlone(Input(65, 65, {64}, {{{}, {64}, {}, {}}}, verify), 1,
                                "Image block 64 of region 1..64 lands on bad block 64 on SKT 3 \n");
}

// Logical blocks 82 .. 192 (88 .. 128 for 65) all go to block 192 (128) in every socket: the
// one that holds data is written there, wherever it lies in the range.
TEST(Tolbrixan2SharedBlockJob, TheFixedBlockTakesTheImageBlockWithData)
{
    struct Case {
        u32 id, data, fixed;
    };
    for (const Case c : {Case{51, 82, 192}, Case{65, 100, 128}})
        for (const bool verify : {false, true}) {
            nandjob::Job job(Input(c.id, c.data + 1, {c.data}, {{{}, {7}, {}, {150}}}, verify));
            ExpectPassed(job.run());
            for (int s = 0; s < 4; ++s)
                ExpectImageBlockAt(job.programmer().nand(s), c.data, c.fixed);
        }
}

// Two blocks of that range holding data cannot share the block in any socket.
TEST(Tolbrixan2SharedBlockJob, TwoImageBlocksWithDataForTheFixedBlockAreRefused)
{
    for (const bool verify : {false, true}) {
        ExpectRefusedUntouched(Input(51, 193, {82, 192}, {}, verify),
                               "Image blocks 82 and 192 both hold data; blocks 82 to 192 all go to block 192.",
                               "..\\BBMgr_Tolbrixan2");
        ExpectRefusedUntouched(Input(65, 129, {90, 100}, {}, verify),
                               "Image blocks 90 and 100 both hold data; blocks 88 to 128 all go to block 128.",
                               "..\\BBMgr_Tolbrixan2_1_27");
    }
}
