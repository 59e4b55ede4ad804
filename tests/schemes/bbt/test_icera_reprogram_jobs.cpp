// Re-programming the ICERA schemes (152, 240) where "ICERA: Max BB in Header Area" allows one bad
// header block. A factory-bad header block: the first job writes no copy there, and a later job,
// with either detection style, takes the bad block's page for no copy of the table (it would read
// as a bitmap of all blocks bad) and places everything as the first did. A header copy zeroed
// since (zeros pass every code): a later job with another image takes the block as bad, from its
// table and from its marks alike, writes nothing there, and the socket passes.
#include <gtest/gtest.h>

#include "support/ChainedJobs.h"
#include "support/OwnPageJobs.h"

using namespace testsupport;

TEST(IceraReprogramJob, BadHeaderBlockIsNoCopyOfTheTable)
{
    ChainedJobs chain;
    chain.input = JobOf(152, 24, {0, 1, 4, 5, 16, 20}, {{{}, {2}, {9, 17}, {}}});
    chain.input.settings.set_number("ICERA: Max BB in Header Area", 1);
    RunChained(chain);
}

TEST(IceraReprogramJob, HeaderCopyZeroedSinceIsABadHeaderBlock)
{
    for (const u32 id : {240u, 152u}) {
        SCOPED_TRACE(id);
        nandjob::JobInput input = OnModel(ImageJob(id, 24, false), nandjob::FpgaModel::StateMachine);
        input.settings.set_number("ICERA: Max BB in Header Area", 1);
        const Devices first = FirstJob(input);
        // Header block 1 of socket index 1: its header and bitmap pages 0x00.
        const auto zero = [](int s, sim::SimNand& nand) {
            if (s != 1)
                return;
            for (const u32 page : {0u, 1u})
                nand.load_page(1, page, JobPage(kJobPage, 0x00));
        };
        nandjob::JobOutcome out;
        const Devices left = RunJob(OtherImage(input), 1, &first, out, zero);
        ASSERT_FALSE(out.error) << out.error->what;
        EXPECT_EQ(out.exit_status(), 0) << out.event_log;
        EXPECT_TRUE(Listed(out, 1, 1)) << out.event_log;
        for (u32 p = 0; p < kJobPages; ++p) {
            const auto was = first[1].find(kJobPages + p);
            ASSERT_NE(was, first[1].end()) << "page " << p;
            const JobPage expected = p <= 1 ? JobPage(kJobPage, 0x00) : was->second;
            EXPECT_TRUE(left[1].at(kJobPages + p) == expected) << "page " << p << " of block 1 written";
        }
    }
}
