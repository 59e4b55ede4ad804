// The catalogue's flash-translation-layer schemes: GBBM, XSR, FlashFX, PocketMory, MTK,
// Windows CE, ZoFFS and Segger layouts, and the composites.
#include <algorithm>

#include "catalogue/catalogue_job.h"
#include "catalogue/image_forms.h"

namespace catalogue {
namespace {

// The GBBM areas of the GBBM 2.2 tests: the UBA from device block 1980 (image blocks 0 to 35 on
// 1980 to 2015), the unlocked area from 1990, the RBA on 2016 to 2047; the six special blocks
// are image blocks 36 to 41.
#define GBBM_AREAS                                                                                                     \
    "UBA area: Start block = 1980\nUnlocked area: Start block = 1990\nRBA area: Start block = 2016\n"                  \
    "RBA area: Number of blocks = 32\nOS: Start block = 0\nOS: Number of blocks = 0\n"
// Twenty bytes of 0x5A, thirteen times: the 260 bytes of an EPIA information record.
#define EPIA_20 "5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A "
#define EPIA_260 EPIA_20 EPIA_20 EPIA_20 EPIA_20 EPIA_20 EPIA_20 EPIA_20 EPIA_20 EPIA_20 EPIA_20 EPIA_20 EPIA_20 EPIA_20
// The SMD image format's partition list and EPIA record.
#define SMD_PARTITIONS                                                                                                 \
    "NumOfPartEntry = 3\n"                                                                                             \
    "Partition 1 ID = 1\nPartition 1 Attribute = 2\nPartition 1 Start = 0\nPartition 1 Length = 10\n"                  \
    "Partition 2 ID = 2\nPartition 2 Attribute = 0\nPartition 2 Start = 10\nPartition 2 Length = 20\n"                 \
    "Partition 3 ID = 0x33\nPartition 3 Attribute = 1\nPartition 3 Start = 30\nPartition 3 Length = 0x12345678\n"      \
    "EPIAID = 0x5A5A0102\nEPIASize = 0x00012345\nEPIAInf1 = hex: " EPIA_260 "\nEPIAInf2 = hex: " EPIA_260 "\n"

// The six special blocks (image blocks 36 to 41): the control blocks, whose pages the scheme
// builds.
const std::vector<Pages> kGbbmSpecial = {{36, 0, 63}, {37, 0, 63}, {38, 0, 63}, {39, 0, 63}, {40, 0, 63}, {41, 0, 63}};

// The reserve holds the replacements and the six special blocks: a socket with more bad blocks
// than "RBA area: Number of blocks" less six fails.
u32 gbbm_limit(const sim::Settings& settings)
{
    const u32 rba = settings.number_or("RBA area: Number of blocks", 0);
    return rba > 6 ? rba - 6 : 0;
}

u32 ffx33_limit(const sim::Settings& settings)
{
    const u32 max = settings.number_or("BB: max allowed", 48);
    const u32 reserve = max < 2048 ? max : 48;
    return reserve > 2 ? reserve - 2 : 0;
}

// The reserve's blocks, from partition 6's start up to its end and to partition 7's start.
u32 pocketmory_limit(const sim::Settings& settings)
{
    const u32 start = settings.number_or("PocketMory 6 Start", 0);
    const u32 end = settings.number_or("PocketMory 6 End", 0);
    const u32 next = settings.number_or("PocketMory 7 Start", 0);
    return end > start && next > start ? std::min(end, next) - start : 0;
}

const Record kRecords[] = {
    // The families' examples, with the images their tests run. GBBM2 UPCB: the last three image
    // blocks are the control blocks, whose pages the scheme builds.
    {.id = 28,
     .settings = "",
     .image_blocks = 39,
     .own_pages = {{36, 0, 63}, {37, 0, 63}, {38, 0, 63}},
     .example = "gbbm.txt",
     .kept_areas = {"RBA area:"},
     .bad_limit = gbbm_limit},
    // The partitions are records of the partition page: the image is laid block for block, but
    // for the boot area's blocks behind "BootCode SizeBlock" (6), padding for the boot code's bad
    // blocks, whatever a partition record covers.
    {.id = 172,
     .settings = "",
     .image_blocks = 24,
     .example = "xsr.txt",
     .kept_areas = {"RBA area:"},
     .bad_limit = gbbm_limit,
     .unlaid = {{6, 7}}},
    {.id = 76, .settings = "", .image_blocks = 8, .example = "flashfx.txt"},
    // The VFL context page of partition 5 (page 0 of block 64) is the scheme's. The reserve
    // (partition 6) replaces every bad block of partitions 4 and 7, their blank tails too (the
    // file system takes the whole partitions): its size is the socket's limit. The TOC, the
    // slots of partition 5 and the reserve are the layout's own areas.
    {.id = 111,
     .settings = "",
     .image_blocks = 110,
     .own_pages = {{64, 0, 0}},
     .example = "pocketmory.txt",
     .kept_areas = {"PocketMory 2", "PocketMory 5", "PocketMory 6"},
     .bad_limit = pocketmory_limit},
    // The scheme's pages: the block-0 header page, the partition table page (last page of the
    // second partition's first block), its block table page, and the pattern pages of the two
    // regions (logical blocks 32 and 33).
    {.id = 99,
     .settings = "",
     .image_blocks = 35,
     .form = mtk_placement,
     .own_pages = {{0, 0, 0}, {4, 0, 0}, {4, 63, 63}, {32, 0, 0}, {33, 0, 0}},
     .example = "mtk.txt"},
    // The image shifted down one page, its first page on each socket's table block; the
    // devices carry their bad-block mark in spare byte 2: the image's mark bytes are blank.
    // Windows CE: a socket fails once its count of bad blocks reaches "BB: max allowed", and a bad
    // block among the replacement candidates below the table block counts twice.
    {.id = 16,
     .settings = "",
     .image_blocks = 8,
     .form = blank_spare_head,
     .example = "windows-ce.txt",
     .bad_limit = [](const sim::Settings& s) {
         const u32 max = s.number_or("BB: max allowed", 40);
         return max > 0 ? (max - 1) / 2 : 0;
     }},
    // GBBM 2.2 for partition-information files: the partition list in main-area bytes.
    {.id = 77,
     .settings = GBBM_AREAS
     "Partition Table Format start size = 1\n"
     "Partition 1 ID = 1\nPartition 1 Attribute = 2\nPartition 1 Start = 0\nPartition 1 Length = 1310720\n"
     "Partition 2 ID = 2\nPartition 2 Attribute = 0\nPartition 2 Start = 1310725\nPartition 2 Length = 2621440\n"
     "Partition 3 ID = 0x33\nPartition 3 Attribute = 1\nPartition 3 Start = 3932160\nPartition 3 Length = 196608\n",
     .image_blocks = 42,
     .own_pages = kGbbmSpecial,
     .kept_areas = {"RBA area:"},
     .bad_limit = gbbm_limit,
     .units = {{"Partition ", Unit::MainBytes}}},
    // GBBM 2.2 for the SMD image format, and its QOLT variant.
    {.id = 95,
     .settings = GBBM_AREAS SMD_PARTITIONS,
     .image_blocks = 42,
     .own_pages = kGbbmSpecial,
     .kept_areas = {"RBA area:"},
     .bad_limit = gbbm_limit},
    {.id = 112,
     .settings = GBBM_AREAS SMD_PARTITIONS,
     .image_blocks = 42,
     .own_pages = kGbbmSpecial,
     .kept_areas = {"RBA area:"},
     .bad_limit = gbbm_limit},
    // The reserve ("BB: max allowed" blocks, the device's 40 without the setting) holds the two
    // map blocks: a socket lists at most two fewer bad blocks.
    {.id = 141,
     .settings = "",
     .image_blocks = 16,
     .bad_limit = [](const sim::Settings& s) {
         const u32 reserve = s.number_or("BB: max allowed", 40);
         return reserve > 2 ? reserve - 2 : 0u;
     }},
    {.id = 142, .settings = "", .image_blocks = 16},
    // MTK FDM 4.5 on the MTK example's partitions (its keys: MRFlag and "Max blocks"). The
    // scheme's pages: the block-0 header page, the FOTA list header, space and list pages of
    // the second partition's first block, and the regions' pattern pages (blocks 12 and 13).
    {.id = 157,
     .settings = "Version = 0\nFeature set = 0\n"
                 "MTK Partition 1 Start = 0\nMTK Partition 1 Size = 4\nMTK Partition 1 CodeFlag = 1\n"
                 "MTK Partition 1 MRFlag = 0\nMTK Partition 1 Max blocks = 0\n"
                 "MTK Partition 2 Start = 4\nMTK Partition 2 Size = 6\nMTK Partition 2 CodeFlag = 1\n"
                 "MTK Partition 2 MRFlag = 0\nMTK Partition 2 Max blocks = 0\n"
                 "MTK Partition 3 Start = 12\nMTK Partition 3 Size = 512\nMTK Partition 3 CodeFlag = 0\n"
                 "MTK Partition 3 MRFlag = 20\nMTK Partition 3 Max blocks = 0\n",
     .image_blocks = 35,
     .form = mtk_placement,
     .slots = {.name = "MTK Partition %u",
               .first = 1,
               .last = 16,
               .unused = "Start = 0xFFFFFFFF, Size = 0, CodeFlag = 0, MRFlag = 0, Max blocks = 0"},
     .own_pages = {{0, 0, 0}, {4, 0, 2}, {12, 0, 0}, {13, 0, 0}}},
    // ZoFFS: version 0, six boot-code blocks.
    {.id = 163, .settings = "ZoFFS Version = 0\nBootCode SizeBlock = 6\n", .image_blocks = 16},
    // MTK JNV, FMD 4.x format 2: header blocks 0 and 1, partitions from block 2 on, the
    // file-system area from image block 16 on physical blocks 40 to 295, its map table (ten
    // blocks) in image block 27. The scheme's pages: block 2's page 0 (patched with block 3's
    // place), the list header, space and list pages of partition 1's first block (4), the block
    // table page of partition 3 (9) and the pattern page (26).
    {.id = 178,
     .settings = "FMD Version = 0x400\nECC Version = 1\nFeature set = 2\nMap Table Offset = 3762304\n"
                 "FielSystem Start Block = 16\nFielSystem Start Physical Block = 40\n"
                 "FileSystem Physical number of Blocks = 256\nMax Partitions = 5\n"
                 "MTK Partition 0 Start = 2\nMTK Partition 0 Size = 2\nMTK Partition 0 Attribute = 0\nMTK Partition 0 "
                 "Max Blks = 0\n"
                 "MTK Partition 1 Start = 4\nMTK Partition 1 Size = 2\nMTK Partition 1 Attribute = 0\nMTK Partition 1 "
                 "Max Blks = 0\n"
                 "MTK Partition 2 Start = 6\nMTK Partition 2 Size = 3\nMTK Partition 2 Attribute = 8\nMTK Partition 2 "
                 "Max Blks = 6\n"
                 "MTK Partition 3 Start = 9\nMTK Partition 3 Size = 3\nMTK Partition 3 Attribute = 1\nMTK Partition 3 "
                 "Max Blks = 0\n"
                 "MTK Partition 4 Start = 12\nMTK Partition 4 Size = 2\nMTK Partition 4 Attribute = 0xA\nMTK Partition "
                 "4 Max Blks = 0\n",
     .image_blocks = 28,
     .form = jnv_map_table,
     .own_pages = {{2, 0, 0}, {4, 0, 2}, {9, 0, 0}, {26, 0, 0}}},
    // MTK JNV V306, FMD 5 format 1: header block 0 with the code block table, partitions from
    // block 1 on (a U-Image, a rotated one with a block table, a B-Image), the file-system disk
    // from block 13 with its region header there and its map block 14; the Ex-Header split over
    // pages 1 and 2 of blocks 3 and 4. The scheme's pages: the first partition's first page
    // (patched with its places), the Ex-Header pages, the list header, space and list pages of
    // the third partition's first block (5), and the rotated partition's block table page (8).
    {.id = 185,
     .settings = "FMD Version = 0x500\nECC Version = 2\nFeature set = 1\nMap Table Offset = 4096\n"
                 "Ex-Header Block = 0x40003\nEx-Header Addr = 4048\nMax Partitions = 7\n"
                 "MTK Partition 0 Start = 1\nMTK Partition 0 Size = 2\nMTK Partition 0 Attribute = 0\nMTK Partition 0 "
                 "Max Blks = 0\n"
                 "MTK Partition 1 Start = 3\nMTK Partition 1 Size = 2\nMTK Partition 1 Attribute = 0\nMTK Partition 1 "
                 "Max Blks = 0\n"
                 "MTK Partition 2 Start = 5\nMTK Partition 2 Size = 1\nMTK Partition 2 Attribute = 0\nMTK Partition 2 "
                 "Max Blks = 0\n"
                 "MTK Partition 3 Start = 6\nMTK Partition 3 Size = 2\nMTK Partition 3 Attribute = 0x10\nMTK Partition "
                 "3 Max Blks = 0\n"
                 "MTK Partition 4 Start = 8\nMTK Partition 4 Size = 3\nMTK Partition 4 Attribute = 0x40\nMTK Partition "
                 "4 Max Blks = 6\n"
                 "MTK Partition 5 Start = 11\nMTK Partition 5 Size = 2\nMTK Partition 5 Attribute = 0x80\nMTK "
                 "Partition 5 Max Blks = 0\n"
                 "MTK Partition 6 Start = 13\nMTK Partition 6 Size = 12\nMTK Partition 6 Attribute = 0x4\nMTK "
                 "Partition 6 Max Blks = 0\n",
     .image_blocks = 25,
     .form = jnv_v306_image,
     .own_pages = {{1, 0, 0}, {3, 1, 2}, {4, 1, 2}, {5, 0, 2}, {8, 0, 0}}},
    // MTK JNV V310 on an IM file; its pages go to the devices in the sector layout.
    {.id = 232,
     .settings = "",
     .image_blocks = 24,
     .form = mtk_v310_im,
     .read_back = ReadBack::Detection,
     .transformed = true},
    // FlashFX Pro 3.3: the reserved area ("BB: max allowed" blocks below the device's 2048, else
    // 48) holds both header blocks, so it offers two replacements fewer than its size; a
    // replacement below it would land on a user block.
    {.id = 206, .settings = "", .image_blocks = 16, .bad_limit = ffx33_limit},
    {.id = 208, .settings = "", .image_blocks = 16, .bad_limit = ffx33_limit},
    {.id = 210, .settings = "", .image_blocks = 16},
    {.id = 212, .settings = "", .image_blocks = 16},
    // FlashFX Tera: the 3.3 layout, its header pages with codes of their own.
    {.id = 263, .settings = "ECC store from = 32\n", .image_blocks = 16, .bad_limit = ffx33_limit},
    // The v2.1 partitions (data from the image's start) with the FlashFX 4 layout.
    {.id = 279,
     .settings = "QMP Max Partitions = 2\nQMP Data Offset = 0\n"
                 "QMP Partition 0 Start = 0\nQMP Partition 0 End = 9\nQMP Partition 0 Length = 6\n"
                 "QMP Partition 1 Start = 12\nQMP Partition 1 End = 21\nQMP Partition 1 Length = 6\n",
     .image_blocks = 24,
     // The last partition is the FlashFX area, from its Start to the device's end.
     .uncounted = {"QMP Partition 1"}},
    {.id = 310, .settings = "", .image_blocks = 16},
    {.id = 317, .settings = "", .image_blocks = 16},
};

} // namespace

std::span<const Record> ftl_records()
{
    return kRecords;
}

} // namespace catalogue
