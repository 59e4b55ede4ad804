// The slot-partition schemes of the QMP family, one record each: what sets each apart from
// the others. Everything else is the core's (slot_partition.h).
#pragma once

#include "schemes/partition/slot_partition.h"

namespace partition {

// Id 26 and the ids that register its factory: 16 slots, End = device blocks caught at power-up,
// a descriptor entry per spare byte.
inline constexpr SlotVariant kQualcommMPF{
    .file = "..\\BBMgr_QualcommMPF",
    .descriptor = DescriptorLength::SpareBytes,
    .main_sizes = kMainSizesTo8192,
};

// The same scheme in another unit, whose errors name that unit.
constexpr SlotVariant InUnit(SlotVariant variant, const char* file)
{
    variant.file = file;
    return variant;
}

// Ids 219 and 231: id 26's partitions in units of their own.
inline constexpr SlotVariant kQmpSpBbm = InUnit(kQualcommMPF, "..\\BBMgr_QMPwithSpecialBBM");
inline constexpr SlotVariant kQmpBrcmEcc = InUnit(kQualcommMPF, "..\\BBMgr_QMPBRCMECC");

// Id 217: the descriptor sized by the main area (512, 2048 or 4096 bytes only).
inline constexpr SlotVariant kSkipMPFOmap{
    .file = "..\\BBMgr_Skip_MPF_OMAP",
    .descriptor = DescriptorLength::MainArea,
    .main_sizes = kMainSizesTo4096,
};

// Id 327: the core under its own name.
inline constexpr SlotVariant kSkipMPFUnlimitBlk{
    .file = "..\\BBMgr_SkipMPF_UnlimitBLK",
    .descriptor = DescriptorLength::SpareBytes,
    .main_sizes = kMainSizesTo8192,
};

// Id 311: no descriptor, no mark settings, any page size.
inline constexpr SlotVariant kSkipBch4{
    .file = "..\\BBMgr_Skip_BCH4",
};

// Id 261: id 311's partitions (no descriptor, the core's page sizes unchecked) in its own unit.
inline constexpr SlotVariant kSkipEccBl = InUnit(kSkipBch4, "..\\BBMgr_Skip_ECC_BL");

// Id 358: End = device blocks refused at Initialize.
inline constexpr SlotVariant kSkipMPFPnrq5{
    .file = "..\\BBMgr_Skip_MPF_PNRQ5",
    .end_check = EndCheck::AtOrPastDevice,
    .descriptor = DescriptorLength::SpareBytes,
    .main_sizes = kMainSizesTo8192,
};

// Id 340: the page-size check without a descriptor; its shortage text has TAB characters.
inline constexpr SlotVariant kSkipMPFXmm7160{
    .file = "..\\BBMgr_SkipMPF_XMM7160",
    .end_check = EndCheck::AtOrPastDevice,
    .main_sizes = kMainSizesTo8192,
    .shortage = "Not enough\tblocks in partition\t%d on SKT %d \n",
};

// Ids 354 and 356: no descriptor, any page size; 356 with 256 slots.
inline constexpr SlotVariant kSkipBch8Imx6{
    .file = "..\\BBMgr_Skip_BCH8_iMX6",
    .end_check = EndCheck::AtOrPastDevice,
    .no_memory = kNoMemoryTab,
};
inline constexpr SlotVariant kSkipBch8Mdm{
    .file = "..\\BBMgr_Skip_MPF_BCH8_MDM",
    .slots = 256,
    .end_check = EndCheck::AtOrPastDevice,
    .no_memory = kNoMemoryTab,
};

// The shortage text of several schemes: the host socket number right behind "DUT".
inline constexpr const char* kShortageDut = "Not enough blocks in partition %d on DUT%d \n";

// Ids 153 and 190: 64 descriptor entries whatever the page, any page size.
inline constexpr SlotVariant kSkipMPFMlc{
    .file = "..\\BBMgr_SkipMPF_MLC",
    .descriptor = DescriptorLength::Entries64,
    .shortage = kShortageDut,
};
inline constexpr SlotVariant kOstrelMPF{
    .file = "..\\BBMgr_OstrelMPF",
    .descriptor = DescriptorLength::Entries64,
    .shortage = kShortageDut,
};

// Id 154: the core with main areas of 512, 2048 or 4096 bytes only.
inline constexpr SlotVariant kVorpaQELMPF{
    .file = "..\\BBMgr_VorpaQELMPF",
    .descriptor = DescriptorLength::SpareBytes,
    .main_sizes = kMainSizesTo4096,
};

// The fixed mark lists of ids 105, 283 and 136: the mark code on spare words 0 and 5, 0 and
// 90 (45 on the 16-bit bus), 0, 52 and 53 (26 and 27).
inline constexpr u32 kMarvellMarks[] = {0, 5};
inline constexpr u32 kMarvellMPFMarks8[] = {0, 90};
inline constexpr u32 kMarvellMPFMarks16[] = {0, 45};
inline constexpr u32 kInfinionMarks8[] = {0, 52, 53};
inline constexpr u32 kInfinionMarks16[] = {0, 26, 27};
inline constexpr FixedMarks kMarvellFixed{
    .bus8 = {
        .entries = 7,
        .allocated = 9,
        .marks = kMarvellMarks,
    },
    .bus16 = {
        .entries = 7,
        .allocated = 9,
        .marks = kMarvellMarks,
    },
};
inline constexpr FixedMarks kMarvellMPFFixed{
    .bus8 = {
        .entries = 225,
        .allocated = 225,
        .marks = kMarvellMPFMarks8,
    },
    .bus16 = {
        .entries = 113,
        .allocated = 224,
        .marks = kMarvellMPFMarks16,
    },
};
inline constexpr FixedMarks kInfinionFixed{
    .bus8 = {
        .entries = 55,
        .allocated = 55,
        .marks = kInfinionMarks8,
    },
    .bus16 = {
        .entries = 29,
        .allocated = 55,
        .marks = kInfinionMarks16,
    },
};

// Id 105: the core's keys and a fixed list; the walk never commits.
inline constexpr SlotVariant kMarvell{
    .file = "..\\BBMgr_Marvell",
    .descriptor = DescriptorLength::Fixed,
    .shortage = kShortageDut,
    .fixed = &kMarvellFixed,
    .commits = false,
};
// Id 283: keys of their own and a fixed list.
inline constexpr SlotVariant kMarvellMPF{
    .file = "..\\BBMgr_MarvellMPF",
    .start_key = "MMP Partition %u Start",
    .end_key = "MMP Partition %u End",
    .length_key = "MMP Partition %u Length",
    .descriptor = DescriptorLength::Fixed,
    .fixed = &kMarvellMPFFixed,
};
// Id 136: keys of their own and a fixed list, offered only with pages above 512 words.
inline constexpr SlotVariant kInfinionMPF{
    .file = "..\\BBMgr_InfinionMPF",
    .start_key = "IMP Partition %u Start",
    .end_key = "IMP Partition %u End",
    .length_key = "IMP Partition %u Length",
    .descriptor = DescriptorLength::Fixed,
    .shortage = kShortageDut,
    .fixed = &kInfinionFixed,
};

// Ids 295 and 265: main areas of 512, 2048 or 4096 bytes only; 265 with 256 slots.
inline constexpr SlotVariant kSkipWith3ByteSamEcc{
    .file = "..\\BBMgr_Skip_With_3ByteSAMECC",
    .descriptor = DescriptorLength::SpareBytes,
    .main_sizes = kMainSizesTo4096,
};
inline constexpr SlotVariant kBrevanto{
    .file = "..\\BBMgr_Brevanto",
    .slots = 256,
    .descriptor = DescriptorLength::SpareBytes,
    .main_sizes = kMainSizesTo4096,
};

// Id 276: 256 slots as id 265 with the core's page sizes; a partition lends no block to the
// area behind it, and the walk leaves its trace on the debug channel.
inline constexpr SlotVariant kBrevantoUbi{
    .file = "..\\BBMgr_Brevanto_UBI",
    .slots = 256,
    .descriptor = DescriptorLength::SpareBytes,
    .main_sizes = kMainSizesTo8192,
    .traced_bounded = true,
};

// Id 221: 64 descriptor entries whatever the page, any page size.
inline constexpr SlotVariant kOstrelMPFV2{
    .file = "..\\BBMgr_OstrelMPF_V2",
    .descriptor = DescriptorLength::Entries64,
    .shortage = kShortageDut,
};

// Id 259: main areas of 512, 2048 or 4096 bytes only; its descriptor is never offered.
inline constexpr SlotVariant kSkipMixedEcc{
    .file = "..\\BBMgr_Skip_MixedECC",
    .descriptor = DescriptorLength::SpareBytes,
    .main_sizes = kMainSizesTo4096,
};

// Ids 116, 114 and 129: the core's keys and maps on a program list the scheme selects itself
// (no layout check needed), the fixed list of spare words 0 and 5, any page size; the walk's
// assertions name the class header.
inline constexpr SlotVariant kGenericMPF{
    .file = "..\\BBMgr_GenericMPF",
    .descriptor = DescriptorLength::Fixed,
    .shortage = kShortageDut,
    .fixed = &kMarvellFixed,
    .layout_checked = false,
    .assert_file = "..\\BBMgr_GenericMPF.h",
};
inline constexpr SlotVariant kXLoaderSkip = InUnit(kGenericMPF, "..\\BBMgr_X-Loader_Skip");
inline constexpr SlotVariant kNfcEccMultiplePartition = InUnit(kGenericMPF, "..\\BBMgr_NFC_ECC_Multiple_Partition");

// Ids 339 and 334: 256 slots with a required attribute key each, counter tables in host memory,
// no mark list, any page size.
inline constexpr SlotVariant kMixedMpfOlvesta{
    .file = "..\\BBMgr_Mixed_MPF_Olvesta",
    .slots = 256,
    .attribute_key = "QMP Partition %u Attribute",
    .host_counters = true,
};
inline constexpr SlotVariant kSkipMpfOmapV3 = InUnit(kMixedMpfOlvesta, "..\\BBMgr_SKIP_MPF_OMAP_V3");

// Ids 347 and 373: id 358's partitions with an attribute key per slot that is kept and not
// used, counter tables in host memory, no mark list, any page size.
inline constexpr SlotVariant kSkipBch47B{
    .file = "..\\BBMgr_Skip_MPF_BCH4_7B",
    .end_check = EndCheck::AtOrPastDevice,
    .attribute_key = "QMP Partition %u Attribute",
    .host_counters = true,
};
inline constexpr SlotVariant kSkipMpfBch4Kesvarn = InUnit(kSkipBch47B, "..\\BBMgr_Skip_MPF_BCH4_Kesvarn");

// Id 86: the core's partitions in a remapped block numbering; no mark list, any page size.
inline constexpr SlotVariant kVq410Broadcom{
    .file = "..\\BBMgr_VQ410_Broadcom",
    .shortage = kShortageDut,
};

// Ids 160 and 237: 16 slots on a program list the scheme selects itself (no layout check
// needed), End = device blocks refused, the shortage line with "DUT", no mark list, any page
// size; each unit changes what sets it apart.
constexpr SlotVariant SelfSelected(const char* file)
{
    return {
        .file = file,
        .end_check = EndCheck::AtOrPastDevice,
        .shortage = kShortageDut,
        .layout_checked = false,
    };
}

} // namespace partition
