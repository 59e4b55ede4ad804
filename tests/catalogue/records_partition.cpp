// The catalogue's partition schemes: the slot partitions of the QMP family and their variants,
// the v2.1 partitions, the SMP byte-addressed partitions, the EFS layouts, the schemes with a
// style per partition, the MBBS groups and the UBI layouts.
#include "catalogue/catalogue_job.h"
#include "catalogue/record_parts.h"
#include "catalogue/image_forms.h"

namespace catalogue {
namespace {

// Two v2.1 partitions (numbered from 0) over a 24-block image, the data behind a one-block
// offset (in words of main and spare areas), as in the example settings.
#define V21_TWO                                                                                                        \
    "QMP Max Partitions = 2\nQMP Data Offset = 139264\n"                                                               \
    "QMP Partition 0 Start = 0\nQMP Partition 0 End = 9\nQMP Partition 0 Length = 6\n"                                 \
    "QMP Partition 1 Start = 12\nQMP Partition 1 End = 21\nQMP Partition 1 Length = 6\n"

// Two SMP partitions in pages over a 24-block image: pages 0 to 639 (blocks 0 to 9) with 6
// blocks of data, pages 768 to 1407 (blocks 12 to 21) with 6.
#define SMP_TWO                                                                                                        \
    "SMP Partition Number = 2\n"                                                                                       \
    "SMP Partition 1 Start = 0\nSMP Partition 1 End = 639\nSMP Partition 1 Length = 384\n"                             \
    "SMP Partition 2 Start = 768\nSMP Partition 2 End = 1407\nSMP Partition 2 Length = 384\n"

#define EFS "EFS: Device Start block = 10\nEFS: Image Start block = 8\nEFS: Boot/Code Partition Size = 4\n"

// A slot-partition scheme on the two partitions, without and with an attribute per slot; a
// v2.1 scheme on its two partitions.
#define SLOT(n)                                                                                                        \
    {                                                                                                                  \
        .id = n, .settings = QMP_TWO, .image_blocks = 24, .slots = kQmpSlots                                           \
    }
#define SLOT_ATTR(n)                                                                                                   \
    {                                                                                                                  \
        .id = n, .settings = QMP_TWO QMP_ATTRIBUTES_0, .image_blocks = 24, .slots = kQmpSlotsNoAttribute               \
    }
#define V21(n)                                                                                                         \
    {                                                                                                                  \
        .id = n, .settings = V21_TWO, .image_blocks = 24                                                               \
    }

// The SMP partitions count pages.
const std::vector<KeyUnit> kSmpPages = {{"SMP Partition ", Unit::Pages}};

const Record kSlotRecords[] = {
    SLOT(26),
    SLOT(86),
    SLOT(105),
    SLOT(114),
    SLOT(116),
    SLOT(129),
    SLOT(153),
    SLOT(154),
    SLOT(167),
    SLOT(190),
    SLOT(217),
    SLOT(221),
    SLOT(231),
    SLOT(256),
    SLOT(259),
    SLOT(265),
    SLOT(276),
    SLOT(292),
    SLOT(294),
    SLOT(295),
    SLOT(296),
    SLOT(311),
    SLOT(327),
    SLOT(330),
    SLOT(331),
    SLOT(332),
    SLOT(340),
    SLOT(348),
    SLOT(354),
    SLOT(355),
    SLOT(356),
    SLOT(358),
    SLOT_ATTR(334),
    SLOT_ATTR(347),
    SLOT_ATTR(373),
    SLOT_ATTR(379),
    SLOT_ATTR(380),
    SLOT_ATTR(382),
    // Attribute 2: skip.
    {.id = 339,
     .settings = QMP_TWO "QMP Partition 1 Attribute = 2\nQMP Partition 2 Attribute = 2\n",
     .image_blocks = 24,
     .slots = kQmpSlotsNoAttribute},
    // Its own check of pages 0 and 1 of every block, read back by the next job: a block whose
    // main byte 0 reads 0x00 there is bad, so the image leaves that byte blank.
    {.id = 219,
     .settings = QMP_TWO,
     .image_blocks = 24,
     .form = blank_main_byte0,
     .slots = kQmpSlots,
     .read_back = ReadBack::Detection},
    // Its own page 0 of block 0 (the boot loader's block list) carries a byte at the mark position.
    {.id = 261,
     .settings = QMP_TWO "Check BB Marker In DataFile = 0\n",
     .image_blocks = 24,
     .slots = kQmpSlots,
     .own_pages = {{0, 0, 0}}},
    // Keys of their own.
    {.id = 136,
     .settings = "IMP Partition 1 Start = 0\nIMP Partition 1 End = 9\nIMP Partition 1 Length = 6\n"
                 "IMP Partition 2 Start = 12\nIMP Partition 2 End = 21\nIMP Partition 2 Length = 6\n",
     .image_blocks = 24,
     .slots = {.name = "IMP Partition %u", .first = 1, .last = 16}},
    {.id = 283,
     .settings = "MMP Partition 1 Start = 0\nMMP Partition 1 End = 9\nMMP Partition 1 Length = 6\n"
                 "MMP Partition 2 Start = 12\nMMP Partition 2 End = 21\nMMP Partition 2 Length = 6\n",
     .image_blocks = 24,
     .slots = {.name = "MMP Partition %u", .first = 1, .last = 16}},
    // The example's partitions: partition 1 in place (attribute 0), partition 2 skipping.
    {.id = 337,
     .settings = "QMP Partition 1 Start = 0\nQMP Partition 1 End = 7\nQMP Partition 1 Length = 6\n"
                 "QMP Partition 1 Attribute = 0\n"
                 "QMP Partition 2 Start = 8\nQMP Partition 2 End = 23\nQMP Partition 2 Length = 10\n"
                 "QMP Partition 2 Attribute = 1\n",
     .image_blocks = 24,
     .slots = kQmpSlotsNoAttribute},
};

const Record kOtherRecords[] = {
    // v2.1 partitions; the data offset counts whole blocks of main and spare words.
    V21(115),
    V21(182),
    V21(266),
    V21(293),
    V21(298),
    {.id = 306, .settings = V21_TWO, .image_blocks = 24, .data_offset_less = 1},
    V21(352),
    V21(369),
    // The attribute caps each partition's bad blocks.
    {.id = 316,
     .settings = V21_TWO "QMP Partition 0 Attribute = 4\nQMP Partition 1 Attribute = 4\n",
     .image_blocks = 24},
    // The EFS layouts: boot/code from device block 0, the file system from device block 10.
    {.id = 9, .settings = EFS, .image_blocks = 24},
    {.id = 43, .settings = EFS, .image_blocks = 24},
    // Id 56 fails a socket that lists more bad blocks anywhere on the device than the padding
    // (Device Start block - Boot/Code Partition Size) holds.
    {.id = 56,
     .settings = EFS,
     .image_blocks = 24,
     .bad_limit =
         [](const sim::Settings& s) {
             const u32 start = s.number_or("EFS: Device Start block", 0);
             const u32 boot = s.number_or("EFS: Boot/Code Partition Size", 0);
             return start > boot ? start - boot : 0u;
         }},
    // SMP partitions in pages.
    {.id = 66, .settings = SMP_TWO, .image_blocks = 24, .units = kSmpPages},
    {.id = 149, .settings = SMP_TWO, .image_blocks = 24, .units = kSmpPages},
    {.id = 215, .settings = SMP_TWO, .image_blocks = 24, .units = kSmpPages},
    // Boot area 0 to 3 with copies of image block 0 on its first three good blocks (in place of
    // image blocks 1 to 3), then a partition of blocks 6 to 15.
    {.id = 120,
     .settings = "SMP Partition Number = 2\n"
                 "SMP Partition 1 Start = 0\nSMP Partition 1 End = 255\nSMP Partition 1 Length = 0\n"
                 "SMP Partition 2 Start = 384\nSMP Partition 2 End = 1023\nSMP Partition 2 Length = 320\n",
     .image_blocks = 16,
     .own_pages = {{1, 0, 63}, {2, 0, 63}, {3, 0, 63}},
     .units = kSmpPages},
    // One partition of blocks 0 to 23 with 16 blocks of data and at least 20 good blocks. Its End
    // block 23 is blank in the image: with data there, any bad block in the partition would push
    // it out of the partition and fail the socket.
    {.id = 343,
     .settings = "SMP Partition Number = 1\n"
                 "SMP Partition 1 Start = 0\nSMP Partition 1 End = 1535\nSMP Partition 1 Length = 1024\n"
                 "SMP Partition 1 GoodBlockNum = 20\n",
     .image_blocks = 24,
     .data_blocks = 23,
     .units = kSmpPages},
    // The boot area 0 to 7 and a file system of 16 blocks from block 8.
    {.id = 203, .settings = "Wyvane FileSystem Partition Length = 16\n", .image_blocks = 24},
    // A style per partition: two skipping up from their first block, and a map partition
    // (blocks 22 and 23, skipping down from its last) whose blocks carry each socket's map in
    // page 0 and which the next job reads back.
    {.id = 156,
     .settings = "QMP Partition 1 Start = 0\nQMP Partition 1 End = 9\nQMP Partition 1 Length = 6\n"
                 "QMP Partition 1 Attribute = 0xFFFF0001\n"
                 "QMP Partition 2 Start = 12\nQMP Partition 2 End = 21\nQMP Partition 2 Length = 6\n"
                 "QMP Partition 2 Attribute = 0xFFFF0001\n"
                 "QMP Partition 3 Start = 22\nQMP Partition 3 End = 23\nQMP Partition 3 Length = 2\n"
                 "QMP Partition 3 Attribute = 0xFFFF0002\n",
     .image_blocks = 24,
     .slots = kQmpSlotsNoAttribute,
     .read_back = ReadBack::Detection,
     .own_pages = {{22, 0, 0}, {23, 0, 0}}},
    // Partitions at positions in main-area bytes: 10 blocks at 0, 5 blocks at block 100.
    {.id = 213,
     .settings = "Partition 0 Physical Start = 0\nPartition 0 Data Size = 1310720\n"
                 "Partition 1 Physical Start = 13107200\nPartition 1 Data Size = 655360\n",
     .image_blocks = 16,
     .units = {{"Partition ", Unit::MainBytes}}},
    // Boot code 0 to 9 with 2 reserve blocks, tokens 10 to 49 with 5, the OS from 50.
    {.id = 93,
     .settings = "ZMP: BootCode Parition MaxBB = 2\nZMP: Tokens Parition MaxBB = 5\n"
                 "ZMP: Tokens Parition Physical Block starts = 10\nZMP: OS Image Parition Physical Block starts = 50\n",
     .image_blocks = 60},
    // MBBS groups: slot 0 in place on blocks 0 to 8 with 6 blocks of data, slot 1 from block 12
    // with 6 in 10 blocks; the tables in the reserve at the device's end.
    {.id = 243,
     .settings =
         "ALG_MBBS: Partition 0 Start = 0\nALG_MBBS: Partition 0 Length = 6\nALG_MBBS: Partition 0 Size = 9\n"
         "ALG_MBBS: Partition 1 Start = 12\nALG_MBBS: Partition 1 Length = 6\nALG_MBBS: Partition 1 Size = 10\n",
     .image_blocks = 24},
    // Slot 0 with one U-Boot group of data (blocks 0 to 2): the example's bad blocks 5 and 6 in
    // it hold none, so every socket passes the first job and comes to the second with its
    // tables (a socket without one fails every socket there with detection 1).
    {.id = 249,
     .settings = "ALG_MBBS: Partition 0 Start = 0\nALG_MBBS: Partition 0 Length = 3\nALG_MBBS: Partition 0 Size = 9\n"
                 "ALG_MBBS: Partition 1 Start = 12\nALG_MBBS: Partition 1 Length = 6\nALG_MBBS: Partition 1 Size = 10\n"
                 "bad block detection = 2\n",
     .image_blocks = 24,
     .read_back = ReadBack::Detection,
     // Slot 0 is the in-place U-Boot group: each of its groups of 3 blocks needs a good block,
     // whether it holds data or not.
     .kept_areas = {"ALG_MBBS: Partition 0"}},
    // UBI: the partition header in image block 0.
    {.id = 250, .settings = "", .image_blocks = 9, .form = ubi_header},
    {.id = 260, .settings = "", .image_blocks = 9, .form = ubi_header},
    {.id = 282, .settings = "", .image_blocks = 9, .form = ubi_header},
};

} // namespace

std::span<const Record> partition_records()
{
    return kSlotRecords;
}
std::span<const Record> partition_other_records()
{
    return kOtherRecords;
}

} // namespace catalogue
