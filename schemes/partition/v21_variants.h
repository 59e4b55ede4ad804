// The v2.1 partition schemes, one record each: what sets each apart from the core
// (v21_partition.h).
#pragma once

#include "schemes/partition/v21_partition.h"

namespace partition::v21 {

inline constexpr const char* kShortageDut = "Not enough blocks in partition %d on DUT%d \n";
inline constexpr u32 kWholeLength = 0xFFFFFFFF;

// Id 115 and the ids that register its factory (266, 293).
inline constexpr Variant kQualcommMPF21{"..\\BBMgr_QualcommMPF_21", kShortageDut, 0, false, kWholeLength,
                                        MarkEntry16::Halved, 0, EndCheck::PastDevice, false, false};

// Id 306: the settings in the event log, k one block less, bit 31 of each Length cleared.
inline constexpr Variant kQualcommMultiFormat21{"..\\BBMgr_QualcommMultiFormat_21", kShortageDut, 1, true, 0x7FFFFFFF,
                                                MarkEntry16::Halved, 0, EndCheck::PastDevice, false, false};

// Id 182: the mark entry on a 16-bit bus at the position itself; its mapping is its own.
inline constexpr Variant kZvQ61304{"..\\BBMgr_ZV_Q613_04", kShortageDut, 0, false, kWholeLength, MarkEntry16::Position,
                                   0, EndCheck::PastDevice, false, false};

// Id 316: an attribute key per partition caps its listed bad blocks; only sockets in use.
inline constexpr Variant kQualcommMPF21MaxBB{"..\\BBMgr_QualcommMPF_21_MaxBB",
                                             "Not enough blocks in partition %d on Skt%d \n", 0, false, kWholeLength,
                                             MarkEntry16::Halved, 0, EndCheck::PastDevice, true, true};

// Id 298: 16 bad-block limit areas.
inline constexpr Variant kQmpV21BBLimitation{"..\\BBMgr_QMP_v21_En_with_BB_Limitation", kShortageDut, 0, false,
                                             kWholeLength, MarkEntry16::Halved, 16, EndCheck::PastDevice, false,
                                             false};

// Ids 352 and 369: 256 limit areas; a partition End at the device's end refused at Initialize.
inline constexpr Variant kQmpV21BBLimit256P{"..\\BBMgr_QMP_v21_En_with_BB_Limit_256P", kShortageDut, 0, false,
                                            kWholeLength, MarkEntry16::Halved, 256, EndCheck::AtOrPastDevice, false,
                                            false};
inline constexpr Variant kQmpV21BBLimit256PB{"..\\BBMgr_QMP_v21_En_with_BB_Limit_256P_B", kShortageDut, 0, false,
                                             kWholeLength, MarkEntry16::Halved, 256, EndCheck::AtOrPastDevice, false,
                                             false};

} // namespace partition::v21
