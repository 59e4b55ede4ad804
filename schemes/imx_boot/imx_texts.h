// The texts and keys of the iMX boot-ROM schemes. Most of the family spells its
// texts with TAB characters where spaces would be expected; a few spell them
// plainly. Each scheme's record (imx_variants.h) points at one of the two sets.
#pragma once

namespace imx {

struct Texts {
    const char* no_memory; // a buffer, map or list the host has no memory for
    const char* end_line; // posted before the End refusal ("%x" index, "%d"
                          // device blocks, "%d" End)
    const char* end_error; // End past the device
    const char* start_line; // "%x" index, "%d" device blocks, "%d" Start, "%d" End
    const char* start_error; // End below Start
    const char* length_line; // as start_line
    const char* length_error; // Length above End - Start + 1
    const char* overlap; // Start not above the previous partition's End
    const char* any_good_shortage; // partitions laid block for block: no good
                                   // block left ("%d" index, "%d" socket)
    const char* shortage; // skipping partitions: more bad blocks than spare blocks

    // The BCH-8 schemes' settings, maps and pages (bch8_dbbt_scheme.h).
    const char* debug_key = "Debug Messages in Eventlog"; // as the scheme asks it
    const char* fw_start_key = "iMX FW Starting Block #";  // as the scheme asks it
    const char* signature_error = "Image:\tDBBT signature incorrect";
    const char* chip_enabled = "iMX28\t- Enabled CHIP_ID Block: %d";
    const char* width_error = "device\tdata width specified nither\t16 nor 8!?";
    const char* mark_offset_key = "Bad Block\tMarker Offset";
    const char* mark_masks_key = "Bad Block\tMark Masks";
    const char* mark_offset_error = "Bad Block\tMarker Offset exceeds 62.";
    const char* wrong_block = "Wrong Block # Passed\tIn";
    const char* table_title = "Skt P\tStartB EndB\tSize BB";
    const char* mapped = "SKT:%d, Blocks\tmapped %d --> %d";
    const char* not_used = "SKT:%d, Blocks mapped %d\t-->\tNot\tused";
    const char* ignored = "BB\tfound &\tignored\tfor\tSkt: %d\tP: %d i:%d LogB:%5d\tMap2:%5d EndP:%5d";
    const char* left_out = "PageDataGet-Device bad block igored DUT %x block:\t%x";
    const char* chip_block = "CHIP-ID - blk:\t%d %d %x %x\t%x"; // none where null
    const char* relocated = "CHIP-ID\t- Blk:%d P:%d -\tRelocated to offset\t%d\t%2X\t%2X\t%2X\t%2X";
    const char* chip_parity = "CID B:%d P:%d\td: %2X%2X%2X%2X\t%2X%2X%2X%2X  %2X%2X%2X%2X\tcrc: %2X%2X%2X%2X "
                              "%2X%2X%2X%2X\t%2X%2X%2X%2X %2X ";
    const char* dbbt_page = "DBBT\tPage:%d\tAdded CRC: %2X %2X %2X %2X,\t ECC: %2X%2X%2X%2X\t%2X%2X%2X%2X  "
                            "%2X%2X%2X%2X %2X ";
    const char* generation_error = "DBBT->ECC\tGeneration error!";
    const char* template_error = "DBBT->ECC\tSignature error!";

    // The read-back (imx_dbbt_readback.cpp).
    const char* query = "TableQuery\t pI, bchkI,\tpchkI  %d %d %d";
    const char* searching = "Searching\tDBBT pageindex:#%d MaxBlk#:%d Psize:%X";
    const char* searching_hex = "Searching\tDBBT pageindex:#%d MaxBlk#:%x Psize:%X";
    const char* probe = "Dut:%d Indx:%d, p_size:%x\tActive_dut:%x dut:%x, Adr:%x data: %x %x %x\t%x";
    const char* signature_found = "DBBT-Signature found-\t   Dut:%d  indx:%d\tAdr: %x\tBB Countt: %x";
    const char* table_found = "DBBT-Table found in\tDut: %d\t indx: %d  BB Count: %x";
    const char* tables_here = "\tTables here: DUT:  %x %x BB-cnt\t%d\t BB-Blk#: %d %d";
    const char* mixed = "Fresh and Reprogram\tdevices\tare\tmixed  skt:%x badDUT:%x\t%x";
    const char* flexmemcpy = "Flexmemcpy\tError\n";
};

inline constexpr Texts kTabTexts{
    .no_memory = "Malloc\tis not successful.",
    .end_line = "Partition Table Error: Partition End Address exceeds device size %x  %d "
        "%d ",
    .end_error = "Partition End Address exceeds device size.",
    .start_line = "Partition Table Error:\tPartition "
        "Start\taddress\texceeds\tend\taddress\t%x\t%d %d %d",
    .start_error = "Partition Start\taddress\texceeds\tend\taddress.",
    .length_line = "Partition\tTable Error: Partition length exceeds partition\tsize %x\t "
        "%d\t%d %d",
    .length_error = "Partition length exceeds partition size.",
    .overlap = "Partition\toverlap.",
    .any_good_shortage = "Not\tenough good\tblocks in partition\t%d on DUT%d\t\n",
    .shortage = "Not\tenough blocks in partition %d on DUT%d \n",
};

inline constexpr Texts kPlainTexts{
    .no_memory = "Malloc is not successful.",
    .end_line = "Partition Table Error: Partition End Address exceeds device size %x  %d %d ",
    .end_error = "Partition End Address exceeds device size.",
    .start_line = "Partition Table Error: Partition Start address exceeds end address %x  %d %d %d",
    .start_error = "Partition Start address exceeds end address.",
    .length_line = "Partition Table Error: Partition length exceeds partition size %x  %d %d %d",
    .length_error = "Partition length exceeds partition size.",
    .overlap = "Partition overlap.",
    .any_good_shortage = "Not enough good blocks in partition %d on DUT%d \n",
    .shortage = "Not enough blocks in partition %d on DUT%d \n",
    .signature_error = "Image: DBBT signature incorrect",
    .chip_enabled = "iMX28 - Enabled CHIP_ID Block: %d",
    .width_error = "device data width specified nither 16 nor 8!?",
    .mark_offset_key = "Bad Block Marker Offset",
    .mark_masks_key = "Bad Block Mark Masks",
    .mark_offset_error = "Bad Block Marker Offset exceeds 62.",
    .wrong_block = "Wrong Block # Passed In",
    .table_title = "Skt P StartB EndB Size BB",
    .mapped = "SKT:%d, Blocks mapped %d --> %d",
    .not_used = "SKT:%d, Blocks mapped %d --> Not used",
    .ignored = "BB found & ignored for Skt: %d P: %d i:%d LogB:%5d Map2:%5d EndP:%5d",
    .left_out = "PageDataGet-Device bad block igored DUT %x block: %x",
    .chip_block = nullptr,
    .relocated = "CHIP-ID - Blk:%d P:%d - Relocated to offset %d  %2X %2X %2X %2X",
    .chip_parity = "CID B:%d P:%d d: %2X%2X%2X%2X %2X%2X%2X%2X  %2X%2X%2X%2X  crc: %2X%2X%2X%2X %2X%2X%2X%2X  "
                   "%2X%2X%2X%2X %2X ",
    .dbbt_page = "DBBT Page:%d Added CRC: %2X %2X %2X %2X,  ECC: %2X%2X%2X%2X  %2X%2X%2X%2X  %2X%2X%2X%2X %2X ",
    .generation_error = "DBBT->ECC Generation error!",
    .template_error = "DBBT->ECC Signature error!",
    .query = "TableQuery  pI, bchkI, pchkI  %d %d %d",
    .searching = "Searching DBBT pageindex:#%d MaxBlk#:%d Psize:%X",
    .searching_hex = "Searching DBBT pageindex:#%d MaxBlk#:%x Psize:%X",
    .probe = "Dut:%d Indx:%d, p_size:%x Active_dut:%x dut:%x, Adr:%x data: %x %x %x %x",
    .signature_found = "DBBT-Signature found-      Dut:%d  indx:%d  Adr: %x BB Countt: %x",
    .table_found = "DBBT-Table found in Dut: %d  indx: %d  BB Count: %x",
    .tables_here = "  Tables here: DUT:  %x %x BB-cnt %d   BB-Blk#: %d %d",
    .mixed = "Fresh and Reprogram devices are mixed  skt:%x badDUT:%x %x",
    .flexmemcpy = "Flexmemcpy Error\n",
};

// Scheme 333: the TAB texts with a TAB in two keys and without the chip-ID block's first line.
inline constexpr Texts kTabTextsBch16 = [] {
    Texts t = kTabTexts;
    t.debug_key = "Debug Messages\tin Eventlog";
    t.fw_start_key = "iMX FW\tStarting Block #";
    t.chip_block = nullptr;
    return t;
}();

// Keys of the partition table, with the partition number (from 1) in place of
// %u.
inline constexpr const char* kStartKey = "QMP Partition %u Start";
inline constexpr const char* kEndKey = "QMP Partition %u End";
inline constexpr const char* kLengthKey = "QMP Partition %u Length";
inline constexpr const char* kAttributeKey = "QMP Partition %u Attribute";

// Keys of the boot-area settings.
inline constexpr const char* kFwStartKey = "iMX FW Starting Block #";
inline constexpr const char* kFcbCopiesKey = "iMX FCB Copies";
inline constexpr const char* kDbbtCopiesKey = "iMX DBBT Copies (if enabled)";
inline constexpr const char* kDbbtCreateKey = "iMX DBBT Create?";
inline constexpr const char* kDbbtLastPartKey = "iMX DBBT last partition included in DBBT";
inline constexpr const char* kDebugKey = "Debug Messages in Eventlog";
inline constexpr const char* kBbtEnabledKey = "BBT Enabled";
inline constexpr const char* kDbbtStartPageKey = "iMX DBBT Starting Page #";
inline constexpr const char* kEtfsStartKey = "iMX ETFS Partition - Erased Block Start #";
inline constexpr const char* kEtfsScanKey = "iMX ETFS Partition - Scan";
inline constexpr const char* kChipIdProgKey = "ChipID-Programming";
inline constexpr const char* kChipIdSectorKey = "ChipID-Sector";
inline constexpr const char* kSignatureKey = "SIGNATURE";

// The mark settings' switch; the other two keys are the texts' (a TAB after "Block" in the
// TAB-spelling schemes).
inline constexpr const char* kMarkValidKey = "Special BB Mark Valid";

} // namespace imx
