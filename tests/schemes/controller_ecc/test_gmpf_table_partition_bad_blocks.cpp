// The table partition of the GMPF table schemes keeps its data blocks on their own numbers and
// moves only its two table blocks onto good blocks. A socket whose device would receive an
// image block with data of that partition on a block it lists as bad, or an image block on the
// block a table moved to, fails at power-up with a line naming the image block and the device
// block; the other sockets are programmed as without that bad block. The same whether the job
// verifies or not. A blank image block is left out of a bad block, or of the block a table moved
// to: its socket passes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "support/RefusalJobs.h"

using namespace testsupport;

namespace {

struct Case {
    const char* what;
    u32 id;
    u32 table_length; // data blocks of the table partition 2040 .. 2047, counted from 2047 down
    u32 bad;          // the one factory-bad block of socket index 3 (the host's socket 1)
    const char* line;
};

const Case kCases[] = {
    {"220: data block 2045 bad", 220, 4, 2045, "Image block 2045 lands on bad block 2045 in partition 1 on SKT 1 \n"},
    {"351: data block 2045 bad", 351, 4, 2045, "Image block 2045 lands on bad block 2045 in partition 1 on SKT 1 \n"},
    {"234: data block 2044 bad", 234, 6, 2044, "Image block 2044 lands on bad block 2044 in partition 1 on SKT 1 \n"},
    {"220: a longer partition, data block 2041 bad", 220, 7, 2041,
     "Image block 2041 lands on bad block 2041 in partition 1 on SKT 1 \n"},
    {"289: data block 2045 bad", 289, 4, 2045, "Image block 2045 lands on bad block 2045 in partition 1 on SKT 1 \n"},
    // 289's tables go to the partition's two highest good blocks: 2046 and 2045, where image block
    // 2045 stays.
    {"289: last block bad, mirror on image block 2045", 289, 3, 2047,
     "Image block 2045 lands on block 2045, which holds the bad block table, on SKT 1 \n"},
    {"289: last block bad, four data blocks", 289, 4, 2047,
     "Image block 2045 lands on block 2045, which holds the bad block table, on SKT 1 \n"},
};

// The image of 16 blocks leaves the table partition blank; `reach`: the image runs to the
// device's end, with data in the partition's blocks too.
nandjob::JobInput Input(const Case& c, std::vector<nandjob::Operation> ops, bool reach = false)
{
    std::vector<u32> data = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    if (reach)
        for (u32 b = 2040; b < 2048; ++b)
            data.push_back(b);
    nandjob::JobInput input = JobOf(c.id, reach ? 2048 : 16, data, {{{}, {}, {}, {c.bad}}});
    input.settings.set_number("BBT Enabled", 0);
    slottest::set_slots(input.settings, {{0, 15, 12}, {2040, 2047, c.table_length}});
    input.operations = std::move(ops);
    return input;
}

} // namespace

TEST(GmpfTablePartitionBadBlocks, SocketFailsAtPowerUpWithoutAndWithVerify)
{
    using Op = nandjob::Operation;
    // A data block needs data to fail its socket, as the block under a table does: the image
    // reaches the partition.
    for (const Case& c : {kCases[0], kCases[5]}) {
        SCOPED_TRACE(c.what);
        ExpectSocketFailedAlone(Input(c, {Op::Erase, Op::Program}, true), 3, c.line);
        ExpectSocketFailedAlone(Input(c, {Op::Erase, Op::Program, Op::Verify}, true), 3, c.line);
    }
}

// The same bad data blocks, and the same tables moved onto a data block, under a blank image
// block: nothing needs them.
TEST(GmpfTablePartitionBadBlocks, BadDataBlocksUnderBlankImageBlocksPass)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        nandjob::Job job(Input(c, {nandjob::Operation::Erase, nandjob::Operation::Program}));
        const nandjob::JobOutcome out = job.run();
        ExpectPassed(out);
        EXPECT_EQ(out.event_log.find(" lands on "), std::string::npos) << out.event_log;
    }
}

// A bad block of the table partition that receives no image block (below its data blocks), or
// one that only a table moves away from, leaves the socket programmed.
TEST(GmpfTablePartitionBadBlocks, BadBlocksOutsideTheDataPass)
{
    for (const Case& c : {Case{"220: spare block 2042", 220, 4, 2042, ""}, Case{"220: table block 2047", 220, 2, 2047, ""},
                          Case{"289: spare block 2040", 289, 4, 2040, ""}}) {
        SCOPED_TRACE(c.what);
        nandjob::Job job(Input(c, {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify}));
        const nandjob::JobOutcome out = job.run();
        ExpectPassed(out);
        EXPECT_EQ(out.event_log.find(" lands on "), std::string::npos) << out.event_log;
    }
}
