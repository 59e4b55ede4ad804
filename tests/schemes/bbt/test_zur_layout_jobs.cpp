// Whole jobs of BBM ZUR (id 300) whose SBT area partition holds image blocks of its own (Size
// above 0): a bad block of the replaced region takes the SBT area's first good block, where the
// partition's first image block lies. Where that block holds data the socket fails at power-up
// with a line naming the partition and the block, the others going on; where it is blank the
// replacement alone is written there. Each job as erase and program, and with verify.
#include <gtest/gtest.h>

#include "support/RefusalJobs.h"
#include "tests/schemes/bbt/zur_settings.h"

using namespace testsupport;

namespace {
nandjob::JobInput Input(const std::vector<u32>& data, const std::array<std::set<u32>, 4>& bad, bool verify)
{
    nandjob::JobInput input = JobOf(300, 300, data, bad);
    std::vector<zurtest::Partition> layout = zurtest::Layout();
    layout[5].size = 2; // the SBT area [280, 339) with two image blocks
    zurtest::SetPartitions(input.settings, layout);
    if (!verify)
        input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
    return input;
}
} // namespace

TEST(ZurLayoutJob, ReplacementOnAnSbtAreaBlockWithDataFailsTheSocket)
{
    for (const bool verify : {false, true})
        ExpectSocketFailedAlone(Input({0, 60, 280, 281}, {{{}, {60}, {}, {}}}, verify), 1,
                                "Image block 280 of partition 5 lands on block 280, which image block 60 takes, on "
                                "SKT 3 \n");
}

TEST(ZurLayoutJob, ReplacementOnABlankSbtAreaBlockPasses)
{
    for (const bool verify : {false, true}) {
        nandjob::Job job(Input({0, 60, 150}, {{{}, {60}, {}, {}}}, verify));
        ExpectPassed(job.run());
        const sim::SimNand& nand = job.programmer().nand(1);
        for (u32 p = 0; p < kJobPages; ++p)
            EXPECT_EQ(nand.page(280, p), ImagePage(60, p)) << p;
        EXPECT_EQ(nand.page(281, 0), JobPage(kJobPage, 0xFF)); // the partition's second block, blank
    }
}
