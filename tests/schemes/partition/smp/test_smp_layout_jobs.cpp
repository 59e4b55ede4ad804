// Whole jobs of the SMP schemes without a mark descriptor (120, 149) at their layout's edges:
// image blocks outside every partition, like those behind a partition's data, have no device
// block in any socket whatever its bad blocks. They leave the program list at Initialize, the
// summary names those that hold data (and the image blocks 120's boot copies take the place of),
// and every socket passes with the partitions' data alone.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "schemes/partition/smp/smp_rig.h"
#include "support/JobPages.h"
#include "tests/schemes/partition/layout_jobs.h"

using namespace testsupport;
using layoutjobs::AllBlocks;
using layoutjobs::SetVerify;

namespace {
// The j-th good block from `first` on.
u32 GoodBlock(const std::set<u32>& bad, u32 first, u32 j)
{
    for (u32 b = first;; ++b)
        if (!bad.count(b) && j-- == 0)
            return b;
}

// A partition's `length` image blocks from `first` on, on its good blocks from `first` on; with
// `copy_of` every one of them carries that image block's pages instead of its own.
void Place(JobPages& pages, const std::set<u32>& bad, u32 first, u32 length, std::optional<u32> copy_of = {})
{
    for (u32 j = 0; j < length; ++j)
        for (u32 p = 0; p < kJobPages; ++p)
            pages[{GoodBlock(bad, first, j), p}] = ImagePage(copy_of.value_or(first + j), p);
}

nandjob::JobInput Input(u32 id, const std::vector<smptest::Part>& parts, const std::array<std::set<u32>, 4>& bad,
                        bool verify)
{
    nandjob::JobInput input = JobOf(id, 24, AllBlocks(24), bad);
    smptest::set_parts(input.settings, parts);
    SetVerify(input, verify);
    return input;
}

// Runs the job: every socket passes, holds `expected(s)` beside its factory marks, and the
// summary's warnings are `warnings`.
template <class Expected>
void ExpectPassedWith(nandjob::JobInput input, const std::array<std::set<u32>, 4>& bad, Expected&& expected,
                      const std::vector<std::string>& warnings)
{
    nandjob::Job job(std::move(input));
    const nandjob::JobOutcome out = job.run();
    ExpectPassed(out);
    EXPECT_EQ(out.warnings, warnings);
    for (std::size_t s = 0; s < 4; ++s) {
        JobPages want = MarkedPages(bad[s]);
        for (const auto& [where, bytes] : expected(s))
            want[where] = bytes;
        EXPECT_EQ(Differences(job.programmer().nand(static_cast<int>(s)), want), "") << "socket index " << s;
    }
}
} // namespace

// Partitions of blocks 0 .. 9 and 12 .. 21 with 6 blocks of data each in a 24-block image: 6 ..
// 9 and 18 .. 21 lie behind the data, 10, 11, 22 and 23 outside both partitions.
TEST(SmpLayoutJob, NoBootCopiesLeavesTheBlocksOutsideThePartitionsOut)
{
    const std::array<std::set<u32>, 4> bad = {{{6}, {3}, {12, 13}, {}}};
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        ExpectPassedWith(
            Input(149, {smptest::blocks(0, 9, 6), smptest::blocks(12, 21, 6)}, bad, verify), bad,
            [&](std::size_t s) {
                JobPages pages;
                Place(pages, bad[s], 0, 6);
                Place(pages, bad[s], 12, 6);
                return pages;
            },
            {"image blocks 6-11, 18-23 hold data that the layout leaves out of the program list: not programmed"});
    }
}

// The boot area of blocks 0 .. 3 takes three copies of image block 0; the partition of blocks
// 6 .. 15 holds 5 blocks of data. Block 3, the gap 4 .. 5, the partition's tail 11 .. 15 and
// everything behind it are left out; the copies take the place of image blocks 1 and 2, whose
// data the summary names too.
TEST(SmpLayoutJob, BootCopiesLeaveTheBlocksOutsideThePartitionsOut)
{
    const std::array<std::set<u32>, 4> bad = {{{1}, {5}, {7}, {}}};
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        ExpectPassedWith(
            Input(120, {{0, 255, 0}, smptest::blocks(6, 15, 5)}, bad, verify), bad,
            [&](std::size_t s) {
                JobPages pages;
                Place(pages, bad[s], 0, 3, 0u);
                Place(pages, bad[s], 6, 5);
                return pages;
            },
            {"image blocks 3-5, 11-23 hold data that the layout leaves out of the program list: not programmed",
             "image blocks 1-2 hold data that the layout writes pages of its own over, or leaves out, in sockets 4, 3, "
             "2, 1: not programmed there"});
    }
}
