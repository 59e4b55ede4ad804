// The catalogue's controller-ECC partition schemes (most of them with a flash bad-block table in
// a table partition at the device's end, which the next job reads back) and the VJ table
// schemes. The first job runs on fresh devices (their factory marks scanned); the second jobs
// take the bad blocks from the tables.
#include "catalogue/catalogue_job.h"
#include "catalogue/record_parts.h"
#include "catalogue/image_forms.h"

namespace catalogue {
namespace {

// The example's layout: partition 1 on device blocks 0 to 15 with 12 image blocks, the table
// partition on 2040 to 2047 whose two data blocks (on each socket's two highest good blocks)
// hold the table and its mirror.
#define GMPF_TABLE                                                                                                     \
    "BBT Enabled = 0\n"                                                                                                \
    "QMP Partition 1 Start = 0\nQMP Partition 1 End = 15\nQMP Partition 1 Length = 12\n"                               \
    "QMP Partition 2 Start = 2040\nQMP Partition 2 End = 2047\nQMP Partition 2 Length = 2\n"

#define GMPF(n)                                                                                                        \
    {                                                                                                                  \
        .id = n, .settings = GMPF_TABLE, .image_blocks = 16, .slots = kQmpSlots, .read_back = ReadBack::Detection,     \
        .kept_areas = {"QMP Partition 2"}                                                                              \
    }

// The same layout for the schemes that read no table back.
#define GMPF_MARKS(n)                                                                                                  \
    {                                                                                                                  \
        .id = n, .settings = GMPF_TABLE, .image_blocks = 16, .slots = kQmpSlots, .read_back = ReadBack::MarksOnly,     \
        .kept_areas = {"QMP Partition 2"}                                                                              \
    }

const Record kRecords[] = {
    // The Linux table layout, which the scheme does not read back.
    {.id = 160, .settings = GMPF_TABLE, .image_blocks = 16, .slots = kQmpSlots, .kept_areas = {"QMP Partition 2"}},
    GMPF(220),
    GMPF(234),
    GMPF(252),
    GMPF_MARKS(257),
    GMPF_MARKS(289),
    GMPF_MARKS(304),
    GMPF_MARKS(318),
    GMPF(351),
    GMPF(381),
    // DaVinci: partitions 1 and 2 stay in place, the image blocks below "Kernel Block #" left
    // out where bad.
    GMPF_MARKS(284),
    // The table page comes from the image: page 0 of image block 2047, the device's last, with
    // the table signature. The image covers the whole device (blank past its first 16 blocks),
    // the table partition's Length all its blocks.
    {.id = 173,
     .settings = "BBT Enabled = 0\n"
                 "QMP Partition 1 Start = 0\nQMP Partition 1 End = 15\nQMP Partition 1 Length = 12\n"
                 "QMP Partition 2 Start = 2040\nQMP Partition 2 End = 2047\nQMP Partition 2 Length = 8\n",
     .image_blocks = 2048,
     .data_blocks = 16,
     .form = table_signature_in_last_block,
     .slots = kQmpSlots,
     .read_back = ReadBack::Detection,
     .own_pages = {{2047, 0, 0}},
     .kept_areas = {"QMP Partition 2"}},
    // The tables on the last blocks outside every partition.
    {.id = 270,
     .settings = "BBT Enabled = 0\n"
                 "QMP Partition 1 Start = 0\nQMP Partition 1 End = 9\nQMP Partition 1 Length = 6\n"
                 "QMP Partition 2 Start = 12\nQMP Partition 2 End = 2043\nQMP Partition 2 Length = 6\n",
     .image_blocks = 24,
     .slots = kQmpSlots,
     .read_back = ReadBack::Detection},
    // The U-Boot table in the device's last two blocks; the page check reads page 0 of every
    // block.
    {.id = 184, .settings = QMP_TWO, .image_blocks = 24, .slots = kQmpSlots, .read_back = ReadBack::Detection},
    // The list and status pages in pages 0 to 3 of block 0.
    {.id = 237,
     .settings = QMP_TWO "QMP Partition 1 Attribute = 0xFFFFFFFF\nQMP Partition 2 Attribute = 0xFFFFFFFF\n",
     .image_blocks = 24,
     .slots = kQmpSlotsNoAttribute,
     .own_pages = {{0, 0, 3}}},
    // The VJ table schemes: each socket's table in the first pages of its two highest good
    // blocks (logical blocks 2046 and 2047); the table pages carry a byte at the mark position,
    // and the image's spare areas are blank, as the scheme's mark byte must be.
    {.id = 227,
     .settings = "Hardware ECC = 0\nCheck BB Marker In DataFile = 0\n",
     .image_blocks = 16,
     .form = blank_spare},
    {.id = 244,
     .settings = "Hardware ECC = 0\nCheck BB Marker In DataFile = 0\n" QMP_TWO QMP_ATTRIBUTES_0,
     .image_blocks = 24,
     .form = blank_spare,
     .slots = kQmpSlotsAttribute0},
    {.id = 272,
     .settings = "Check BB Marker In DataFile = 0\n" QMP_TWO QMP_ATTRIBUTES_0,
     .image_blocks = 24,
     .form = blank_spare,
     .slots = kQmpSlotsAttribute0,
     .read_back = ReadBack::Detection},
    {.id = 303,
     .settings = "Check BB Marker In DataFile = 0\n" QMP_TWO QMP_ATTRIBUTES_0,
     .image_blocks = 24,
     .form = blank_spare,
     .slots = kQmpSlotsAttribute0,
     .read_back = ReadBack::Detection},
    // The ST skip: main and mirror tables on the two highest good blocks.
    {.id = 285, .settings = "", .image_blocks = 16, .read_back = ReadBack::Detection},
};

} // namespace

std::span<const Record> controller_ecc_records()
{
    return kRecords;
}

} // namespace catalogue
