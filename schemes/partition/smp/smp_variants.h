// The schemes of the SMP line, one record each: what sets each apart from the others.
// Everything else is the core's (smp_partition.h).
#pragma once

#include "schemes/partition/smp/smp_partition.h"

namespace partition::smp {

// Id 66: 28 partitions, the gaps out of list 1, the mark descriptor.
inline constexpr SmpVariant kSkipPartition{"..\\BBMgr_Skip_Partition", 28, 0, true, true, 0, false, false};

// Id 215: id 66 with a special range of pairs (its own walk).
inline constexpr SmpVariant kSkipPartitionV21{"..\\BBMgr_Skip_Partition_V21", 28, 0, true, true, 0, false, false};

// Ids 120 and 149: 16 partitions, no gap walk, no descriptor; 120 keeps its first partition as
// a boot area of its own and needs one partition at least.
inline constexpr SmpVariant kSkipPartitionOmapBoot{"..\\BBMgr_Skip_Partition_OMAP_boot", 16, 1, false, false, 1,
                                                   false, false};
inline constexpr SmpVariant kSkipPartitionNoOmapBoot{"..\\BBMgr_Skip_Partition_NO_OMAP_boot", 16, 0, false, false, 0,
                                                     false, false};

// Id 343: End as a bound, a good-block minimum per partition, paced Initialize, no descriptor.
inline constexpr SmpVariant kVolaCrest{"..\\BBMgr_Skip_MPF_VolaCrest", 28, 0, true, false, 0, true, true};

} // namespace partition::smp
