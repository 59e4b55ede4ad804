// Whole jobs of the MBBS schemes (243, 249) whose leading groups keep every block on its own
// number: a data block that a socket's bad block leaves without a device block (the block
// itself, or the other block of its pair) fails that socket at power-up, before anything is
// erased, with a line naming the image block, its partition and the bad block, where the image
// holds data there. An erased one may stay unwritten, and so may a bad block behind the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/RefusalJobs.h"
#include "tests/schemes/partition/layout_jobs.h"
#include "tests/schemes/partition/mbbs_settings.h"

using namespace testsupport;
using layoutjobs::AllBlocks;
using layoutjobs::SetVerify;

namespace {
// Slot 0 in place on blocks 0 .. 8 with 6 blocks of data (group 1), slot 1 on 12 .. 21 with 6
// (group 2: pairs in 243, the skip walk in 249).
const std::vector<mbbstest::MbbsSlot> kSlots = {{0, 0, 6, 9}, {1, 12, 6, 10}};

nandjob::JobInput Input(u32 id, const std::vector<u32>& data, const std::array<std::set<u32>, 4>& bad, bool verify)
{
    nandjob::JobInput input = JobOf(id, 24, data, bad);
    mbbstest::set_mbbs_slots(input.settings, kSlots);
    SetVerify(input, verify);
    return input;
}

} // namespace

TEST(MbbsInPlaceJob, BadBlockUnderDataFailsItsSocket)
{
    struct Case {
        u32 id;
        std::array<std::set<u32>, 4> bad;
        int failing;
        const char* line;
    };
    const Case cases[] = {
        // Group 1, block by block (243) and in U-Boot groups of three (249).
        {243, {{{}, {4}, {}, {}}}, 1,
         "Image block 4 of partition 0 holds data, and bad block 4 leaves it no device block on SKT 3 \n"},
        {249, {{{}, {}, {1}, {}}}, 2,
         "Image block 1 of partition 0 holds data, and bad block 1 leaves it no device block on SKT 2 \n"},
        // Group 2 of 243: the pair 12, 13 is left out together, the good block 12 too.
        {243, {{{13}, {}, {}, {}}}, 0,
         "Image block 12 of partition 1 holds data, and bad block 13 leaves it no device block on SKT 4 \n"},
    };
    for (const Case& c : cases) {
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(std::string("id ") + std::to_string(c.id) + (verify ? ", with verify" : ""));
            ExpectSocketFailedAlone(Input(c.id, AllBlocks(24), c.bad, verify), c.failing, c.line);
        }
    }
}

// Block 4 blank in the image, block 7 behind slot 0's data, the pair 20, 21 behind slot 1's:
// every socket passes, and no device holds anything on its bad blocks but their marks.
TEST(MbbsInPlaceJob, BadBlocksWithoutDataPass)
{
    std::vector<u32> data = AllBlocks(24);
    data.erase(data.begin() + 4);
    const std::array<std::set<u32>, 4> bad = {{{4}, {7}, {21}, {4, 7, 20}}};
    for (const u32 id : {243u, 249u}) {
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(std::string("id ") + std::to_string(id) + (verify ? ", with verify" : ""));
            nandjob::Job job(Input(id, data, bad, verify));
            const nandjob::JobOutcome out = job.run();
            ExpectPassed(out);
            for (std::size_t s = 0; s < 4; ++s)
                for (const auto& [row, bytes] : job.programmer().nand(static_cast<int>(s)).programmed())
                    EXPECT_FALSE(bad[s].count(row / kJobPages) &&
                                 std::any_of(bytes.begin(), bytes.begin() + kJobMain, [](u8 v) { return v != 0xFF; }))
                        << "socket index " << s << ", row " << row;
        }
    }
}
