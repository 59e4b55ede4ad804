// The schemes of the SMP line, one record each: what sets each apart from the others.
// Everything else is the core's (smp_partition.h).
#pragma once

#include "schemes/partition/smp/smp_partition.h"

namespace partition::smp {

// Id 66: 28 partitions, the mark descriptor.
inline constexpr SmpVariant kSkipPartition{
    .file = "..\\BBMgr_Skip_Partition",
    .descriptor = true,
};

// Id 215: id 66 with a special range of pairs (its own walk).
inline constexpr SmpVariant kSkipPartitionV21{
    .file = "..\\BBMgr_Skip_Partition_V21",
    .descriptor = true,
};

// Ids 120 and 149: 16 partitions, no descriptor; 120 keeps its first partition as a boot area
// of its own.
inline constexpr SmpVariant kSkipPartitionOmapBoot{
    .file = "..\\BBMgr_Skip_Partition_OMAP_boot",
    .slots = 16,
    .tails_from = 1,
    .needs_partition = true,
};
inline constexpr SmpVariant kSkipPartitionNoOmapBoot{
    .file = "..\\BBMgr_Skip_Partition_NO_OMAP_boot",
    .slots = 16,
};

// Id 343: End as a bound, a good-block minimum per partition, paced Initialize, no descriptor.
inline constexpr SmpVariant kVolaCrest{
    .file = "..\\BBMgr_Skip_MPF_VolaCrest",
    .end_exclusive = true,
    .good_block_minimum = true,
};

} // namespace partition::smp
