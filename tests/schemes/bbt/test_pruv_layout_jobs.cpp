// Whole jobs of PRUV (id 75) at its layout's edges: the last partition's data reaching the two
// highest good blocks, where the tables go; a head partition whose bad blocks leave no room for
// its three head copies; a device whose last two blocks are bad, re-programmed from the tables
// the first job put below them; and the parity groups of its own pages where the device keeps
// its mark, refused at Initialize while the data file's marks are checked. A failing socket fails
// alone at power-up, the others go on; each job as erase and program, and with verify.
#include <gtest/gtest.h>

#include "schemes/partition/slot_jobs.h"
#include "support/ChainedJobs.h"
#include "support/RefusalJobs.h"

using namespace testsupport;

namespace {
nandjob::JobInput Input(const std::vector<slottest::Slot>& slots, u32 image_blocks, const std::vector<u32>& data,
                        const std::array<std::set<u32>, 4>& bad, bool verify)
{
    nandjob::JobInput input = JobOf(75, image_blocks, data, bad);
    slottest::set_slots(input.settings, slots);
    input.settings.set_number("PRUV: TotalBlocks", 2);
    // The parity groups of the heads and tables stand on the mark byte.
    input.settings.set_number("Check BB Marker In DataFile", 0);
    if (!verify)
        input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
    return input;
}

const std::vector<slottest::Slot> kSlots = {{0, 9, 6}, {10, 19, 6}, {20, 29, 6}};
} // namespace

// Partition 4 from block 2040 to the end with six image blocks: a bad block in its reserve
// pushes its last image block onto block 2046, which carries the mirror table.
TEST(PruvLayoutJob, DataReachingTheTableBlocksFailsTheSocket)
{
    std::vector<slottest::Slot> slots = kSlots;
    slots.push_back({2040, 2047, 6});
    for (const bool verify : {false, true})
        ExpectSocketFailedAlone(Input(slots, 2046, {0, 12, 2040, 2045}, {{{}, {}, {}, {2041}}}, verify), 3,
                                "Image block 2045 lands on block 2046, which holds the bad block table, on SKT 1 \n");
}

// Partition 2 (the first head partition) holds two image blocks in four; its two bad blocks
// leave its three head copies three blocks only by reaching into partition 3.
TEST(PruvLayoutJob, HeadCopiesWithoutRoomFailTheSocket)
{
    const std::vector<slottest::Slot> slots = {{0, 9, 6}, {10, 13, 2}, {14, 29, 6}};
    for (const bool verify : {false, true})
        ExpectSocketFailedAlone(Input(slots, 20, {0, 18}, {{{}, {11, 12}, {}, {}}}, verify), 1,
                                "Not enough blocks in partition 1 on SKT 3 \n");
}

// The first job puts socket 1's tables on blocks 2045 and 2044; a later job finds them there
// and places everything as the first did.
TEST(PruvLayoutJob, TablesBelowTwoBadLastBlocksAreReadBack)
{
    ChainedJobs chain;
    chain.input = Input(kSlots, 30, {0, 1, 10, 22}, {{{3}, {}, {2047}, {2046, 2047}}}, true);
    RunChained(chain);
}

TEST(PruvLayoutJob, OwnParityOnTheMarkByteRefused)
{
    for (const bool verify : {false, true}) {
        nandjob::JobInput input = Input(kSlots, 30, {0}, {}, verify);
        input.settings.set_number("Check BB Marker In DataFile", 1);
        ExpectRefusedUntouched(std::move(input),
                               "Bad block scheme's own page has a bad block mark: blk=10, page=0; \"Check BB Marker In "
                               "DataFile\" = 0 lets it through\n",
                               "..\\vuvaraz");
    }
    // With the mark at spare byte 8, the table's signature is the page that carries it.
    nandjob::JobInput input = Input(kSlots, 30, {0}, {}, false);
    input.settings.set_number("Check BB Marker In DataFile", 1);
    input.settings.set_number("BB: mark position", 8);
    ExpectRefusedUntouched(std::move(input),
                           "Bad block scheme's own page has a bad block mark: blk=2047, page=0; \"Check BB Marker In "
                           "DataFile\" = 0 lets it through\n",
                           "..\\vuvaraz");
}
