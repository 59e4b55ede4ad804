// The slot-partition schemes of the QMP family, one record each: what sets each apart from
// the others. Everything else is the core's (slot_partition.h).
#pragma once

#include "schemes/partition/slot_partition.h"

namespace partition {

// Id 26 and the ids that register its factory: 16 slots, End = device blocks caught at power-up,
// a descriptor entry per spare byte.
inline constexpr SlotVariant kQualcommMPF{"..\\BBMgr_QualcommMPF", 16, kQmpStartKey, kQmpEndKey, kQmpLengthKey,
                                          EndCheck::PastDevice, DescriptorLength::SpareBytes, kMainSizesTo8192,
                                          kShortageSkt, kNoMemory};

// Id 217: the descriptor sized by the main area (512, 2048 or 4096 bytes only).
inline constexpr SlotVariant kSkipMPFOmap{"..\\BBMgr_Skip_MPF_OMAP", 16, kQmpStartKey, kQmpEndKey, kQmpLengthKey,
                                          EndCheck::PastDevice, DescriptorLength::MainArea, kMainSizesTo4096,
                                          kShortageSkt, kNoMemory};

// Id 327: the core under its own name.
inline constexpr SlotVariant kSkipMPFUnlimitBlk{"..\\BBMgr_SkipMPF_UnlimitBLK", 16, kQmpStartKey, kQmpEndKey,
                                                kQmpLengthKey, EndCheck::PastDevice, DescriptorLength::SpareBytes,
                                                kMainSizesTo8192, kShortageSkt, kNoMemory};

// Id 311: no descriptor, no mark settings, any page size.
inline constexpr SlotVariant kSkipBch4{"..\\BBMgr_Skip_BCH4", 16, kQmpStartKey, kQmpEndKey, kQmpLengthKey,
                                       EndCheck::PastDevice, DescriptorLength::None, {}, kShortageSkt, kNoMemory};

// Id 358: End = device blocks refused at Initialize.
inline constexpr SlotVariant kSkipMPFPnrq5{"..\\BBMgr_Skip_MPF_PNRQ5", 16, kQmpStartKey, kQmpEndKey, kQmpLengthKey,
                                           EndCheck::AtOrPastDevice, DescriptorLength::SpareBytes, kMainSizesTo8192,
                                           kShortageSkt, kNoMemory};

// Id 340: the page-size check without a descriptor; its shortage text has TAB characters.
inline constexpr SlotVariant kSkipMPFXmm7160{"..\\BBMgr_SkipMPF_XMM7160", 16, kQmpStartKey, kQmpEndKey,
                                             kQmpLengthKey, EndCheck::AtOrPastDevice, DescriptorLength::None,
                                             kMainSizesTo8192, "Not enough\tblocks in partition\t%d on SKT %d \n",
                                             kNoMemory};

// Ids 354 and 356: no descriptor, any page size; 356 with 256 slots.
inline constexpr SlotVariant kSkipBch8Imx6{"..\\BBMgr_Skip_BCH8_iMX6", 16, kQmpStartKey, kQmpEndKey, kQmpLengthKey,
                                           EndCheck::AtOrPastDevice, DescriptorLength::None, {}, kShortageSkt,
                                           kNoMemoryTab};
inline constexpr SlotVariant kSkipBch8Mdm{"..\\BBMgr_Skip_MPF_BCH8_MDM", 256, kQmpStartKey, kQmpEndKey,
                                          kQmpLengthKey, EndCheck::AtOrPastDevice, DescriptorLength::None, {},
                                          kShortageSkt, kNoMemoryTab};

} // namespace partition
