// Whole jobs of "Skip With ReedSolomonECC" (242), whose skip programs one logical block more than
// the device holds good blocks for when a socket has as many bad blocks as "BB: max allowed"
// below it: that socket fails at power-up, before anything is erased, with the line of a socket
// short of good blocks, where the pushed-out block holds image data; a blank one is left out of
// that socket, which passes. One bad block more fails the socket as before, at power-up.
//
// "BB: max allowed" = 2040 keeps the jobs small: min(9-block image, 2048 - 2040) + 1 = 9 logical
// blocks, and a socket with bad blocks 1 .. 2040 has 8 good blocks for them.
#include <gtest/gtest.h>

#include <set>

#include "support/RefusalJobs.h"
#include "tests/schemes/partition/layout_jobs.h"

using namespace testsupport;

namespace {
constexpr u32 kMaxBad = 2040;

std::set<u32> BadFrom1(u32 count)
{
    std::set<u32> bad;
    for (u32 b = 1; b <= count; ++b)
        bad.insert(b);
    return bad;
}

// Socket index 2 (DUT2) with bad blocks 1 .. `count`; image blocks `data` of 9 hold data.
nandjob::JobInput Input(u32 count, const std::vector<u32>& data, bool verify)
{
    nandjob::JobInput in = JobOf(242, 9, data, {{{}, {}, BadFrom1(count), {}}});
    in.settings.set_number("BB: max allowed", kMaxBad);
    layoutjobs::SetVerify(in, verify);
    return in;
}
} // namespace

TEST(SkipShortages, OneBlockShortFailsAtPowerUp)
{
    struct Case {
        u32 count;
        const char* line;
    };
    // The line reads as for a socket past "BB: max allowed": the listed count + 1.
    for (const Case c : {Case{kMaxBad, "To many bad blocks on Skt2, need:2041 blocks"},
                         Case{kMaxBad + 1, "To many bad blocks on Skt2, need:2042 blocks"}})
        for (bool verify : {false, true}) {
            SCOPED_TRACE(std::to_string(c.count) + (verify ? ", verify" : ""));
            const auto job = ExpectSocketFailedAlone(Input(c.count, {0, 1, 7, 8}, verify), 2, c.line);
            EXPECT_EQ(job->programmer().nand(2).usage().erases, 0u);
        }
}

// Logical block 8 blank: socket index 2 holds blocks 0 .. 7 on its eight good blocks and nothing
// for block 8, which lands past the device there.
TEST(SkipShortages, BlankBlockPushedOutLeftOut)
{
    for (bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "verify" : "no verify");
        nandjob::Job job(Input(kMaxBad, {0, 1, 7}, verify));
        ExpectPassed(job.run());
        EXPECT_EQ(job.programmer().nand(2).page(2047, 5), ImagePage(7, 5));
        EXPECT_EQ(job.programmer().nand(2).page(0, 5), ImagePage(0, 5));
        EXPECT_EQ(job.programmer().nand(0).page(7, 5), ImagePage(7, 5));
    }
}
