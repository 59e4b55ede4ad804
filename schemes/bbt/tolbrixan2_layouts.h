// The two Tolbrixan2 layouts, one record per scheme: its groups, fixed regions, first-table
// entries, language regions and address tables.
#pragma once

#include "schemes/bbt/tolbrixan2_map.h"

namespace tolbrixan2 {

// Id 51: seven pairs from block 65 and a triple for image blocks 79 to 81, whose block 79 is
// an address table into the triple (parity block 80); three language regions ending 330
// blocks before the device's end.
inline constexpr Layout kTolbrixan2{
    .file = "..\\BBMgr_Tolbrixan2",
    .langs = 3,
    .overlap = "Device too small for the Tolbrixan2 region map",
    .groups = {{{2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {3, 3}}},
    .group_count = 8,
    .groups_end = 82,
    .fixed_target = 192,
    .skips = {{{1, 64}, {193, 448}, {449, 512}, {513, 0}}},
    .tail = 330,
    .first_table = {{{Entry::Valid, 1},
                     {Entry::Fixed, 65},
                     {Entry::Groups, 0},
                     {Entry::Fixed, 193},
                     {Entry::Valid, 193},
                     {Entry::Fixed, 449},
                     {Entry::Valid, 449},
                     {Entry::Fixed, 513},
                     {Entry::FromEnd, 330},
                     {Entry::FromEnd, 0}}},
    .first_table_count = 10,
    .lang_ws = 0,
    .tables = {{{79, 80, 90, 7, 2}}},
    .table_count = 1,
};

// Id 65: a single block for image block 65, seven pairs, two quadruples for image blocks 80 to
// 87 whose blocks 80 and 84 are address tables into them (parity blocks 81 and 85); four or
// five language regions running to the device's end.
inline constexpr Layout kTolbrixan2_1{
    .file = "..\\BBMgr_Tolbrixan2_1_27",
    .langs = 0,
    .overlap = "Parameter out of range: Tolbrixan2 - language cnt ",
    .groups = {{{1, 1}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {4, 2}, {4, 3}}},
    .group_count = 10,
    .groups_end = 88,
    .fixed_target = 128,
    .skips = {{{1, 64}, {129, 384}, {385, 448}, {449, 0}}},
    .tail = 0,
    .first_table = {{{Entry::Valid, 1},
                     {Entry::Fixed, 65},
                     {Entry::Groups, 0},
                     {Entry::Fixed, 129},
                     {Entry::Valid, 129},
                     {Entry::Fixed, 385},
                     {Entry::Valid, 385},
                     {Entry::Fixed, 449}}},
    .first_table_count = 8,
    .lang_ws = 20,
    .tables = {{{80, 81, 0, 8, 2}, {84, 85, 10, 9, 2}}},
    .table_count = 2,
};

} // namespace tolbrixan2
