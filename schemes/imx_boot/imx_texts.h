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

    // The BCH-8 schemes' set-up, maps and page data.
    const char* signature_error; // the DBBT template without "DBBT"
    const char* chip_id_selected; // "%d" chip-ID block, joined to the program list
    const char* mark_offset_key; // "Bad Block Marker Offset"
    const char* mark_masks_key; // "Bad Block Mark Masks"
    const char* width_error; // a bus neither 8 nor 16 bits wide
    const char* mark_offset_error; // a marker offset on or past the descriptor's end code
    const char* wrong_block; // a block past the device to translate
    const char* table_header; // the partition table print's header
    const char* mapped; // "%d" socket, "%d" bad block, "%d" the block it went to
    const char* not_used; // "%d" socket, "%d" bad block kept in place
    const char* ignored; // the walk's line of a bad block kept in place
    const char* boot_block_left_out; // "%x" socket, "%x" block: a bad boot-area block
    const char* dbbt_page; // a DBBT build's first page: 0, bytes 10 to 13, last chunk's parity
    const char* chip_id_block; // "%d" block, "%d" chip-ID programming, three "%x"
    const char* chip_id_relocated; // block, page, offset, the first four bytes
    const char* chip_id_parity; // block, page, 12 data bytes, 13 parity bytes

    // The DBBT read-back.
    const char* search_first; // "%d" index, "%d" probes, "%X" page words
    const char* search_index; // "%d" index, "%x" device blocks, "%X" page words
    const char* table_query; // index, block, page
    const char* probe_bytes; // socket, index, page words, mask, index of the socket, byte, four bytes
    const char* signature_found; // socket, index, byte of the count, count
    const char* table_found; // socket, index, count
    const char* tables_here; // socket, entry, count, block, its first byte
    const char* mixed; // socket, its mask bit, tables found
    const char* flexmemcpy_error; // a bus width neither 8 nor 16
};

inline constexpr Texts kTabTexts{
    "Malloc\tis not successful.",
    "Partition Table Error: Partition End Address exceeds device size %x  %d "
    "%d ",
    "Partition End Address exceeds device size.",
    "Partition Table Error:\tPartition "
    "Start\taddress\texceeds\tend\taddress\t%x\t%d %d %d",
    "Partition Start\taddress\texceeds\tend\taddress.",
    "Partition\tTable Error: Partition length exceeds partition\tsize %x\t "
    "%d\t%d %d",
    "Partition length exceeds partition size.",
    "Partition\toverlap.",
    "Not\tenough good\tblocks in partition\t%d on DUT%d\t\n",
    "Not\tenough blocks in partition %d on DUT%d \n",
    "Image:\tDBBT signature incorrect",
    "iMX28\t- Enabled CHIP_ID Block: %d",
    "Bad Block\tMarker Offset",
    "Bad Block\tMark Masks",
    "device\tdata width specified nither\t16 nor 8!?",
    "Bad Block\tMarker Offset exceeds 62.",
    "Wrong Block # Passed\tIn",
    "Skt P\tStartB EndB\tSize BB",
    "SKT:%d, Blocks\tmapped %d --> %d",
    "SKT:%d, Blocks mapped %d\t-->\tNot\tused",
    "BB\tfound &\tignored\tfor\tSkt: %d\tP: %d i:%d LogB:%5d\tMap2:%5d EndP:%5d",
    "PageDataGet-Device bad block igored DUT %x block:\t%x",
    "DBBT\tPage:%d\tAdded CRC: %2X %2X %2X %2X,\t ECC: %2X%2X%2X%2X\t%2X%2X%2X%2X  %2X%2X%2X%2X %2X ",
    "CHIP-ID - blk:\t%d %d %x %x\t%x",
    "CHIP-ID\t- Blk:%d P:%d -\tRelocated to offset\t%d\t%2X\t%2X\t%2X\t%2X",
    "CID B:%d P:%d\td: %2X%2X%2X%2X\t%2X%2X%2X%2X  %2X%2X%2X%2X\tcrc: %2X%2X%2X%2X %2X%2X%2X%2X\t%2X%2X%2X%2X %2X ",
    "Searching\tDBBT pageindex:#%d MaxBlk#:%d Psize:%X",
    "Searching\tDBBT pageindex:#%d MaxBlk#:%x Psize:%X",
    "TableQuery\t pI, bchkI,\tpchkI  %d %d %d",
    "Dut:%d Indx:%d, p_size:%x\tActive_dut:%x dut:%x, Adr:%x data: %x %x %x\t%x",
    "DBBT-Signature found-\t   Dut:%d  indx:%d\tAdr: %x\tBB Countt: %x",
    "DBBT-Table found in\tDut: %d\t indx: %d  BB Count: %x",
    "\tTables here: DUT:  %x %x BB-cnt\t%d\t BB-Blk#: %d %d",
    "Fresh and Reprogram\tdevices\tare\tmixed  skt:%x badDUT:%x\t%x",
    "Flexmemcpy\tError\n",
};

inline constexpr Texts kPlainTexts{
    "Malloc is not successful.",
    "Partition Table Error: Partition End Address exceeds device size %x  %d "
    "%d ",
    "Partition End Address exceeds device size.",
    "Partition Table Error: Partition Start address exceeds end address %x  %d "
    "%d %d",
    "Partition Start address exceeds end address.",
    "Partition Table Error: Partition length exceeds partition size %x  %d %d "
    "%d",
    "Partition length exceeds partition size.",
    "Partition overlap.",
    "Not enough good blocks in partition %d on DUT%d \n",
    "Not enough blocks in partition %d on DUT%d \n",
    "Image: DBBT signature incorrect",
    "iMX28 - Enabled CHIP_ID Block: %d",
    "Bad Block Marker Offset",
    "Bad Block Mark Masks",
    "device data width specified nither 16 nor 8!?",
    "Bad Block Marker Offset exceeds 62.",
    "Wrong Block # Passed In",
    "Skt P StartB EndB Size BB",
    "SKT:%d, Blocks mapped %d --> %d",
    "SKT:%d, Blocks mapped %d --> Not used",
    "BB found & ignored for Skt: %d P: %d i:%d LogB:%5d Map2:%5d EndP:%5d",
    "PageDataGet-Device bad block igored DUT %x block: %x",
    "DBBT Page:%d Added CRC: %2X %2X %2X %2X,  ECC: %2X%2X%2X%2X  %2X%2X%2X%2X  %2X%2X%2X%2X %2X ",
    "CHIP-ID - blk: %d %d %x %x %x",
    "CHIP-ID - Blk:%d P:%d - Relocated to offset %d  %2X %2X %2X %2X",
    "CID B:%d P:%d d: %2X%2X%2X%2X %2X%2X%2X%2X  %2X%2X%2X%2X  crc: %2X%2X%2X%2X %2X%2X%2X%2X  %2X%2X%2X%2X %2X ",
    "Searching DBBT pageindex:#%d MaxBlk#:%d Psize:%X",
    "Searching DBBT pageindex:#%d MaxBlk#:%x Psize:%X",
    "TableQuery  pI, bchkI, pchkI  %d %d %d",
    "Dut:%d Indx:%d, p_size:%x Active_dut:%x dut:%x, Adr:%x data: %x %x %x %x",
    "DBBT-Signature found-      Dut:%d  indx:%d  Adr: %x BB Countt: %x",
    "DBBT-Table found in Dut: %d  indx: %d  BB Count: %x",
    "  Tables here: DUT:  %x %x BB-cnt %d   BB-Blk#: %d %d",
    "Fresh and Reprogram devices are mixed  skt:%x badDUT:%x %x",
    "Flexmemcpy Error\n",
};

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
inline constexpr const char* kEtfsStartKey = "iMX ETFS Partition - Erased Block Start #";
inline constexpr const char* kEtfsScanKey = "iMX ETFS Partition - Scan";
inline constexpr const char* kChipIdProgKey = "ChipID-Programming";
inline constexpr const char* kChipIdSectorKey = "ChipID-Sector";
inline constexpr const char* kSignatureKey = "SIGNATURE";

// The mark settings: "Special BB Mark Valid" in every spelling; the other two by the record
// (Texts::mark_offset_key, Texts::mark_masks_key).
inline constexpr const char* kMarkValidKey = "Special BB Mark Valid";

} // namespace imx
