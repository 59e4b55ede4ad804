// A whole job of Skip With Block0 BBT (id 307) through the job runner on four simulated devices
// of this build's geometry with factory bad blocks: erase, program and verify. Every programmed
// page of every device, block 0's table pages included, is compared with a model worked out
// here: image block 0 on device block 0 under two table pages, the other image blocks on the
// good blocks from device block 5 on.
#include <gtest/gtest.h>

#include "support/JobPages.h"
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
