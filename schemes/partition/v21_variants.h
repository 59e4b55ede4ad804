// The v2.1 partition schemes, one record each: what sets each apart from the core
// (v21_partition.h).
#pragma once

#include "schemes/partition/v21_partition.h"

namespace partition::v21 {

// Id 115 and the ids that register its factory (266, 293).
inline constexpr Variant kQualcommMPF21{
    .file = "..\\BBMgr_QualcommMPF_21",
};

// Id 306: the settings in the event log, k one block less, bit 31 of each Length cleared.
inline constexpr Variant kQualcommMultiFormat21{
    .file = "..\\BBMgr_QualcommMultiFormat_21",
    .k_less = 1,
    .post_settings = true,
    .length_mask = 0x7FFFFFFF,
};

// Id 182: the mark entry on a 16-bit bus at the position itself; its mapping is its own.
inline constexpr Variant kZvQ61304{
    .file = "..\\BBMgr_ZV_Q613_04",
    .mark16 = MarkEntry16::Position,
};

// Id 316: an attribute key per partition caps its listed bad blocks; only sockets in use.
inline constexpr Variant kQualcommMPF21MaxBB{
    .file = "..\\BBMgr_QualcommMPF_21_MaxBB",
    .shortage = "Not enough blocks in partition %d on Skt%d \n",
    .attribute = true,
    .active_only = true,
};

// Id 298: 16 bad-block limit areas.
inline constexpr Variant kQmpV21BBLimitation{
    .file = "..\\BBMgr_QMP_v21_En_with_BB_Limitation",
    .limit_areas = 16,
};

// Ids 352 and 369: 256 limit areas; a partition End at the device's end refused at Initialize.
inline constexpr Variant kQmpV21BBLimit256P{
    .file = "..\\BBMgr_QMP_v21_En_with_BB_Limit_256P",
    .limit_areas = 256,
    .end_check = EndCheck::AtOrPastDevice,
};
inline constexpr Variant kQmpV21BBLimit256PB{
    .file = "..\\BBMgr_QMP_v21_En_with_BB_Limit_256P_B",
    .limit_areas = 256,
    .end_check = EndCheck::AtOrPastDevice,
};

} // namespace partition::v21
