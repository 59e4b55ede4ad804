// The five schemes of the partitioned skip frame, side by side: each unit points at its record.
// Each record names what its scheme has beyond the partitions and the skip map; the fields it
// leaves out are off (FrameVariant).
#pragma once

#include "schemes/bbt/partitioned_frame.h"

namespace vjframe {

inline constexpr const char* kLastFourStm = "Reject NAND as more than 2 blocks are bad among blocks 4092-4095, for BBT!";
inline constexpr const char* kLastFourHcc = "Reject NAND as more than 2 blocks are bad, for BBT!";

// A page laid out with its BCH-18 parity per 1 KB holds the second parity run in spare bytes 32
// to 63 of a 2048 + 64-byte page and more.
inline constexpr u32 kBch18SecondParity = 32, kBch18SecondParityEnd = 64;
// 323's signature and version, and the marker words of every block, in spare bytes 12 to 19.
inline constexpr u32 kSpareMarkersEnd = 20;

// 309: the table built in the work space only; the algorithm scans the marks.
inline constexpr FrameVariant kBch4{
    .slot = FrameSlots({.file = "..\\BBMgr_Skip_VJ_BBT_MPF_BCH4"}),
    .geometry_check = true,
    .min_work_space = 0x8400,
    .area = TableArea::Pages,
    .header_zeros = 64,
    .table_blocks = true,
};

// 314: partitions and skip map alone.
inline constexpr FrameVariant kBch8{
    .slot = FrameSlots({.file = "..\\BBMgr_Skip_VJ_BBT_MPF_BCH8"}),
};

// 319: whole table blocks, header in the last page, BCH-18 parity.
inline constexpr FrameVariant kStm{
    .slot = FrameSlots({.file = "..\\BBMgr_Skip_BBT_MPF_BCH18_STM"}),
    .reselect_tables = true,
    .min_work_space = 0x110000,
    .area = TableArea::Blocks,
    .table_blocks = true,
    .writes_table = true,
    .boot_rule = true,
    .last_blocks_line = kLastFourStm,
    .read_back = ReadBack::LastPageThenFirst,
    .bitmap_parity = true,
    .table_pages = 8,
    .analyze_limit = 8,
    .own_spare = {.from = kBch18SecondParity, .to = kBch18SecondParityEnd},
};

// 323: whole table blocks, signature in the spare area of page 0, marker words on every block.
inline constexpr FrameVariant kHcc{
    .slot = FrameSlots({.file = "..\\BBMgr_Skip_BBT_MPF_QJ38ECC_HCC"}),
    .spare_setting = true,
    .reselect_tables = true,
    .select_all = true,
    .min_work_space = 0x200000,
    .area = TableArea::BlocksAndMarker,
    .table_blocks = true,
    .writes_table = true,
    .last_blocks_line = kLastFourHcc,
    .reserve_map = true,
    .read_back = ReadBack::FirstPage,
    .table_pages = 8,
    .analyze_limit = 4,
    .own_spare = {.from = kSpareSignatureAt, .to = kSpareMarkersEnd, .every_block = true},
};

// 335: 256 partitions, header and bitmap pages with BCH-18 parity, main block pre-programmed.
inline constexpr FrameVariant kV3{
    .slot = FrameSlots({
        .file = "..\\BBMgr_Skip_VJ_BBT_MPF_V3",
        .slots = 256,
        .commits = false,
    }),
    .geometry_check = true,
    .reselect_tables = true,
    .min_work_space = 0x8400,
    .area = TableArea::Pages,
    .header_zeros = 84,
    .table_blocks = true,
    .writes_table = true,
    .shortage_address = 0x55AA,
    .read_back = ReadBack::TopDown,
    .bitmap_parity = true,
    .table_pages = 2,
    .analyze_limit = 20,
    .own_spare = {.from = kBch18SecondParity, .to = kBch18SecondParityEnd},
};

} // namespace vjframe
