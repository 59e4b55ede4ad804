// A whole job of Skip_iMX51_2Kpage (id 197) through the job runner on four simulated devices of
// this build's geometry with factory bad blocks: erase, program and verify. Every programmed page
// is compared with a model worked out here: the partitions' data blocks on each socket's good
// blocks from block 0, the blocks behind the data not programmed, and the two top image blocks on
// the socket's two highest good blocks, page 0 of each replaced by the socket's table page.
#include <gtest/gtest.h>

#include "support/RefusalJobs.h"
#include "tests/schemes/patched_boot/patched_bch_model.h"
#include "tests/schemes/patched_boot/qnr_model.h"

using namespace testsupport;

namespace {
constexpr u32 kDevBlocks = 2048, kB = kJobPages * kJobMain;
const std::array<std::set<u32>, 4> kBad = {{{}, {1}, {2047}, {5, 6, 17, 2046}}};
// Partition 1: blocks 0 .. 15 with 3 data blocks; partition 2: blocks 16 .. 31, its 2 bytes past
// two blocks of data make 3. Image blocks 5 and 20 carry data behind the partitions' data.
const std::vector<u32> kProgrammed = {0, 1, 2, 16, 17, 18};
const std::vector<u32> kData = {0, 1, 2, 5, 16, 17, 18, 20, 2046, 2047};

JobPages Expected(const std::set<u32>& bad)
{
    JobPages pages = MarkedPages(bad);
    for (u32 d : kProgrammed) {
        const u32 phys = qnrtest::GoodFromBottom(d, bad);
        for (u32 q = 0; q < kJobPages; ++q)
            pages[{phys, q}] = ImagePage(d, q);
    }
    for (u32 d : {2046u, 2047u}) {
        const u32 phys = qnrtest::GoodFromTop(kDevBlocks - 1 - d, bad, kDevBlocks - 1);
        for (u32 q = 1; q < kJobPages; ++q)
            pages[{phys, q}] = ImagePage(d, q);
        pages[{phys, 0}] = bchtest::Imx51TablePage(bad, d == 2047, kJobPage);
    }
    return pages;
}

// The two partitions above on four devices with `bad` blocks; image data in `data`.
nandjob::JobInput Input(const std::vector<u32>& data, const std::array<std::set<u32>, 4>& bad, bool verify = true)
{
    // The table blocks are logical blocks 2046 and 2047: the image covers the whole device.
    nandjob::JobInput input = JobOf(197, kDevBlocks, data, bad);
    input.window_blocks = 64;
    if (!verify)
        input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
    input.settings.set_number("SMP Partition Number", 2);
    input.settings.set_number("SMP Partition 1 Start", 0);
    input.settings.set_number("SMP Partition 1 End", 16 * kB - 1);
    input.settings.set_number("SMP Partition 1 Length", 3 * kB);
    input.settings.set_number("SMP Partition 2 Start", 16 * kB);
    input.settings.set_number("SMP Partition 2 End", 32 * kB - 1);
    input.settings.set_number("SMP Partition 2 Length", 2 * kB + 2);
    return input;
}
} // namespace

TEST(SkipImx51_2KJob, PartitionDataAndTablePages)
{
    nandjob::JobInput input = Input(kData, kBad);
    // Socket index 3's table pages lie on 2047 (main) and 2045 (mirror), socket index 2's on 2046
    // and 2045.
    EXPECT_EQ(qnrtest::GoodFromTop(1, kBad[3], kDevBlocks - 1), 2045u);
    EXPECT_EQ(qnrtest::GoodFromTop(0, kBad[2], kDevBlocks - 1), 2046u);
    RunAndCompare(std::move(input), [](std::size_t s) { return Expected(kBad[s]); });
}

// The same partitions listed high first: the blocks behind the data are cut from the partition
// that ends highest, and every data block is programmed as before.
TEST(SkipImx51_2KJob, PartitionsListedHighFirst)
{
    nandjob::JobInput input = Input(kData, kBad);
    input.settings.set_number("SMP Partition 1 Start", 16 * kB);
    input.settings.set_number("SMP Partition 1 End", 32 * kB - 1);
    input.settings.set_number("SMP Partition 1 Length", 2 * kB + 2);
    input.settings.set_number("SMP Partition 2 Start", 0);
    input.settings.set_number("SMP Partition 2 End", 16 * kB - 1);
    input.settings.set_number("SMP Partition 2 Length", 3 * kB);
    RunAndCompare(std::move(input), [](std::size_t s) { return Expected(kBad[s]); });
}

// Fourteen bad blocks in partition 2 (16 .. 31) leave it two good blocks, 28 and 30, for its
// three data blocks: the skip carries image block 18 onto block 32, behind the partition, where
// no reader of it looks. That socket fails at power-up with the shortage line; with image block
// 18 blank it is left out of that socket, and every socket passes.
TEST(SkipImx51_2KJob, PartitionDataPushedPastItsEndFailsItsSocket)
{
    const std::array<std::set<u32>, 4> bad = {{{}, {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 29, 31}, {}, {}}};
    std::vector<u32> blank_18 = kData;
    std::erase(blank_18, 18u);
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        ExpectSocketFailedAlone(Input(kData, bad, verify), 1, "Not enough blocks in partition 2 on DUT3 \n");
        nandjob::Job job(Input(blank_18, bad, verify));
        ExpectPassed(job.run());
        const sim::SimNand& nand = job.programmer().nand(1);
        EXPECT_EQ(nand.page(28, 0), ImagePage(16, 0));
        EXPECT_EQ(nand.page(30, 0), ImagePage(17, 0));
        EXPECT_FALSE(nand.programmed().contains(32 * kJobPages));
    }
}

// A partition's Length past its End puts data behind the partition on every device: refused
// before anything is erased.
TEST(SkipImx51_2KJob, LengthPastThePartitionIsRefused)
{
    nandjob::JobInput input = Input(kData, {});
    input.settings.set_number("SMP Partition 1 Length", 16 * kB + 1);
    ExpectRefusedUntouched(std::move(input), "SMP Partition 1 Length exceeds the partition.",
                           "..\\BBMgr_Skip_iMX51_2Kpage");
}
