// A whole job of id 26 on four simulated devices with different bad blocks: two partitions with
// a gap between them.
#include <gtest/gtest.h>

#include "schemes/partition/partition_job.h"
#include "schemes/partition/slot_jobs.h"

TEST(SlotPartitionWholeJob, TwoPartitionsWithAGap)
{
    partitionjob::JobSpec spec{{}, 20, 21, {{{2}, {5, 15}, {}, {1, 3, 16, 17, 18}}}, {}};
    spec.settings.set_number("Bad block handling type", 26);
    const std::vector<slottest::Slot> slots = {{0, 9, 6}, {14, 23, 6}};
    slottest::set_slots(spec.settings, slots);
    // Partition data block Start + j on the j-th good block from Start on.
    for (const slottest::Slot& p : slots)
        spec.placed.push_back({p.start, p.start, p.length});
    partitionjob::run_and_check(std::move(spec));
}
