// Re-programming the VJ V2 table schemes (ids 272 and 303) on devices whose last two blocks are
// factory-bad: the first job puts the tables on the two highest good blocks below them, and a
// later job finds them there, with either detection style, and places everything as the first
// did. And settings refused at Initialize with nothing touched: their table pages' parity on the
// scheme's own mark byte while the data file's marks are checked, and no partition in use.
#include <gtest/gtest.h>

#include "support/ChainedJobs.h"
#include "support/RefusalJobs.h"
#include "tests/schemes/vj_bbt/vj_bench.h"

using namespace testsupport;

namespace {
nandjob::JobInput Input(u32 id, const std::array<std::set<u32>, 4>& bad)
{
    nandjob::JobInput input = JobOf(id, 40, {0, 3, 12, 25}, bad);
    vjtest::set_partitions(input.settings, {{0, 19, 10}, {20, 39, 10}});
    return input;
}
} // namespace

TEST(VjReprogramJob, TablesBelowTwoBadLastBlocksAreReadBack)
{
    for (const u32 id : {272u, 303u}) {
        ChainedJobs chain;
        chain.input = Input(id, {{{2046, 2047}, {5}, {}, {2047}}});
        // The table pages' second parity run holds the scheme's mark byte.
        chain.input.settings.set_number("Check BB Marker In DataFile", 0);
        RunChained(chain);
    }
}

TEST(VjReprogramJob, TableParityOnTheMarkByteRefused)
{
    for (const u32 id : {272u, 303u})
        ExpectRefusedUntouched(Input(id, {}),
                               "Bad block scheme's own page has a bad block mark: blk=2047, page=0; \"Check BB Marker In "
                               "DataFile\" = 0 lets it through\n",
                               "..\\vuvaraz");
}

TEST(VjReprogramJob, NoPartitionInUseRefused)
{
    for (const u32 id : {272u, 303u, 244u}) {
        nandjob::JobInput input = JobOf(id, 12, {0, 3}, {});
        vjtest::set_partitions(input.settings, {});
        input.settings.set_number("Hardware ECC", 0);
        input.settings.set_number("Check BB Marker In DataFile", 0);
        ExpectRefusedUntouched(std::move(input), "No partition is in use: every partition's Start is 0xFFFFFFFF.",
                               id == 272 ? "..\\BBMgr_Skip_VJ_BBT_MPF_V2"
                               : id == 303 ? "..\\BBMgr_Skip_VJ_BBT_MPF_V2_2PBBT"
                                           : "..\\BBMgr_Skip_VJ_BBT_MPF");
    }
}
