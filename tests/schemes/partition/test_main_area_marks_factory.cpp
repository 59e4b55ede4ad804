// Id 219 with "bad block detection" 1 or 2 compares chosen main-area bytes of every block with
// 0xFF, which a factory-bad block, marked in its spare area only, passes: such a block counts as
// bad by its factory marks all the same, on a blank device and on one this scheme programmed
// before. A first job on blank devices, then second jobs on the devices it left: the factory-bad
// blocks keep their marks and hold nothing else, and every device passes with the first job's
// placement.
#include <gtest/gtest.h>

#include "schemes/partition/slot_jobs.h"
#include "support/ChainedJobs.h"

using namespace testsupport;

TEST(MainAreaMarksFactory, FactoryBadBlocksFoundBesideTheMainAreaCompare)
{
    for (const u32 detection : {1u, 2u}) {
        SCOPED_TRACE(detection);
        ChainedJobs chain;
        chain.input = JobOf(219, 16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {{{3}, {}, {12}, {2, 9}}});
        chain.input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
        slottest::set_slots(chain.input.settings, {{0, 15, 12}});
        chain.input.settings.set_number("bad block detection", detection);
        // The image's pages 0 and 1 carry 0xFF at main-area byte 0, where the compare looks, so
        // that a block this job programs reads as good at the next power-up.
        std::vector<u8>& image = *chain.input.image;
        for (std::size_t at = 0; at < image.size(); at += kJobPages * kJobPage) {
            image[at] = 0xFF;
            image[at + kJobPage] = 0xFF;
        }
        chain.first_job = [](nandjob::Job&, const nandjob::JobOutcome& out) {
            ASSERT_TRUE(out.sockets[3].bad_blocks.has_value());
            EXPECT_EQ(out.sockets[3].bad_blocks->listed, (std::vector<u32>{2, 9}));
        };
        RunChained(chain);
    }
}
