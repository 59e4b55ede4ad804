// Cases found before the generator, each run as one of its draws: settings, sockets and
// image given in full.
#include "catalogue/generator.h"

namespace catalogue {

// Returns a view of a table that is built on the first call and then kept for the rest of the
// program, so callers may hold the span and the pointers in it without copying. The order is the
// order of the list, not of the ids. An id is no key: 160 stands in four entries, 185 and 227 in
// two each, so a lookup by id alone can't pick out one case; `what` tells the entries of one id
// apart.
std::span<const FixedDraw> fixed_draws()
{
    // Designated initializers must follow the order of FixedDraw's fields, and a field left out,
    // such as image_blocks or data, takes its default. Each line of settings or sockets text ends
    // in a newline, also the last, so that further lines can be appended. Block numbers count from
    // 0 and ranges include both ends: on a device of 2048 blocks the last is 2047, Start = 2040
    // with End = 2047 spans eight blocks, and End = 2048 is already one past the device. The data
    // pairs work alike, {2020, 2020} being a single block.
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
        {.id = 178,
         .what = "a Max span that puts the code partitions on the FS's physical start on every device",
         .settings = "MTK Partition 3 Max Blks = 639\n",
         .sockets = ""},
        {.id = 185,
         .what = "a Max span that puts a code partition past the device on every device",
         .settings = "MTK Partition 2 Max Blks = 1620\n",
         .sockets = ""},
        {.id = 185,
         .what = "a Max span that leaves the code block table without entries on every device",
         .settings = "MTK Partition 3 Max Blks = 2048\n",
         .sockets = ""},
        {.id = 353,
         .what = "the last partition, inside the device, short by one block in one socket",
         .settings = "",
         .sockets = "socket 1 bad 30 31 32 33 34\n"},
    };
    // The vector converts to a span that owns nothing, which is why it has to be static: a plain
    // local would be destroyed on return and leave the span dangling. It is const, so no caller
    // can change a case for the next.
    return draws;
}

} // namespace catalogue
