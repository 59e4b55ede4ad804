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
};

// The lines of the DBBT read-back, and the debug levels from which the probe and entry lines
// are posted.
struct ReadbackTexts {
    const char* query; // "%d" index, block, page
    unsigned query_level;
    const char* searching; // "%d" index, "%d" probes, "%X" page words
    const char* searching_hex; // "%d" index, "%x" device blocks, "%X" page words
    const char* probe; // socket, index, page words, mask, socket index, address, four bytes
    const char* signature; // socket, index, address, count
    const char* table_found; // socket, index, count
    const char* entry; // socket, entry, count, block, its first byte
    unsigned entry_level;
    const char* mixed; // socket, its mask bit, tables found
    const char* flexmemcpy; // a probed page copied at a bus width other than 8 and 16
};

inline constexpr ReadbackTexts kTabReadback{
    "TableQuery\t pI, bchkI,\tpchkI  %d %d %d",
    1,
    "Searching\tDBBT pageindex:#%d MaxBlk#:%d Psize:%X",
    "Searching\tDBBT pageindex:#%d MaxBlk#:%x Psize:%X",
    "Dut:%d Indx:%d, p_size:%x\tActive_dut:%x dut:%x, Adr:%x data: %x %x %x\t%x",
    "DBBT-Signature found-\t   Dut:%d  indx:%d\tAdr: %x\tBB Countt: %x",
    "DBBT-Table found in\tDut: %d\t indx: %d  BB Count: %x",
    "\tTables here: DUT:  %x %x BB-cnt\t%d\t BB-Blk#: %d %d",
    1,
    "Fresh and Reprogram\tdevices\tare\tmixed  skt:%x badDUT:%x\t%x",
    "Flexmemcpy\tError\n",
};

// The plain spelling: the probe line from level 3, the entry lines from level 2.
inline constexpr ReadbackTexts kPlainReadback{
    "TableQuery  pI, bchkI, pchkI  %d %d %d",
    3,
    "Searching DBBT pageindex:#%d MaxBlk#:%d Psize:%X",
    "Searching DBBT pageindex:#%d MaxBlk#:%x Psize:%X",
    "Dut:%d Indx:%d, p_size:%x Active_dut:%x dut:%x, Adr:%x data: %x %x %x %x",
    "DBBT-Signature found-      Dut:%d  indx:%d  Adr: %x BB Countt: %x",
    "DBBT-Table found in Dut: %d  indx: %d  BB Count: %x",
    "  Tables here: DUT:  %x %x BB-cnt %d   BB-Blk#: %d %d",
    2,
    "Fresh and Reprogram devices are mixed  skt:%x badDUT:%x %x",
    "Flexmemcpy Error\n",
};

// The plain spelling with the probe and entry lines from level 1.
constexpr ReadbackTexts from_levels(ReadbackTexts texts, unsigned query_level, unsigned entry_level)
{
    texts.query_level = query_level;
    texts.entry_level = entry_level;
    return texts;
}
inline constexpr ReadbackTexts kPlainReadbackFromLevel1 = from_levels(kPlainReadback, 1, 1);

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

// The mark settings of the TAB-spelling schemes: a TAB after "Block".
inline constexpr const char* kMarkValidKey = "Special BB Mark Valid";
inline constexpr const char* kMarkOffsetKey = "Bad Block\tMarker Offset";
inline constexpr const char* kMarkMasksKey = "Bad Block\tMark Masks";
// The plain spelling of the mark settings.
inline constexpr const char* kPlainMarkOffsetKey = "Bad Block Marker Offset";
inline constexpr const char* kPlainMarkMasksKey = "Bad Block Mark Masks";
inline constexpr const char* kDbbtStartPageKey = "iMX DBBT Starting Page #";

} // namespace imx
