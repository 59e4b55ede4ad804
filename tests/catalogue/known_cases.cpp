// Cases found before the generator, each run as one of its draws: settings, sockets and
// image given in full.
#include "catalogue/generator.h"

namespace catalogue {

std::span<const FixedDraw> fixed_draws()
{
    static const std::vector<FixedDraw> draws = {
        {.id = 160,
         .what = "the last partition ends on block 2047, bad in one socket",
         .settings = "QMP Partition 2 Length = 8\n",
         .sockets = "socket 4 bad 2047\n"},
        {.id = 212, .what = "47 bad blocks in a run in one socket", .settings = "", .sockets = "socket 2 bad 100 101 102 103 104 105 106 107 108 109 110 111 112 113 114 115 116 117 118 119 120 121 122 123 124 125 126 127 128 129 130 131 132 133 134 135 136 137 138 139 140 141 142 143 144 145 146\n"},
        {.id = 267,
         .what = "partitions that do not follow each other",
         .settings = "QMP Partition 2 Start = 12\nQMP Partition 2 End = 19\nQMP Partition 2 Length = 6\n",
         .sockets = ""},
        {.id = 160,
         .what = "partitions in descending order",
         .settings = "QMP Partition 1 Start = 2040\nQMP Partition 1 End = 2047\nQMP Partition 1 Length = 2\n"
                     "QMP Partition 2 Start = 0\nQMP Partition 2 End = 15\nQMP Partition 2 Length = 12\n",
         .sockets = ""},
        {.id = 160,
         .what = "the partitions in slots 2 and 3, slot 1 unused",
         .settings = "QMP Partition 1 Start = 0xFFFFFFFF\nQMP Partition 1 End = 0xFFFFFFFF\nQMP Partition 1 Length = 0\n"
                     "QMP Partition 2 Start = 0\nQMP Partition 2 End = 15\nQMP Partition 2 Length = 12\n"
                     "QMP Partition 3 Start = 2040\nQMP Partition 3 End = 2047\nQMP Partition 3 Length = 2\n",
         .sockets = ""},
        {.id = 160,
         .what = "image data in the last partition's data blocks",
         .settings = "",
         .sockets = "",
         .image_blocks = 2048,
         .data = {{2040, 2041}}},
        {.id = 294,
         .what = "a used slot's End equal to the device's block count",
         .settings = "QMP Partition 2 Start = 10\nQMP Partition 2 End = 2048\n",
         .sockets = ""},
        {.id = 342, .what = "a used slot's End of 0xFFFFFFFF", .settings = "QMP Partition 3 End = 0xFFFFFFFF\n", .sockets = ""},
        {.id = 182,
         .what = "no data offset and a partition Length above its size",
         .settings = "QMP Data Offset = 0\nQMP Partition 1 Length = 11\n",
         .sockets = ""},
        {.id = 227,
         .what = "\"BB: max allowed\" 2 and one bad block past the image",
         .settings = "BB: max allowed = 2\n",
         .sockets = "socket 4 bad 100\n"},
        {.id = 227,
         .what = "image data between the device's blocks less the maximum and N-3",
         .settings = "",
         .sockets = "",
         .image_blocks = 2048,
         .data = {{2020, 2020}}},
        {.id = 319,
         .what = "image data in the table blocks N-2 and N-1",
         .settings = "",
         .sockets = "",
         .image_blocks = 2048,
         .data = {{2046, 2047}}},
        {.id = 381,
         .what = "image data in the table blocks N-2 and N-1",
         .settings = "",
         .sockets = "",
         .image_blocks = 2048,
         .data = {{2046, 2047}}},
        {.id = 353,
         .what = "the last partition, inside the device, short by one block in one socket",
         .settings = "",
         .sockets = "socket 1 bad 30 31 32 33 34\n"},
        // Image pages that a layout's own pages replace, named in the warning.
        {.id = 98, .what = "image data in the pages of logical block 0 left unwritten", .settings = "", .sockets = ""},
        {.id = 138, .what = "image data in the pages of logical block 0 left unwritten", .settings = "", .sockets = ""},
        {.id = 176, .what = "image data in the pages of logical block 0 left unwritten", .settings = "", .sockets = ""},
        {.id = 186, .what = "image data in the pages of logical block 0 left unwritten", .settings = "", .sockets = ""},
        {.id = 11, .what = "image data behind the map in page 0 of block 0", .settings = "", .sockets = ""},
        {.id = 222, .what = "image data in the table pages 0 and 63 of block 0", .settings = "", .sockets = ""},
        {.id = 277, .what = "image data in the table block 0", .settings = "", .sockets = ""},
        {.id = 156, .what = "image data under the map pages of the map partition", .settings = "", .sockets = ""},
        {.id = 173, .what = "image data in the table page, page 0 of block 2047", .settings = "", .sockets = ""},
        // One socket short of the boot area's reserve blocks.
        {.id = 169, .what = "33 bad blocks in the boot area's working part", .settings = "", .sockets = "socket 4 bad 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35\n"},
        {.id = 127, .what = "33 bad blocks in the boot area's working part", .settings = "", .sockets = "socket 4 bad 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35\n"},
        {.id = 169,
         .what = "33 bad blocks in the boot area's working part, 40 allowed",
         .settings = "# of Allowable Bad Blocks in Boot Area = 40\n",
         .sockets = "socket 4 bad 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35\n"},
        // A factory-bad block 0 is neither erased nor written.
        {.id = 340, .what = "block 0 bad in one socket", .settings = "", .sockets = "socket 1 bad 0\n"},
        {.id = 340, .what = "blocks 0 and 1 bad in one socket", .settings = "", .sockets = "socket 1 bad 0 1\n"},
        {.id = 156,
         .what = "block 0 in no partition, the map partition at the device's end",
         .settings = "QMP Partition 1 Start = 2047\nQMP Partition 3 End = 2047\n",
         .sockets = ""},
    };
    return draws;
}

} // namespace catalogue
