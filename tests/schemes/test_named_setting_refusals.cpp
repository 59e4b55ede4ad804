// Refusals at Initialize whose own text names neither a setting nor an image block: each keeps
// its text, and the event log names beside it the setting, its value and what it asks for (or
// the image block and page the refusal is about), before any device is erased or programmed.
// "BB: max allowed" above the entries a scheme's list page holds (the FS map of 11, the table
// page of 39, the EFFS page of 166), a Max span of 185 that leaves a code partition without
// entries of the image's code block table, an iMX DBBT template page without its signature, and
// a reserve that with 174's table blocks outgrows the device, a "Bad Block Marker Offset" on or
// past the end of a mark list, 163's boot code past its boot area, 173's image without its
// table page, 185's U-Image that no B-Image closes before the last code partition, and 270's
// last partition over the table blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/endian.h"
#include "schemes/ftl/jnv_settings.h"
#include "schemes/partition/slot_jobs.h"
#include "support/RefusalJobs.h"

using namespace testsupport;
using jnvtest::JnvPart;

namespace {

struct Refusal {
    const char* what;
    u32 id;
    u32 image_blocks;
    std::function<void(nandjob::JobInput&)> set;
    const char* message;
    const char* file;
    u16 line;
    std::string named; // the event-log line beside the refusal
    u32 code = 553;
};

std::function<void(nandjob::JobInput&)> MaxAllowed(u32 value)
{
    return [value](nandjob::JobInput& input) { input.settings.set_number("BB: max allowed", value); };
}

std::string RoomLine(u32 value, u32 room)
{
    return "\"BB: max allowed\" = " + std::to_string(value) + ": the page holds a list of " + std::to_string(room) +
           " bad blocks at most.";
}

// Scheme 185 with FMD 5, format 1: partition 0's blocks 1 and 2 on the first good blocks (0 and
// 1), the others taking entries of the code block table at main-data offset 4096 (entry t = t
// below 4, else 40 + 2t) from the one behind block 1's; partition 3 five entries behind
// partition 2, whose End meets its Start; `max3` is partition 3's Max span. Partition 3 is a
// U-Image, which partition 5 closes as a B-Image unless `attr5` says otherwise.
std::function<void(nandjob::JobInput&)> Jnv306(u32 max3, u32 attr5 = 0x80)
{
    return [max3, attr5](nandjob::JobInput& input) {
        constexpr u32 kTable = 4096;
        sim::Settings& s = input.settings;
        s.set_number("FMD Version", 0x500);
        s.set_number("ECC Version", 2);
        s.set_number("Feature set", 1);
        s.set_number("Map Table Offset", kTable);
        s.set_number("Ex-Header Block", 3 | (4 << 16));
        s.set_number("Ex-Header Addr", 2048 + 2000);
        jnvtest::set_jnv_partitions(s, {{1, 2, 0},
                                        {3, 2, 0},
                                        {5, 1, 0},
                                        {6, 2, 0x10, max3},
                                        {8, 3, 0x40, 6},
                                        {11, 2, attr5},
                                        {13, 12, 0x4}});
        std::vector<u8>& image = *input.image;
        for (u32 t = 0; t < 2048; ++t) {
            const u32 o = kTable + 4 + 4 * t;
            store_le32(&image[o + o / kJobMain * (kJobPage - kJobMain)], t < 4 ? t : 40 + 2 * t);
        }
        // The FS region's header and its sixteen entries in block 13.
        u8* region = &image[std::size_t{13} * kJobPages * kJobPage];
        const u32 header[12] = {1, 2, 16, 10, 0, 10, 0, 64, 0, 0, 0, 0};
        const u32 groups[6] = {0, 1, 0, 1, 0, 0};
        for (u32 w = 0; w < 12; ++w)
            store_le32(region + 4 * w, header[w]);
        for (u32 i = 0; i < 16; ++i)
            store_le32(region + 48 + 4 * i, i < 10 ? (100 + i) << 8 | (i & 1) : (100 + i) << 8 | groups[i - 10]);
    };
}

// The J5 layout with the DBBT built from the image's template, page 0 of block 8.
std::function<void(nandjob::JobInput&)> J5()
{
    return [](nandjob::JobInput& input) {
        slottest::set_slots(input.settings, {{0, 19, 20}, {24, 27, 4}, {28, 47, 16}});
        input.settings.set_number("iMX DBBT Create?", 1);
    };
}

// Partitions 0 .. 9 and 2040 .. 2047 (the table area of the GMPF schemes), and a marked
// "Bad Block Marker Offset".
std::function<void(nandjob::JobInput&)> MarkerOffset(u32 offset)
{
    return [offset](nandjob::JobInput& input) {
        slottest::set_slots(input.settings, {{0, 9, 6}, {2040, 2047, 4}});
        input.settings.set_number("Special BB Mark Valid", 1);
        input.settings.set_number("Bad Block Marker Offset", offset);
    };
}

std::function<void(nandjob::JobInput&)> Slots(std::vector<slottest::Slot> slots)
{
    return [slots](nandjob::JobInput& input) { slottest::set_slots(input.settings, slots); };
}

const char* const kTableEnds =
    "The code block table ends before every code block has its entry, on a device without bad blocks.";
const char* const kTemplateLine = "Image block 8 page 0, the DBBT template (\"iMX DBBT Create?\" = 1, placed by \"iMX "
                                  "FCB Copies\" = 8), does not carry \"DBBT\" at bytes 16 to 19.";

const Refusal kRefusals[] = {
    // Page 0 of block 0, main and spare: 8 image bytes, then 4 bytes an entry.
    {"11: the FS map past its page", 11, 16, MaxAllowed(543), "FS map exceeds page size.", "..\\BBMgr_FS", 0,
     RoomLine(543, (2176 - 8) / 4)},
    // The main area of page 15: the marker and the count, 4 bytes an entry, the closing marker.
    {"39: the table page's list past its main area", 39, 16, MaxAllowed(510),
     "Too many bad blocks for the bad block table page.", "..\\BBMgr_Skip_Zubrel", 0,
     RoomLine(510, (2048 - 8 - 4) / 4)},
    // The CRC's area of 2048 bytes: 10 bytes of header, 2 bytes an entry.
    {"166: the EFFS list past the CRC's area", 166, 16, MaxAllowed(1020),
     "Too many bad blocks for the EFFS bad block page.", "..\\BBMgr_Skip_HCC_EFFS", 0,
     RoomLine(1020, (2048 - 10) / 2)},
    // Partitions 1 and 2 take entries 2 to 4, partition 3 (blocks 6, 7) entries 10 and 11; its
    // Max span starts partition 4 at entry 10 + 2048, past the table's 2048 entries (read from
    // image block 0 page 2).
    {"185: a Max span past the code block table", 185, 25, Jnv306(2048), kTableEnds, "..\\BBMgr_MTK_JNV_V306", 507,
     "Image block 8 of MTK Partition 4 finds no entry in the code block table of 2048 entries (from image block 0 "
     "page 2): \"MTK Partition 3 Max Blks\" = 2048 starts its entries at entry 2058."},
    // The template block lies past an image cut to 7 blocks (the job's image windows give
    // erased bytes there); in a whole image the pattern lacks the signature.
    {"374: the template past the image", 374, 7, J5(), "Image:\tDBBT signature incorrect",
     "..\\BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5", 287, kTemplateLine},
    // The reserve of "BB: max allowed" blocks and the five table blocks past the device's 2048.
    {"174: the reserve and the tables past the device", 174, 16, MaxAllowed(2047),
     "Geometry not supportted by this BBM", "..\\BBMgr_Fennrick_NAND", 118,
     "\"BB: max allowed\" = 2047: the reserve and the 5 table blocks need more than the layout's 2048 blocks."},
    {"342: a template without the signature", 342, 48, J5(), "Image:\tDBBT signature incorrect",
     "..\\BBMgr_Skip_DBBT_MPF_iMX6_J5", 287, kTemplateLine},
    // A mark list of 64 entries, the last the end code: the offset names entries 0 to 62.
    {"190: a mark offset on the list's end code", 190, 16, MarkerOffset(63),
     "the value of 'Bad Block Marker Offset' is over range!", "..\\BBMgr_OstrelMPF", 318,
     "\"Bad Block Marker Offset\" = 63: the mark list takes an offset below 63."},
    {"381: a mark offset on the list's end code", 381, 16, MarkerOffset(63),
     "the value of 'Bad Block Marker Offset' is over range!", "..\\BBMgr_GMPF_NFC_IMX25_BBT_HW_ECC", 398,
     "\"Bad Block Marker Offset\" = 63: the mark list takes an offset below 63."},
    {"163: a boot code past the boot area", 163, 16,
     [](nandjob::JobInput& input) {
         input.settings.set_number("ZoFFS Version", 2);
         input.settings.set_number("BootCode SizeBlock", 9);
     },
     "bootloader block size overlaps with ZoFFS area", "..\\BBMgr_ZoFFS_ADI", 124,
     "\"BootCode SizeBlock\" = 9: the boot area holds 8 blocks."},
    // The table page comes from the image's last device block, past an image of 16 blocks.
    {"173: no table in the image", 173, 16, Slots({{0, 2039, 2000}, {2040, 2047, 4}}),
     "Bbt0 Signature not found in image.bin", "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT", 703,
     "Image block 2047 page 0, the bad block table page the image brings, does not start with \"Bbt0\", version 1.",
     552},
    {"185: a U-Image before the last code partition", 185, 25, Jnv306(0, 0),
     "U-Image is not the last code image", "..\\BBMgr_MTK_JNV_V306", 658,
     "\"MTK Partition 3 Attribute\" = 0x10 marks a U-Image, but MTK Partition 5 is the last code partition."},
    {"270: no room for the tables above the last partition", 270, 16, Slots({{0, 9, 6}, {10, 2046, 5}}),
     "There are no enough blocks for BBTs.", "..\\BBMgr_GMPF_NFC_IMX27_BBT", 288,
     "\"QMP Partition 2 End\" = 2046: the bad block tables take the device's last 4 blocks, 2044 to 2047, so it "
     "must be 2043 or below."},
};

} // namespace

TEST(NamedSettingRefusals, RefusalTextKeptAndTheSettingNamedBesideIt)
{
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.what);
        std::vector<u32> data(r.image_blocks);
        for (u32 b = 0; b < r.image_blocks; ++b)
            data[b] = b;
        nandjob::JobInput input = JobOf(r.id, r.image_blocks, data, {});
        r.set(input);
        nandjob::JobOutcome out;
        ExpectRefusedUntouched(std::move(input), r.message, r.file, r.code, &out);
        ASSERT_TRUE(out.error.has_value());
        EXPECT_EQ(out.error->line, r.line);
        EXPECT_NE(out.event_log.find(r.named), std::string::npos) << out.event_log;
    }
}
