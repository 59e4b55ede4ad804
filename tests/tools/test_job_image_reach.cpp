// What of the image the program reaches, as the job runner sees it: image data in a block at or
// past the scheme's program count is refused before anything is touched, naming the block, the
// count and the setting that sets it; image data inside the count that the layout leaves out of
// the program list is named in a warning line and the job goes on; blocks past the device's end
// get no window; and a socket failed at power-up does not stop the others' skip walk.
#include <gtest/gtest.h>

#include "platform/strfmt.h"
#include "support/JobPages.h"
#include "tools/job/Report.h"

using namespace testsupport;

namespace {

// Every socket untouched: nothing erased, programmed or even scanned.
void ExpectUntouched(nandjob::Job& job)
{
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(job.programmer().nand(s).usage().erases, 0u) << "socket index " << s;
        EXPECT_EQ(job.programmer().nand(s).usage().page_reads, 0u) << "socket index " << s;
        EXPECT_TRUE(job.programmer().nand(s).programmed().empty()) << "socket index " << s;
    }
}

nandjob::JobInput SkipJob(u32 id, u32 image_blocks, std::vector<u32> data_blocks, std::optional<u32> max_bad = {})
{
    nandjob::JobInput in = JobOf(id, image_blocks, data_blocks, {});
    if (max_bad)
        in.settings.set_number("BB: max allowed", *max_bad);
    return in;
}

} // namespace

TEST(JobImageReach, DataPastTheProgramCountIsRefusedBeforeAnythingIsTouched)
{
    struct Case {
        u32 id;
        u32 image_blocks;
        std::vector<u32> data;
        std::optional<u32> max_bad;
        const char* why;
    };
    const Case cases[] = {
        // The default maximum of 40 leaves blocks 2008 .. 2047 of a full image out.
        {101, 2048, {5, 2030}, {},
         "image block 2030 holds data, but the scheme programs only image blocks below 2008 (the device's 2048 "
         "blocks less \"BB: max allowed\" = 40): nothing was erased or programmed"},
        {1, 50, {0, 47, 48}, 2000,
         "image block 48 holds data, but the scheme programs only image blocks below 48 (the device's 2048 blocks "
         "less \"BB: max allowed\" = 2000): nothing was erased or programmed"},
        {1, 20, {0, 1, 19}, 2047,
         "image block 1 holds data, but the scheme programs only image blocks below 1 (the device's 2048 blocks "
         "less \"BB: max allowed\" = 2047): nothing was erased or programmed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        nandjob::Job job(SkipJob(c.id, c.image_blocks, c.data, c.max_bad));
        const nandjob::JobOutcome out = job.run();
        ASSERT_TRUE(out.error.has_value());
        EXPECT_EQ(out.error->what, c.why);
        EXPECT_EQ(out.exit_status(), 2);
        EXPECT_TRUE(out.failures.empty());
        ExpectUntouched(job);
    }
    // Blank blocks past the count are no data: the job passes.
    nandjob::Job blank(SkipJob(1, 20, {0, 7}, 2040));
    ExpectPassed(blank.run());
}

TEST(JobImageReach, DataTheLayoutLeavesOutIsNamedInAWarning)
{
    // Two partitions of six image blocks each, from blocks 0 and 12: image blocks 6 .. 11 and
    // 18 .. 23 are in no partition.
    nandjob::JobInput in = JobOf(26, 24, {0, 5, 6, 9, 11, 12, 20}, {});
    const u32 slots[][3] = {{0, 9, 6}, {12, 21, 6}};
    for (u32 slot = 1; slot <= 16; ++slot) {
        const bool used = slot <= 2;
        in.settings.set_number(strprintf("QMP Partition %u Start", slot), used ? slots[slot - 1][0] : 0xFFFFFFFF);
        in.settings.set_number(strprintf("QMP Partition %u End", slot), used ? slots[slot - 1][1] : 0xFFFFFFFF);
        in.settings.set_number(strprintf("QMP Partition %u Length", slot), used ? slots[slot - 1][2] : 0);
    }
    nandjob::Job job(std::move(in));
    const nandjob::JobOutcome out = job.run();
    ExpectPassed(out);
    const std::string warning = "image blocks 6, 9, 11, 20 hold data that the layout leaves out of the program list: "
                                "not programmed";
    EXPECT_EQ(out.warnings, std::vector<std::string>{warning});
    EXPECT_NE(nandjob::summary_text(nandjob::heading_of(job), out).find("warning: " + warning + "\n"), std::string::npos);
}

TEST(JobImageReach, BlocksPastTheDeviceGetNoWindow)
{
    // With no bad block allowed the count reaches one block past the device; a two-block image
    // on blank devices is programmed, verified and passes.
    nandjob::Job job(SkipJob(242, 2, {0, 1}, 0));
    const nandjob::JobOutcome out = job.run();
    ExpectPassed(out);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(job.programmer().nand(s).programmed().size(), 2u * kJobPages) << "socket index " << s;
}

TEST(JobImageReach, ASocketFailedAtPowerUpDoesNotStopTheOthers)
{
    // 2000 bad blocks allowed leave 48 logical blocks. Socket index 1 has one bad block more:
    // it fails at power-up, its skip walk would put logical block 47 past the device, and the
    // others take the whole image.
    std::array<std::set<u32>, 4> bad{};
    for (u32 b = 10; b <= 2010; ++b)
        bad[1].insert(b);
    nandjob::JobInput in = JobOf(242, 48, {0, 20, 47}, bad);
    in.settings.set_number("BB: max allowed", 2000);
    in.settings.set_number("Check BB Marker In DataFile", 0); // the scheme's code bytes lie at the mark
    nandjob::Job job(std::move(in));
    const nandjob::JobOutcome out = job.run();
    EXPECT_FALSE(out.error) << out.error->what;
    EXPECT_EQ(out.exit_status(), 1) << out.event_log;
    ASSERT_EQ(out.failures.size(), 1u);
    EXPECT_EQ(out.failures[0].during, "power-up");
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(out.sockets[static_cast<std::size_t>(s)].result,
                  s == 1 ? nandjob::SocketOutcome::Result::Failed : nandjob::SocketOutcome::Result::Passed)
            << "socket index " << s;
}
