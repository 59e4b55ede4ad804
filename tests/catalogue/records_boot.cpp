// The catalogue's i.MX boot-ROM schemes: the FCB copies and each socket's DBBT in the boot area,
// the firmware and the partitions behind it. The image brings the FCB page and, where the
// scheme builds its DBBT pages from one, the DBBT template.
#include "catalogue/catalogue_job.h"
#include "catalogue/record_parts.h"
#include "catalogue/image_forms.h"

namespace catalogue {
namespace {

// The example's partitions, the second moved to the firmware's first blocks: 1 on the boot area
// (0 to 7, block for block), 2 on 8 to 15 (block for block, where the example sockets have
// blocks 9, 12 and 14 bad), 3 on 16 to 39 skipping its bad blocks.
#define IMX_PARTS                                                                                                      \
    "QMP Partition 1 Start = 0\nQMP Partition 1 End = 7\nQMP Partition 1 Length = 8\n"                                 \
    "QMP Partition 2 Start = 8\nQMP Partition 2 End = 15\nQMP Partition 2 Length = 8\n"                                \
    "QMP Partition 3 Start = 16\nQMP Partition 3 End = 39\nQMP Partition 3 Length = 20\n"
#define CREATE_DBBT "iMX DBBT Create? = 1\n"
#define ATTRIBUTES_1_TO_16                                                                                             \
    "QMP Partition 1 Attribute = 1\nQMP Partition 2 Attribute = 2\nQMP Partition 3 Attribute = 3\n"                    \
    "QMP Partition 4 Attribute = 4\nQMP Partition 5 Attribute = 5\nQMP Partition 6 Attribute = 6\n"                    \
    "QMP Partition 7 Attribute = 7\nQMP Partition 8 Attribute = 8\nQMP Partition 9 Attribute = 9\n"                    \
    "QMP Partition 10 Attribute = 10\nQMP Partition 11 Attribute = 11\nQMP Partition 12 Attribute = 12\n"              \
    "QMP Partition 13 Attribute = 13\nQMP Partition 14 Attribute = 14\nQMP Partition 15 Attribute = 15\n"              \
    "QMP Partition 16 Attribute = 16\n"
// Partitions 1 and 2 are laid block for block (a shortage there is no good block left), and J5's
// last used partition (from 3 on) is not tested for shortage: their declared lengths are not
// counted against their bad blocks.
const std::vector<const char*> kBlockForBlock = {"QMP Partition 1", "QMP Partition 2"};
const std::vector<const char*> kJ5Uncounted = {"QMP Partition 1", "QMP Partition 2", "QMP Partition 3"};
// The DBBT and list pages (pages 0 and 4) of the DBBT blocks are each socket's.
const std::vector<Pages> kDbbt4to7 = {{4, 0, 0}, {4, 4, 4}, {5, 0, 0}, {5, 4, 4},
                                      {6, 0, 0}, {6, 4, 4}, {7, 0, 0}, {7, 4, 4}};

#define BCH4(n)                                                                                                        \
    {                                                                                                                  \
        .id = n, .settings = IMX_PARTS, .image_blocks = 40, .form = imx_bch4, .slots = kQmpSlots,                      \
        .read_back = ReadBack::Detection, .own_pages = kDbbt4to7, .uncounted = kBlockForBlock                          \
    }
#define V3(n, form_, more)                                                                                             \
    {                                                                                                                  \
        .id = n, .settings = IMX_PARTS CREATE_DBBT more, .image_blocks = 40, .form = form_, .slots = kQmpSlots,        \
        .read_back = ReadBack::Detection, .own_pages = kDbbt4to7, .uncounted = kBlockForBlock                          \
    }

// The J5 layout: FCB copies in blocks 0 to 7, the DBBT blocks 8 to 15; partition 1 on 0 to 19
// (block for block), 2 on 24 to 27 (block for block), 3 on 28 to 47 skipping.
#define J5_PARTS                                                                                                       \
    CREATE_DBBT                                                                                                        \
    "QMP Partition 1 Start = 0\nQMP Partition 1 End = 19\nQMP Partition 1 Length = 20\n"                               \
    "QMP Partition 2 Start = 24\nQMP Partition 2 End = 27\nQMP Partition 2 Length = 4\n"                               \
    "QMP Partition 3 Start = 28\nQMP Partition 3 End = 47\nQMP Partition 3 Length = 16\n"
const std::vector<Pages> kDbbt8to15 = {{8, 0, 0},  {8, 4, 4},  {9, 0, 0},  {9, 4, 4},  {10, 0, 0}, {10, 4, 4},
                                       {11, 0, 0}, {11, 4, 4}, {12, 0, 0}, {12, 4, 4}, {13, 0, 0}, {13, 4, 4},
                                       {14, 0, 0}, {14, 4, 4}, {15, 0, 0}, {15, 4, 4}};
#define J5(n, more)                                                                                                    \
    {                                                                                                                  \
        .id = n, .settings = J5_PARTS more, .image_blocks = 48, .form = imx_j5, .slots = kQmpSlots,                    \
        .read_back = ReadBack::Detection, .own_pages = kDbbt8to15, .uncounted = kJ5Uncounted                           \
    }

// The DBBT pages at page 0 and 4 of every boot block, the template in place of the FCB.
#define G6(n, form_)                                                                                                   \
    {                                                                                                                  \
        .id = n, .settings = IMX_PARTS CREATE_DBBT "iMX DBBT Starting Page # = 0\n", .image_blocks = 40,               \
        .form = form_, .slots = kQmpSlots, .read_back = ReadBack::Detection, .own_pages = {                            \
            {0, 0, 0},                                                                                                 \
            {0, 4, 4},                                                                                                 \
            {1, 0, 0},                                                                                                 \
            {1, 4, 4},                                                                                                 \
            {2, 0, 0},                                                                                                 \
            {2, 4, 4},                                                                                                 \
            {3, 0, 0},                                                                                                 \
            {3, 4, 4},                                                                                                 \
            {4, 0, 0},                                                                                                 \
            {4, 4, 4},                                                                                                 \
            {5, 0, 0},                                                                                                 \
            {5, 4, 4},                                                                                                 \
            {6, 0, 0},                                                                                                 \
            {6, 4, 4},                                                                                                 \
            {7, 0, 0},                                                                                                 \
            {7, 4, 4}                                                                                                  \
        },                                                                                                             \
        .uncounted = kBlockForBlock                                                                                    \
    }

const Record kRecords[] = {
    // The BCH-4 DBBT schemes on the example's settings.
    BCH4(338),
    BCH4(346),
    BCH4(359),
    BCH4(367),
    // The version-3 (and version-2) DBBT schemes, their DBBT built from the image's template.
    V3(349, imx_v3, ""),
    V3(333, imx_v3, ""),
    V3(281, imx_v3, ""),
    V3(325, imx_v3, ATTRIBUTES_1_TO_16),
    V3(372, imx_v3_full, ATTRIBUTES_1_TO_16),
    G6(326, imx_g6),
    G6(371, imx_g6_full),
    // The J5 schemes; 353 with its partition attributes.
    J5(342, ""),
    J5(374, ""),
    {.id = 353,
     .settings = J5_PARTS "QMP Partition 1 Attribute = 0x102\nQMP Partition 2 Attribute = 3\n"
                          "QMP Partition 3 Attribute = 0x105\n",
     .image_blocks = 48,
     .form = imx_j5,
     .slots = kQmpSlotsNoAttribute,
     .read_back = ReadBack::Detection,
     .own_pages = kDbbt8to15,
     .uncounted = kJ5Uncounted},
};

} // namespace

std::span<const Record> boot_records()
{
    return kRecords;
}

} // namespace catalogue
