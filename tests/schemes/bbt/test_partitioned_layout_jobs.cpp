// Whole jobs of the partitioned skip frame's table schemes at their layout's edges: 323, whose
// rule keeps blocks N - 3 and N - 4 in place over the image blocks a bad block pushes there,
// fails that socket at power-up; 335, whose last block is bad, re-programs from the table it put
// below; and the schemes' own table pages on the device's mark byte, refused at Initialize.
#include <gtest/gtest.h>

#include "support/ChainedJobs.h"
#include "support/RefusalJobs.h"
#include "tests/schemes/bbt/frame_bench.h"

using namespace testsupport;

namespace {
nandjob::JobInput Input(u32 id, const std::vector<slottest::Slot>& slots, u32 image_blocks,
                        const std::vector<u32>& data, const std::array<std::set<u32>, 4>& bad, bool verify)
{
    nandjob::JobInput input = JobOf(id, image_blocks, data, bad);
    frametest::set_partitions(input.settings, slots, frametest::slots_of(id));
    input.settings.set_number("Spare area size in data file", 12);
    if (!verify)
        input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
    return input;
}
} // namespace

// Partition 2 from 1990 to the end with 56 image blocks: bad blocks 2000 and 2001 in socket 4
// (index 0) push logical 2042 and 2043 onto 2044 and 2045, which logical 2044 and 2045 keep
// below the tables. Every block this scheme maps is written (its marker page at least), so a
// short image meets it as well.
TEST(PartitionedLayoutJob, HccBlocksBelowTheTablesTakenTwiceFailTheSocket)
{
    for (const bool verify : {false, true})
        ExpectSocketFailedAlone(Input(323, {{0, 9, 6}, {1990, 2047, 56}}, 12, {0, 3}, {{{2000, 2001}, {}, {}, {}}},
                                      verify),
                                0, "Image block 2044 lands on block 2044, which image block 2042 takes, on SKT 4 \n");
}

// The first job puts socket 1's main table on block 2046 below its bad last block; the next
// finds it there and places everything as the first did.
TEST(PartitionedLayoutJob, V3TableBelowABadLastBlockIsReadBack)
{
    ChainedJobs chain;
    chain.input = Input(335, {{0, 19, 10}, {20, 39, 10}}, 30, {0, 4, 22}, {{{7}, {}, {2047, 2046}, {2047}}}, true);
    // The tables' parity lies on the scheme's mark byte.
    chain.input.settings.set_number("Check BB Marker In DataFile", 0);
    RunChained(chain);
}

TEST(PartitionedLayoutJob, OwnTablePagesOnTheMarkByteRefused)
{
    struct Case {
        u32 id;
        u32 mark_position; // 0: the scheme's own mark offset
        const char* message;
    };
    const Case cases[] = {
        {335, 0, "blk=2047, page=0"}, // the second BCH-18 parity run holds spare byte 48
        {319, 40, "blk=2047, page=0"},
        {323, 16, "blk=0, page=0"}, // the marker words of every block's page 0
    };
    for (const Case& c : cases) {
        nandjob::JobInput input = Input(c.id, {{0, 19, 10}}, 10, {0}, {}, false);
        if (c.mark_position)
            input.settings.set_number("BB: mark position", c.mark_position);
        ExpectRefusedUntouched(std::move(input),
                               std::string("Bad block scheme's own page has a bad block mark: ") + c.message +
                                   "; \"Check BB Marker In DataFile\" = 0 lets it through\n",
                               "..\\vuvaraz");
    }
}
