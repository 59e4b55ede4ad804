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

// The image's pages carry data at main-area byte 0, where the compare looks. Re-programmed with
// "Check BB Marker In DataFile" 0, a block whose checked pages are the image's own, byte for
// byte, holds the first job's data and is good; the same job again leaves every device as the
// first did, with and without verify.
TEST(MainAreaMarksFactory, ImagePagesUnderTheMainAreaCompareAreData)
{
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify);
        ChainedJobs chain;
        chain.input = JobOf(219, 16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {{{3}, {}, {12}, {2, 9}}});
        if (!verify)
            chain.input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
        slottest::set_slots(chain.input.settings, {{0, 15, 12}});
        chain.input.settings.set_number("Check BB Marker In DataFile", 0);
        RunChained(chain);
    }
}

// A mark made over a written page at main-area byte 0 (bits cleared where the image's page has
// data) is no image page: the block stays bad, while the blocks around it are taken for the
// image's data, and the event log names them.
TEST(MainAreaMarksFactory, MarkOverTheImagesPageStaysBad)
{
    nandjob::JobInput input = JobOf(219, 8, {0, 1, 2, 3, 4, 5}, {});
    input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
    slottest::set_slots(input.settings, {{0, 7, 6}});
    input.settings.set_number("Check BB Marker In DataFile", 0);
    std::array<std::map<u32, JobPage>, 4> left;
    {
        nandjob::Job job(input);
        ExpectPassed(job.run());
        for (std::size_t s = 0; s < 4; ++s)
            left[s] = job.programmer().nand(static_cast<int>(s)).programmed();
    }
    // Socket index 1, block 4: main byte 0 of page 1 cleared to 0x00 over the image's byte.
    JobPage& marked = left[1][4 * kJobPages + 1];
    ASSERT_NE(marked[0], 0x00);
    marked[0] = 0x00;
    input.settings.set_number("bad block detection", 2);
    nandjob::Job job(std::move(input));
    for (std::size_t s = 0; s < 4; ++s)
        for (const auto& [row, bytes] : left[s])
            job.programmer().nand(static_cast<int>(s)).load_page(row / kJobPages, row % kJobPages, bytes);
    const nandjob::JobOutcome out = job.run();
    ASSERT_FALSE(out.error) << out.error->what;
    for (std::size_t s = 0; s < 4; ++s) {
        ASSERT_TRUE(out.sockets[s].bad_blocks.has_value());
        EXPECT_EQ(out.sockets[s].bad_blocks->listed, s == 1 ? std::vector<u32>{4} : std::vector<u32>{}) << s;
        EXPECT_EQ(out.sockets[s].result, nandjob::SocketOutcome::Result::Passed) << s << "\n" << out.event_log;
    }
    EXPECT_NE(out.event_log.find("Blocks 0-5 on Skt4 read bad by the page check where their pages are the image's "
                                 "own, byte for byte: taken as the image's data\n"),
              std::string::npos)
        << out.event_log;
    EXPECT_NE(out.event_log.find("Blocks 0-3, 5 on Skt3 read bad"), std::string::npos) << out.event_log;
    // Image block 4 on the next good block.
    EXPECT_EQ(job.programmer().nand(1).page(5, 3), ImagePage(4, 3));
}
