// A whole job of id 66 on four simulated devices with different bad blocks: two partitions
// given in pages, with a gap between them.
#include <gtest/gtest.h>

#include "schemes/partition/partition_job.h"
#include "schemes/partition/smp/smp_rig.h"

TEST(SmpWholeJob, TwoPartitionsInPages)
{
    partitionjob::JobSpec spec{{}, 24, 66, {{{2}, {5, 15}, {}, {1, 3, 16, 17, 18}}}, {}};
    spec.settings.set_number("Bad block handling type", 66);
    // Partition 1: pages 0 .. 639 (blocks 0 .. 9), 6 blocks less a page of data; partition 2:
    // blocks 14 .. 23 from pages within them, 6 blocks of data.
    smptest::set_parts(spec.settings, {{0, 639, 6 * 64 - 1}, {14 * 64 + 5, 23 * 64 + 63, 6 * 64}});
    // Partition data block Start + j on the j-th good block from Start on.
    spec.placed = {{0, 0, 6}, {14, 14, 6}};
    partitionjob::run_and_check(std::move(spec));
}
