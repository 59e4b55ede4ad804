// Whole jobs of id 184 whose last partition reaches the device's two table blocks with its
// spare blocks: a socket whose bad blocks push an image block of the program list onto a table
// block fails at power-up, before anything is erased, with a line naming both, and the other
// sockets pass as without that bad block (one of them with a bad block in partition 1, which
// pushes nothing there), with verify or without.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "support/RefusalJobs.h"
#include "tests/schemes/partition/layout_jobs.h"

using namespace testsupport;
using layoutjobs::SetVerify;

namespace {
// Partition 1: blocks 0 .. 15 with 12 of data; partition 2: blocks 2030 .. 2047 with 16, its
// two spare blocks the table blocks 2046 and 2047.
nandjob::JobInput Input(const std::array<std::set<u32>, 4>& bad, bool verify)
{
    std::vector<u32> data;
    for (u32 b = 0; b < 12; ++b)
        data.push_back(b);
    for (u32 b = 2030; b < 2046; ++b)
        data.push_back(b);
    nandjob::JobInput input = JobOf(184, 2048, data, bad);
    slottest::set_slots(input.settings, {{0, 15, 12}, {2030, 2047, 16}});
    SetVerify(input, verify);
    return input;
}
} // namespace

TEST(MpfUbootTableBlockJob, ImageBlockPushedOntoATableBlockFailsItsSocket)
{
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        ExpectSocketFailedAlone(Input({{{}, {2035}, {}, {5}}}, verify), 1,
                                "Image block 2045 lands on block 2046, which holds the bad block table, on SKT 3 \n");
    }
}
