// The catalogue's device bad-block-table schemes: skips with a block-0 table, list or map page,
// the partitioned skip frame family with tables on the two highest good blocks, the schemes
// with their own heads, replacement tables or region maps, and the ICERA and Kolvaro layouts.
#include "catalogue/catalogue_job.h"
#include "catalogue/record_parts.h"
#include "catalogue/image_forms.h"

namespace catalogue {
namespace {

// The partitioned skip frame: the tables in pages 0 and 63 of each socket's two highest good
// blocks (logical blocks 2046 and 2047); their mark byte lies in the table pages' parity. The
// schemes with a table detection style read them back.
#define FRAME_SETTINGS "Spare area size in data file = 12\nCheck BB Marker In DataFile = 0\n" QMP_TWO QMP_ATTRIBUTES_0
#define FRAME(n)                                                                                                       \
    {                                                                                                                  \
        .id = n, .settings = FRAME_SETTINGS, .image_blocks = 24, .form = blank_spare, .slots = kQmpSlotsAttribute0     \
    }
#define FRAME_READ_BACK(n)                                                                                             \
    {                                                                                                                  \
        .id = n, .settings = FRAME_SETTINGS, .image_blocks = 24, .form = blank_spare, .slots = kQmpSlotsAttribute0,    \
        .read_back = ReadBack::Detection                                                                               \
    }

const Record kRecords[] = {
    FRAME(309),
    FRAME(314),
    FRAME_READ_BACK(319),
    // 323 programs every block: those outside the partitions' image blocks (6 to 11 and 18 to 23)
    // get the marker page alone, and the summary names the data they hold.
    {.id = 323,
     .settings = FRAME_SETTINGS,
     .image_blocks = 24,
     .form = blank_spare,
     .slots = kQmpSlotsAttribute0,
     .read_back = ReadBack::Detection,
     .own_pages = {{6, 0, 63}, {7, 0, 63}, {8, 0, 63}, {9, 0, 63}, {10, 0, 63}, {11, 0, 63}, {18, 0, 63}, {19, 0, 63},
                   {20, 0, 63}, {21, 0, 63}, {22, 0, 63}, {23, 0, 63}}},
    FRAME_READ_BACK(335),
    // Skips with a table, list or map page in block 0.
    // Page 15 of block 0: the socket's table page.
    {.id = 39, .settings = "", .image_blocks = 16, .own_pages = {{0, 15, 15}}},
    {.id = 101, .settings = "", .image_blocks = 16, .own_pages = {{0, 0, 1}}},
    // The last page of block 0: the socket's EFFS bad-block page.
    {.id = 166, .settings = "", .image_blocks = 16, .own_pages = {{0, 63, 63}}},
    {.id = 247, .settings = "", .image_blocks = 16, .own_pages = {{0, 0, 63}}},
    {.id = 307, .settings = "", .image_blocks = 16, .own_pages = {{0, 0, 1}}},
    {.id = 53, .settings = "", .image_blocks = 16},
    {.id = 72, .settings = "", .image_blocks = 16},
    // The table pages carry a byte at the mark position.
    {.id = 238, .settings = "Check BB Marker In DataFile = 0\n", .image_blocks = 16, .form = blank_spare},
    // ICERA: the headers in blocks 0 to 3.
    {.id = 152,
     .settings = "",
     .image_blocks = 16,
     .read_back = ReadBack::Detection,
     .own_pages = {{0, 0, 63}, {1, 0, 63}, {2, 0, 63}, {3, 0, 63}}},
    {.id = 240,
     .settings = "",
     .image_blocks = 16,
     .read_back = ReadBack::Detection,
     .own_pages = {{0, 0, 63}, {1, 0, 63}, {2, 0, 63}, {3, 0, 63}}},
    // Kolvaro: boot and DMSS, data 1 and data 2 regions; the system block in pages 0 to 7 of
    // block 0.
    {.id = 118,
     .settings = "Kolvaro_Skip: Boot and DMSS Size (in blocks) = 6\nKolvaro_Skip: Data 1 Size (in blocks) = 5\n"
                 "Kolvaro_Skip: Data 2 Size (in blocks) = 6\n",
     .image_blocks = 24,
     .own_pages = {{0, 0, 7}}},
    // Y3800: QMP partitions under "SMP" keys, signature pages.
    {.id = 117,
     .settings = "SMP Partition 1 Start = 0\nSMP Partition 1 End = 9\nSMP Partition 1 Length = 6\n"
                 "SMP Partition 2 Start = 12\nSMP Partition 2 End = 21\nSMP Partition 2 Length = 6\n",
     .image_blocks = 24,
     .slots = {.name = "SMP Partition %u", .first = 1, .last = 16}},
    // Qavel: nine partitions of ten blocks with eight image blocks each, the header in page 0 of
    // block 0.
    {.id = 267,
     .settings = "QMP Partition 1 Start = 0\nQMP Partition 1 End = 9\nQMP Partition 1 Length = 8\n"
                 "QMP Partition 2 Start = 10\nQMP Partition 2 End = 19\nQMP Partition 2 Length = 8\n"
                 "QMP Partition 3 Start = 20\nQMP Partition 3 End = 29\nQMP Partition 3 Length = 8\n"
                 "QMP Partition 4 Start = 30\nQMP Partition 4 End = 39\nQMP Partition 4 Length = 8\n"
                 "QMP Partition 5 Start = 40\nQMP Partition 5 End = 49\nQMP Partition 5 Length = 8\n"
                 "QMP Partition 6 Start = 50\nQMP Partition 6 End = 59\nQMP Partition 6 Length = 8\n"
                 "QMP Partition 7 Start = 60\nQMP Partition 7 End = 69\nQMP Partition 7 Length = 8\n"
                 "QMP Partition 8 Start = 70\nQMP Partition 8 End = 79\nQMP Partition 8 Length = 8\n"
                 "QMP Partition 9 Start = 80\nQMP Partition 9 End = 89\nQMP Partition 9 Length = 8\n",
     .image_blocks = 90,
     .own_pages = {{0, 0, 0}}},
    // ZUR: boot (14 image blocks in 0 to 19), the BBT partition (its blocks hold the tables, no
    // image data), IPL, the region whose bad blocks are replaced from the SBT area, and the rest.
    {.id = 300,
     .settings =
         "ZUR Partition 1 Start = 0\nZUR Partition 1 End = 19\nZUR Partition 1 Size = 14\nZUR Partition 1 ID = 0x424F\n"
         "ZUR Partition 2 Start = 20\nZUR Partition 2 End = 26\nZUR Partition 2 Size = 5\nZUR Partition 2 ID = 0x4D42\n"
         "ZUR Partition 3 Start = 27\nZUR Partition 3 End = 49\nZUR Partition 3 Size = 16\nZUR Partition 3 ID = "
         "0x4950\n"
         "ZUR Partition 4 Start = 50\nZUR Partition 4 End = 199\nZUR Partition 4 Size = 140\nZUR Partition 4 ID = "
         "0x534F\n"
         "ZUR Partition 5 Start = 200\nZUR Partition 5 End = 279\nZUR Partition 5 Size = 70\nZUR Partition 5 ID = "
         "0x524F\n"
         "ZUR Partition 6 Start = 280\nZUR Partition 6 End = 339\nZUR Partition 6 Size = 0\nZUR Partition 6 ID = "
         "0x5342\n"
         "ZUR Partition 7 Start = 340\nZUR Partition 7 End = 399\nZUR Partition 7 Size = 50\nZUR Partition 7 ID = "
         "0x4653\n",
     .image_blocks = 64,
     .slots = {.name = "ZUR Partition %u",
               .first = 1,
               .last = 16,
               .unused = "Start = 0xFFFFFFFF, End = 0xFFFFFFFF, Size = 0, ID = 0xFFFFFFFF"},
     .own_pages = {{20, 0, 63}, {21, 0, 63}, {22, 0, 63}, {23, 0, 63}, {24, 0, 63}, {25, 0, 63}, {26, 0, 63}}},
    // MP BBT with 12-bit parity: partitions 2 to 4 of five, the logical blocks up to the third's
    // end skip-mapped from block 0, the fourth in place with its bad blocks replaced from the
    // pool in the device's top 5 %; the table pages in page 0 of blocks 1 and 2.
    {.id = 302,
     .settings = "MP BBT Totoal Partition: = 5\nCheck BB Marker In DataFile = 0\n"
                 "MP BBT Partition 2 Attribute = 0\nMP BBT Partition 2 Start = 3\nMP BBT Partition 2 End = 10\n"
                 "MP BBT Partition 2 Length = 5\n"
                 "MP BBT Partition 3 Attribute = 0\nMP BBT Partition 3 Start = 10\nMP BBT Partition 3 End = 20\n"
                 "MP BBT Partition 3 Length = 8\n"
                 "MP BBT Partition 4 Attribute = 0\nMP BBT Partition 4 Start = 20\nMP BBT Partition 4 End = 1900\n"
                 "MP BBT Partition 4 Length = 5\n",
     .image_blocks = 26,
     .form = blank_spare,
     .own_pages = {{1, 0, 63}, {2, 0, 63}}},
    // JOVU and NewQBV: the tables on the two highest good blocks (NewQBV's inside the last
    // partition).
    {.id = 308, .settings = QMP_TWO, .image_blocks = 24, .slots = kQmpSlots},
    {.id = 313,
     .settings = "Version Number = 0x107\n"
                 "QMP Partition 1 Start = 0\nQMP Partition 1 End = 9\nQMP Partition 1 Length = 6\n"
                 "QMP Partition 2 Start = 12\nQMP Partition 2 End = 2047\nQMP Partition 2 Length = 6\n"
                 "QMP Partition 1 Attribute = 0xFFFFFFFF\nQMP Partition 2 Attribute = 0\n",
     .image_blocks = 24,
     .slots = kQmpSlotsNoAttribute,
     .read_back = ReadBack::Detection},
    // PRUV: three partitions, heads A and B on the first three blocks of the second and third;
    // the tables on the two highest good blocks; sector 0's parity stands on the mark byte.
    {.id = 75,
     .settings = "PRUV: SwVersion = 7\nPRUV: TotalBlocks = 3\nCheck BB Marker In DataFile = 0\n"
                 "QMP Partition 1 Start = 0\nQMP Partition 1 End = 7\nQMP Partition 1 Length = 6\n"
                 "QMP Partition 2 Start = 8\nQMP Partition 2 End = 15\nQMP Partition 2 Length = 6\n"
                 "QMP Partition 3 Start = 16\nQMP Partition 3 End = 23\nQMP Partition 3 Length = 6\n",
     .image_blocks = 24,
     .form = blank_spare,
     .slots = kQmpSlots,
     .read_back = ReadBack::Detection,
     .own_pages = {{8, 0, 63}, {9, 0, 63}, {10, 0, 63}, {16, 0, 63}, {17, 0, 63}, {18, 0, 63}}},
    // Tolbrixan2: data in a few blocks of the first region, the groups and the fixed area, the
    // address tables (image blocks 79 and 80) without entries.
    // The region map in page 0 of block 0 and of image block 65.
    {.id = 51, .settings = "", .image_blocks = 90, .form = tolbrixan_image, .own_pages = {{0, 0, 0}, {65, 0, 0}}},
    {.id = 65,
     .settings = "Tolbrixan2 - language cnt = 4\n",
     .image_blocks = 90,
     .form = tolbrixan_image,
     .own_pages = {{0, 0, 0}, {65, 0, 0}}},
};

} // namespace

std::span<const Record> table_records()
{
    return kRecords;
}

} // namespace catalogue
