// The event-log lines and keys of the iMX DBBT schemes beyond their partition texts
// (imx_texts.h): those of the read-back, and those of the BCH DBBT schemes' settings, maps,
// DBBT pages and chip-ID page. Each comes in the TAB spelling most of the family uses and in the
// plain spelling of the others; a scheme's record points at one set.
#pragma once

namespace imx {

// The DBBT read-back's lines ("%d" socket numbers, indexes and counts as each line gives them).
struct ReadbackTexts {
    const char* query;           // index, block, page
    const char* searching;       // index, probes, main-area words
    const char* searching_hex;   // index, device blocks, main-area words
    const char* probe;           // socket, index, words, active mask, index, byte, four bytes
    const char* signature_found; // socket, index, count's byte, count
    const char* table_found;     // socket, index, count
    const char* entry;           // socket, entry, count, block, its first byte
    const char* mixed;           // socket, mask bit, headers found
    const char* flexmemcpy;      // a bus width other than 8 or 16
};

inline constexpr ReadbackTexts kReadbackTab{
    "TableQuery\t pI, bchkI,\tpchkI  %d %d %d",
    "Searching\tDBBT pageindex:#%d MaxBlk#:%d Psize:%X",
    "Searching\tDBBT pageindex:#%d MaxBlk#:%x Psize:%X",
    "Dut:%d Indx:%d, p_size:%x\tActive_dut:%x dut:%x, Adr:%x data: %x %x %x\t%x",
    "DBBT-Signature found-\t   Dut:%d  indx:%d\tAdr: %x\tBB Countt: %x",
    "DBBT-Table found in\tDut: %d\t indx: %d  BB Count: %x",
    "\tTables here: DUT:  %x %x BB-cnt\t%d\t BB-Blk#: %d %d",
    "Fresh and Reprogram\tdevices\tare\tmixed  skt:%x badDUT:%x\t%x",
    "Flexmemcpy\tError\n",
};

inline constexpr ReadbackTexts kReadbackPlain{
    "TableQuery  pI, bchkI, pchkI  %d %d %d",
    "Searching DBBT pageindex:#%d MaxBlk#:%d Psize:%X",
    "Searching DBBT pageindex:#%d MaxBlk#:%x Psize:%X",
    "Dut:%d Indx:%d, p_size:%x Active_dut:%x dut:%x, Adr:%x data: %x %x %x %x",
    "DBBT-Signature found-      Dut:%d  indx:%d  Adr: %x BB Countt: %x",
    "DBBT-Table found in Dut: %d  indx: %d  BB Count: %x",
    "  Tables here: DUT:  %x %x BB-cnt %d   BB-Blk#: %d %d",
    "Fresh and Reprogram devices are mixed  skt:%x badDUT:%x %x",
    "Flexmemcpy Error\n",
};

inline constexpr const char* kListSearchLinePlain =
    "Searching DBBT table-      Dut %d  indx: %d  count: %x adr:0x0 BB Count: %x %x %x %x ";

// The BCH DBBT schemes' keys and lines.
struct Bch8Texts {
    const char* debug_key;         // "Debug Messages in Eventlog" as the scheme asks it
    const char* fw_start_key;      // "iMX FW Starting Block #" as the scheme asks it
    const char* mark_offset_key;   // "Bad Block Marker Offset"
    const char* mark_masks_key;    // "Bad Block Mark Masks"
    const char* built;             // date, time, FW block, FCB, DBBT copies, create, chip-ID, sector, level
    const char* chip_enabled;      // chip-ID block
    const char* image_signature;   // a template without "DBBT"
    const char* width;             // a bus neither 8 nor 16 bits wide
    const char* marker_offset;     // a mark word past the descriptor's entry 62
    const char* wrong_block;       // a block past the device
    const char* table_title;
    const char* mapped;            // socket, block, where it went
    const char* not_used;          // socket, block
    const char* found_ignored;     // socket, partition, position, logical, device block, End
    const char* dbbt_page;         // 0, checksum bytes, 13 parity bytes
    const char* generation_error;
    const char* signature_error;
    const char* left_out;          // socket, block
    const char* chip_start;        // block, programming, signature bytes 0 to 2; none where null
    const char* relocated;         // block, page, 10, bytes 0 to 3
    const char* cid;               // block, page, bytes 10 to 21, 13 parity bytes
};

inline constexpr Bch8Texts kBch8Tab{
    "Debug Messages in Eventlog",
    "iMX FW Starting Block #",
    "Bad Block\tMarker Offset",
    "Bad Block\tMark Masks",
    "BBMgr_IMX28_BBT built\ton %s %s - FW Blk:%d FCB:%x\tDBBT:%x\t%x %d %d dbg:%d",
    "iMX28\t- Enabled CHIP_ID Block: %d",
    "Image:\tDBBT signature incorrect",
    "device\tdata width specified nither\t16 nor 8!?",
    "Bad Block\tMarker Offset exceeds 62.",
    "Wrong Block # Passed\tIn",
    "Skt P\tStartB EndB\tSize BB",
    "SKT:%d, Blocks\tmapped %d --> %d",
    "SKT:%d, Blocks mapped %d\t-->\tNot\tused",
    "BB\tfound &\tignored\tfor\tSkt: %d\tP: %d i:%d LogB:%5d\tMap2:%5d EndP:%5d",
    "DBBT\tPage:%d\tAdded CRC: %2X %2X %2X %2X,\t ECC: %2X%2X%2X%2X\t%2X%2X%2X%2X  %2X%2X%2X%2X %2X ",
    "DBBT->ECC\tGeneration error!",
    "DBBT->ECC\tSignature error!",
    "PageDataGet-Device bad block igored DUT %x block:\t%x",
    "CHIP-ID - blk:\t%d %d %x %x\t%x",
    "CHIP-ID\t- Blk:%d P:%d -\tRelocated to offset\t%d\t%2X\t%2X\t%2X\t%2X",
    "CID B:%d P:%d\td: %2X%2X%2X%2X\t%2X%2X%2X%2X  %2X%2X%2X%2X\tcrc: %2X%2X%2X%2X %2X%2X%2X%2X\t%2X%2X%2X%2X %2X ",
};

// Scheme 333: the TAB lines without the chip-ID block's first line, and two keys with a TAB.
inline constexpr Bch8Texts kBch16Tab{
    "Debug Messages\tin Eventlog",
    "iMX FW\tStarting Block #",
    kBch8Tab.mark_offset_key,
    kBch8Tab.mark_masks_key,
    kBch8Tab.built,
    kBch8Tab.chip_enabled,
    kBch8Tab.image_signature,
    kBch8Tab.width,
    kBch8Tab.marker_offset,
    kBch8Tab.wrong_block,
    kBch8Tab.table_title,
    kBch8Tab.mapped,
    kBch8Tab.not_used,
    kBch8Tab.found_ignored,
    kBch8Tab.dbbt_page,
    kBch8Tab.generation_error,
    kBch8Tab.signature_error,
    kBch8Tab.left_out,
    nullptr,
    kBch8Tab.relocated,
    kBch8Tab.cid,
};

inline constexpr Bch8Texts kBch8Plain{
    "Debug Messages in Eventlog",
    "iMX FW Starting Block #",
    "Bad Block Marker Offset",
    "Bad Block Mark Masks",
    "BBMgr_IMX28_BBT built on %s %s - FW Blk:%d FCB:%x DBBT:%x %x %d %d dbg:%d",
    "iMX28 - Enabled CHIP_ID Block: %d",
    "Image: DBBT signature incorrect",
    "device data width specified nither 16 nor 8!?",
    "Bad Block Marker Offset exceeds 62.",
    "Wrong Block # Passed In",
    "Skt P StartB EndB Size BB",
    "SKT:%d, Blocks mapped %d --> %d",
    "SKT:%d, Blocks mapped %d --> Not used",
    "BB found & ignored for Skt: %d P: %d i:%d LogB:%5d Map2:%5d EndP:%5d",
    "DBBT Page:%d Added CRC: %2X %2X %2X %2X,  ECC: %2X%2X%2X%2X  %2X%2X%2X%2X  %2X%2X%2X%2X %2X ",
    "DBBT->ECC Generation error!",
    "DBBT->ECC Signature error!",
    "PageDataGet-Device bad block igored DUT %x block: %x",
    nullptr,
    "CHIP-ID - Blk:%d P:%d - Relocated to offset %d  %2X %2X %2X %2X",
    "CID B:%d P:%d d: %2X%2X%2X%2X %2X%2X%2X%2X  %2X%2X%2X%2X  crc: %2X%2X%2X%2X %2X%2X%2X%2X  %2X%2X%2X%2X %2X ",
};

} // namespace imx
