// Whole jobs of the SMP schemes on four simulated devices with different bad blocks: id 66 with
// two partitions given in pages and a gap between them, id 120 with its boot-block copies.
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

// A whole job of id 120: the boot area (blocks 0 .. 3) takes copies of image block 0 on its
// first three good blocks, the second partition its own data; the blocks between the two leave
// the program list and are written in no socket.
TEST(SmpWholeJob, BootCopies)
{
    partitionjob::JobSpec spec{{}, 16, 120, {{{}, {7}, {}, {12, 13}}}, {}};
    spec.settings.set_number("Bad block handling type", 120);
    smptest::set_parts(spec.settings, {{0, 255, 0}, smptest::blocks(6, 15, 5)});
    spec.placed = {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {6, 6, 5}};
    partitionjob::run_and_check(std::move(spec));
}
