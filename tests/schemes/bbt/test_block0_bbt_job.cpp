// A whole job of Skip With Block0 BBT (id 307) through the job runner on four simulated devices
// of this build's geometry with factory bad blocks: erase, program and verify. Every programmed
// page of every device, block 0's table pages included, is compared with a model worked out
// here: image block 0 on device block 0 under two table pages, the other image blocks on the
// good blocks from device block 5 on.
#include <gtest/gtest.h>

#include "support/JobPages.h"
#include "support/RefusalJobs.h"
#include "tests/schemes/bbt/block0_bbt_model.h"

using namespace testsupport;

namespace {
constexpr u32 kImageBlocks = 12;
const std::array<std::set<u32>, 4> kBad = {{{}, {6, 2047}, {1, 2, 3, 9}, {5, 12, 1500}}};
const std::vector<u32> kData = {0, 1, 2, 4, 11};

// Device block of image block n >= 1: the (n - 1)-th good block from block 5 on.
u32 Place(u32 n, const std::set<u32>& bad)
{
    u32 b = 4;
    for (u32 k = 0; k < n; ++k)
        do
            ++b;
        while (bad.count(b));
    return b;
}

JobPages Expected(const std::set<u32>& bad)
{
    JobPages pages = MarkedPages(bad);
    for (u32 d : kData)
        for (u32 q = 0; q < kJobPages; ++q)
            pages[{d == 0 ? 0 : Place(d, bad), q}] = ImagePage(d, q);
    for (u32 q = 0; q < 2; ++q)
        pages[{0, q}] = block0bbt::TablePage(ImagePage(0, q), q, bad, static_cast<u32>(bad.size()), 2048, kJobMain);
    return pages;
}
} // namespace

TEST(SkipWithBlock0BbtJob, TablePagesAndSkippedImage)
{
    EXPECT_EQ(Place(1, kBad[3]), 6u);
    EXPECT_EQ(Place(2, kBad[1]), 7u);
    nandjob::Job job(JobOf(307, kImageBlocks, kData, kBad));
    const nandjob::JobOutcome out = job.run();
    ASSERT_EQ(out.exit_status(), 0) << (out.error ? out.error->what : out.stopped) << "\n" << out.event_log;
    EXPECT_TRUE(out.failures.empty());
    for (std::size_t s = 0; s < 4; ++s)
        EXPECT_EQ(Differences(job.programmer().nand(static_cast<int>(s)), Expected(kBad[s])), "")
            << "socket index " << s;
}

// Block 1969's table entry, logical byte 28 + 1969 = 1997 of page 0, lies in sector 3 at 461:
// raw byte 12 + 3 * 525 + 461 = 2048, spare byte 0, where the device keeps its mark. While the
// data file's marks are checked, socket 3, which lists it bad, fails at power-up with a line
// naming the block and the setting; with the check off every socket passes. On the software and
// the state-machine models.
TEST(SkipWithBlock0BbtJob, TableEntryOnTheMarkByteNamed)
{
    const std::array<std::set<u32>, 4> bad = {{{}, {7, 1969}, {}, {}}};
    const std::string line = "Bad block 1969 of Skt3 has its table entry (0xA5) on spare byte 0 of page 0 of block 0, "
                             "where the device keeps its bad block mark: the program refuses that table page there; "
                             "\"Check BB Marker In DataFile\" = 0 lets it through\n";
    for (const auto model : {nandjob::FpgaModel::Software, nandjob::FpgaModel::StateMachine}) {
        SCOPED_TRACE(nandjob::fpga_model_name(model));
        nandjob::JobInput input = JobOf(307, 24, kData, bad);
        nandjob::select_fpga(input.settings, model);
        nandjob::JobOutcome out;
        ExpectSocketFailedAlone(input, 1, line, &out);
        EXPECT_NE(out.event_log.find("the scheme's own page holds a bad block mark where the device keeps its own; "
                                     "\"Check BB Marker In DataFile\" = 0 lets it through"),
                  std::string::npos)
            << out.event_log;

        input.settings.set_number("Check BB Marker In DataFile", 0);
        nandjob::Job job(std::move(input));
        const nandjob::JobOutcome passed = job.run();
        ExpectPassed(passed);
        EXPECT_EQ(passed.event_log.find("Bad block 1969"), std::string::npos) << passed.event_log;
    }
}
