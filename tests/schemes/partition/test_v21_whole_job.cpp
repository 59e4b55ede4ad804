// A whole job of id 115 on four simulated devices with different bad blocks: two partitions
// with a gap between them, the image's data one block behind the device's.
#include <gtest/gtest.h>

#include "schemes/partition/partition_job.h"
#include "schemes/partition/v21_jobs.h"

TEST(V21WholeJob, DataOneBlockBehind)
{
    partitionjob::JobSpec spec{{}, 22, 37, {{{2}, {5, 15}, {}, {1, 3, 16, 17}}}, {}};
    spec.settings.set_number("Bad block handling type", 115);
    const std::vector<v21test::Part> parts = {{0, 9, 6}, {14, 23, 6}};
    v21test::set_partitions(spec.settings, parts, v21test::kBlockWords);
    // Data block j of a partition, image block Start + 1 + j, on the j-th good block from Start
    // on; nothing else is written.
    for (const v21test::Part& p : parts)
        spec.placed.push_back({p.start + 1, p.start, p.length});
    partitionjob::run_and_check(std::move(spec));
}

// Id 306 with a partition not in use between two in use (all three keys 0xFFFFFFFF; its Length
// is kept as 0x7FFFFFFF once bit 31 is cleared): the unused partition keeps no block in the
// program list, and the job passes with each partition's data on its good blocks. A data
// offset of one block is k = 0 for 306.
TEST(V21WholeJob, MultiFormatUnusedPartitionKeepsNothing)
{
    partitionjob::JobSpec spec{{}, 22, 41, {{{2}, {5, 15}, {}, {1, 3, 16, 17}}}, {}};
    spec.settings.set_number("Bad block handling type", 306);
    const std::vector<v21test::Part> parts = {{0, 9, 6}, v21test::kUnusedPart, {14, 23, 6}};
    v21test::set_partitions(spec.settings, parts, v21test::kBlockWords);
    for (const v21test::Part& p : {parts[0], parts[2]})
        spec.placed.push_back({p.start, p.start, p.length});
    partitionjob::run_and_check(std::move(spec));
}
