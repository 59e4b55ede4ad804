// Whole jobs of ids 252 and 381 whose table area (the four top blocks, mapped down over the
// socket's top bad blocks) may move below the table partition's Start, onto the blocks of the
// partition before it: a socket in which it lands on another image block's device block fails
// at power-up, before anything is erased, with a line naming the block, and the other sockets
// pass as without that bad block, with verify or without.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/RefusalJobs.h"
#include "tests/schemes/partition/layout_jobs.h"

using namespace testsupport;

// Partition 2 on blocks 2040 .. 2043, all of them data; the table partition on 2044 .. 2047.
// Socket 4's bad block 2047 moves the table area down to 2043 .. 2046.
TEST(GmpfImx25TableAreaJob, TableAreaOnAnotherPartitionsBlockFailsItsSocket)
{
    for (const u32 id : {252u, 381u})
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(std::to_string(id) + (verify ? ", with verify" : ", without verify"));
            nandjob::JobInput input = JobOf(id, 16, layoutjobs::AllBlocks(16), {{{2047}, {}, {5}, {}}});
            slottest::set_slots(input.settings, {{0, 15, 12}, {2040, 2043, 4}, {2044, 2047, 1}});
            layoutjobs::SetVerify(input, verify);
            ExpectSocketFailedAlone(input, 0, "Image block 2043 lands on block 2043, which holds the bad block table, on SKT 4 \n");
        }
}
