// What sets each iMX DBBT scheme apart: one record per scheme. Everything else
// is the family's (imx_scheme.h).
#pragma once

#include "schemes/imx_boot/imx_dbbt_format.h"
#include "schemes/imx_boot/imx_fcb_check.h"
#include "schemes/imx_boot/imx_texts.h"
#include "schemes/partition/slot_partition.h"

namespace imx {

// How a scheme reads and checks its partition table.
struct TableRules {
    partition::EndCheck end_check; // End at the device's block count passes or is refused
    bool end_line = false;         // the End refusal posts the texts' end_line first
    // Each End is checked as soon as it is read, else after all keys.
    bool end_checked_per_slot = true;
    bool attribute_keys = false; // a fourth key per partition, "QMP Partition %u Attribute"
    // Every check of a slot right after its keys, before the next slot's keys are read.
    bool all_checks_per_slot = false;
};

// The DBBT pages a scheme writes and reads back.
struct DbbtLayout {
    u32 meta_bytes = 10; // metadata bytes in front of the page's data: every field lies this far on
    bool list_byte0_zero = true;  // a list page's first byte is 0x00
    const char* list_search_line; // "Searching\tDBBT table-..." as the scheme spells it
    // V2: the DBBT page with its checksum and count, the list page on 0x00 (imx_dbbt_format.h).
    dbbt::Version version = dbbt::Version::V3;
    // Debug levels from which the read-back posts its probe line and each entry's line.
    u32 probe_line_level = 1;
    u32 entry_line_level = 1;
};

inline constexpr const char* kListSearchLine =
    "Searching\tDBBT table- Dut %d\t indx: %d  count: %x adr:0x0 BB\tCount: %x %x %x\t%x ";
inline constexpr const char* kListSearchLineJ5 =
    "Searching\tDBBT table-\t\t Dut %d\t indx: %d  count: %x adr:0x0 BB\tCount: %x %x %x\t%x ";

inline constexpr DbbtLayout kBch4Layout{
    .list_byte0_zero = false,
    .list_search_line = kListSearchLine,
};
inline constexpr DbbtLayout kJ5Layout{
    .meta_bytes = 12,
    .list_search_line = kListSearchLineJ5,
};

// Source lines of Initialize's errors: a socket page, the image page buffer, the per-block
// buffer, the image page read and a block map.
struct InitLines {
    u16 socket_pages = 120;
    u16 image_page = 120;
    u16 block_info = 120;
    u16 image_read = 141;
    u16 maps = 120;
};

struct Variant {
    const char* file; // the unit's source file name, named in its errors
    const Texts& texts;
    TableRules table;
    u32 fw_start_default = 8;    // "iMX FW Starting Block #"
    u32 fcb_copies_default = 4;  // "iMX FCB Copies"
    u32 dbbt_copies_default = 4; // "iMX DBBT Copies (if enabled)"
    // Page byte of the image's first page that holds the marker position's low byte (0: none).
    u32 marker_byte = 0;
    u32 extra_commits = 0; // commits after the program-list trimming
    DbbtLayout dbbt;
    ImxFcbCheckVariant fcb; // the FCB check of image block 0, page 0
    InitLines lines{};
    u16 flexmemcpy_line = 1236; // the read-back's page copy refusing a bus width
    // Where the program list is trimmed to the partitions' data: a layout whose partitions leave
    // an FCB or DBBT block out of it is refused.
    bool boot_area_in_data = true;
};

inline constexpr TableRules kPerSlotPastDevice{
    .end_check = partition::EndCheck::PastDevice,
};
inline constexpr TableRules kPerSlotAtDevice{
    .end_check = partition::EndCheck::AtOrPastDevice,
};

// The DBBT pages of scheme 349: "DBBT" 10 bytes in, a list page opened by 0x00.
inline constexpr DbbtLayout kBLayout{
    .list_search_line = kListSearchLineJ5,
};

// Id 338.
inline constexpr Variant kSkipDbbtBch4{
    .file = "..\\BBMgr_Skip_DBBT_MPF_BCH4_iMX6",
    .texts = kTabTexts,
    .table = kPerSlotPastDevice,
    .marker_byte = 156,
    .dbbt = kBch4Layout,
    .fcb = {
        .texts = &kImxFcbTextsTab,
        .checksum_lines = false,
        .file = "..\\BBMgr_Skip_DBBT_MPF_BCH4_iMX6",
    },
};
// Id 346: the marker position from bytes 136 and 137, one more commit.
inline constexpr Variant kMixedDbbtBch4{
    .file = "..\\BBMgr_Mixed_DBBT_MPF_BCH4_iMX6",
    .texts = kTabTexts,
    .table = kPerSlotPastDevice,
    .marker_byte = 136,
    .extra_commits = 1,
    .dbbt = kBch4Layout,
    .fcb = {
        .texts = &kImxFcbTextsTab,
        .checksum_lines = false,
        .file = "..\\BBMgr_Mixed_DBBT_MPF_BCH4_iMX6",
    },
};
// Id 342: no marker position of its own, no trimming.
// The checksum routine posts its diagnostic lines.
inline constexpr Variant kSkipDbbtJ5{
    .file = "..\\BBMgr_Skip_DBBT_MPF_iMX6_J5",
    .texts = kTabTexts,
    .table = kPerSlotPastDevice,
    .fw_start_default = 16,
    .fcb_copies_default = 8,
    .dbbt_copies_default = 8,
    .dbbt = kJ5Layout,
    .fcb = {
        .texts = &kImxFcbTextsTab,
        .checksum_lines = true,
        .file = "..\\BBMgr_Skip_DBBT_MPF_iMX6_J5",
    },
};
// Id 374: 342's record under its own file name, which its errors (the FCB check's too) name.
constexpr Variant InUnit(Variant variant, const char* file)
{
    variant.file = file;
    variant.fcb.file = file;
    return variant;
}
inline constexpr Variant kSkipDbbtBch16J5 = InUnit(kSkipDbbtJ5, "..\\BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5");

// Id 349: an End at the device's block count refused while reading; the checksum routine posts
// its diagnostic lines.
inline constexpr Variant kSkipDbbtBch8B{
    .file = "..\\BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B",
    .texts = kTabTexts,
    .table = kPerSlotAtDevice,
    .dbbt = kBLayout,
    .fcb = {
        .texts = &kImxFcbTextsTab,
        .checksum_lines = true,
        .file = "..\\BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B",
        .ecc_error_line = 839,
    },
    .flexmemcpy_line = 1476,
};
// Id 359: as 338, but an End at the device's block count refused while reading, and errors on
// the unit's own lines.
inline constexpr Variant kSkipDbbtBch4B{
    .file = "..\\BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B",
    .texts = kTabTexts,
    .table = kPerSlotAtDevice,
    .marker_byte = 156,
    .dbbt = kBch4Layout,
    .fcb = {
        .texts = &kImxFcbTextsTab,
        .checksum_lines = false,
        .file = "..\\BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B",
        .ecc_error_line = 701,
    },
    .lines = {
        .socket_pages = 363,
        .image_page = 370,
        .block_info = 378,
        .image_read = 383,
        .maps = 511,
    },
    .flexmemcpy_line = 1204,
};

// Id 367: as 359, with the marker position from bytes 136 and 137 and errors on the default
// lines.
inline constexpr Variant kSkipDbbtBch4Etfs{
    .file = "..\\BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS",
    .texts = kTabTexts,
    .table = kPerSlotAtDevice,
    .marker_byte = 136,
    .dbbt = kBch4Layout,
    .fcb = {
        .texts = &kImxFcbTextsTab,
        .checksum_lines = false,
        .file = "..\\BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS",
    },
};

// The version-2 DBBT of schemes 326 and 281, with their plain texts: the read-back's probe line
// from debug level 3, its entry lines from 2.
inline constexpr const char* kListSearchLinePlain =
    "Searching DBBT table-      Dut %d  indx: %d  count: %x adr:0x0 BB Count: %x %x %x %x ";
inline constexpr DbbtLayout kV2Layout{
    .list_search_line = kListSearchLinePlain,
    .version = dbbt::Version::V2,
    .probe_line_level = 3,
    .entry_line_level = 2,
};
// Keys and checks partition by partition, an End at the device's block count passing.
inline constexpr TableRules kPlainPerSlot{
    .end_check = partition::EndCheck::PastDevice,
    .end_line = true,
    .all_checks_per_slot = true,
};

// Id 326: the FCB checked in every copy.
inline constexpr Variant kGmpfNfcImx6{
    .file = "..\\BBMgr_GMPF_NFC_IMX6_BBT",
    .texts = kPlainTexts,
    .table = kPlainPerSlot,
    .dbbt = kV2Layout,
    .fcb = {
        .texts = &kImxFcbTextsPlain,
        .checksum_lines = true,
        .pages = ImxFcbPages::EveryCopy,
        .file = "..\\BBMgr_GMPF_NFC_IMX6_BBT",
    },
};
// Id 281.
inline constexpr Variant kGmpfNfcImx28{
    .file = "..\\BBMgr_GMPF_NFC_IMX28_BBT",
    .texts = kPlainTexts,
    .table = kPlainPerSlot,
    .dbbt = kV2Layout,
    .fcb = {
        .texts = &kImxFcbTextsPlain,
        .checksum_lines = true,
        .file = "..\\BBMgr_GMPF_NFC_IMX28_BBT",
    },
};

// Id 371: 326's design under its own name; an End at the device's block count refused, and the
// chip-ID request's line; its partitions may leave boot blocks out of the trimmed program list.
inline constexpr Texts with_chip_block(Texts texts, const char* line)
{
    texts.chip_block = line;
    return texts;
}
inline constexpr Texts kGmpfImx6Imx28BTexts = with_chip_block(kPlainTexts, "CHIP-ID - blk: %d %d %x %x %x");
inline constexpr Variant kGmpfImx6Imx28B{
    .file = "..\\BBMgr_GMPF_IMX6_IMX28_B",
    .texts = kGmpfImx6Imx28BTexts,
    .table = {
        .end_check = partition::EndCheck::AtOrPastDevice,
        .end_line = true,
        .all_checks_per_slot = true,
    },
    .dbbt = kV2Layout,
    .fcb = {
        .texts = &kImxFcbTextsPlain,
        .checksum_lines = true,
        .pages = ImxFcbPages::EveryCopy,
        .file = "..\\BBMgr_GMPF_IMX6_IMX28_B",
    },
};

// Id 325: the plain texts and version-3 DBBT pages; keys and checks partition by partition
// with an Attribute key per partition.
inline constexpr TableRules kPlainPerSlotWithAttributes{
    .end_check = partition::EndCheck::PastDevice,
    .end_line = true,
    .attribute_keys = true,
    .all_checks_per_slot = true,
};
inline constexpr DbbtLayout kV3PlainLayout{
    .list_search_line = kListSearchLinePlain,
};
inline constexpr Variant kSkipDbbtBch8{
    .file = "..\\BBMgr_Skip_DBBT_MPF_BCH8_iMX6",
    .texts = kPlainTexts,
    .table = kPlainPerSlotWithAttributes,
    .dbbt = kV3PlainLayout,
    .fcb = {
        .texts = &kImxFcbTextsPlain,
        .checksum_lines = true,
        .file = "..\\BBMgr_Skip_DBBT_MPF_BCH8_iMX6",
    },
};

// Id 333: 349's table rules and DBBT pages under its own file name, with its own TAB texts.
inline constexpr Variant kSkipDbbtBch16{
    .file = "..\\BBMgr_Skip_DBBT_MPF_BCH16_iMX6",
    .texts = kTabTextsBch16,
    .table = kPerSlotPastDevice,
    .dbbt = kBLayout,
    .fcb = {
        .texts = &kImxFcbTextsTab,
        .checksum_lines = true,
        .file = "..\\BBMgr_Skip_DBBT_MPF_BCH16_iMX6",
    },
};

// Id 372: 371's texts and table rules with a fourth key per slot; 325's DBBT pages (version 3,
// 10 bytes in, the read-back's probe and entry lines from level 1); the FCB of block 0 checked,
// with the checksum routine's diagnostic lines, on the unit's line 1384.
inline constexpr Variant kSkipDbbtBch8C{
    .file = "..\\BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C",
    .texts = kGmpfImx6Imx28BTexts,
    .table = {
        .end_check = partition::EndCheck::AtOrPastDevice,
        .end_line = true,
        .attribute_keys = true,
        .all_checks_per_slot = true,
    },
    .dbbt = kV3PlainLayout,
    .fcb = {
        .texts = &kImxFcbTextsPlain,
        .checksum_lines = true,
        .file = "..\\BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C",
        .ecc_error_line = 1384,
    },
};

} // namespace imx
