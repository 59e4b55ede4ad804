// Id 184 with "bad block detection" 1 or 2 takes its bad blocks from its page check (bytes 512,
// 517 and 2048 of page 0 all other than 0xFF), which a factory-bad block, marked in its spare
// area only, does not meet: such a block counts as bad by its factory marks all the same, on a
// blank device and on one this scheme programmed before. A first job on blank devices, then
// second jobs on the devices it left: the factory-bad blocks keep their marks and hold nothing
// else, and every device passes with the first job's placement.
#include <gtest/gtest.h>

#include "schemes/partition/slot_jobs.h"
#include "support/ChainedJobs.h"

using namespace testsupport;

TEST(MpfUbootFactoryMarks, FactoryBadBlocksFoundBesideThePageCheck)
{
    // 16 partitions of 16 blocks, 8 of data each; data in image blocks 0 .. 7.
    std::vector<slottest::Slot> slots;
    for (u32 n = 0; n < 16; ++n)
        slots.push_back({16 * n, 16 * n + 15, 8});
    for (const u32 detection : {1u, 2u}) {
        SCOPED_TRACE(detection);
        ChainedJobs chain;
        chain.input = JobOf(184, 16, {0, 1, 2, 3, 4, 5, 6, 7}, {{{}, {5}, {}, {2, 9}}});
        chain.input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
        slottest::set_slots(chain.input.settings, slots);
        chain.input.settings.set_number("bad block detection", detection);
        chain.first_job = [](nandjob::Job&, const nandjob::JobOutcome& out) {
            ASSERT_TRUE(out.sockets[3].bad_blocks.has_value());
            EXPECT_EQ(out.sockets[3].bad_blocks->listed, (std::vector<u32>{2, 9}));
        };
        RunChained(chain);
    }
}
