// Layouts of the family's partition schemes that every socket would fail, refused by a whole
// job at Initialize with error 553 and a text naming the partition, before any device is erased
// or programmed: a used partition whose End lies past the device (0xFFFFFFFF, which the layout
// checks let pass, or the device's block count where the scheme's End check lets it pass), a
// table partition with fewer blocks than its table takes, and one whose data leaves the
// mirror table's block out. A job without "BBT Enabled" writes no table and says so.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/RefusalJobs.h"
#include "tests/schemes/partition/layout_jobs.h"

using namespace testsupport;
using slottest::Slot;

namespace {
constexpr u32 kNone = 0xFFFFFFFF;

struct Refusal {
    u32 id;
    std::vector<Slot> slots;
    std::vector<std::pair<std::string, u32>> numbers;
    const char* message;
    const char* file;
};

const char* const kNoEnd = "QMP Partition 2 End 4294967295 exceeds device size.";
const std::vector<Slot> kWithoutEnd = {{0, 15, 12}, {20, kNone, 5}};
const std::vector<std::pair<std::string, u32>> kTables = {{"BBT Enabled", 0}};
const char* const kNoMirror = "QMP Partition 2 holds the bad block table and its mirror: its data must cover the "
                              "device's last two blocks (a Length of 2 or more).";

const Refusal kRefusals[] = {
    // The partition End past the device.
    {220, kWithoutEnd, kTables, kNoEnd, "..\\BBMgr_GMPF_NFC_IMX35_BBT"},
    {220, kWithoutEnd, {{"BBT Enabled", 1}}, kNoEnd, "..\\BBMgr_GMPF_NFC_IMX35_BBT"},
    {173, kWithoutEnd, {}, kNoEnd, "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT"},
    {234, kWithoutEnd, kTables, kNoEnd, "..\\BBMgr_MPF_MECC"},
    {252, kWithoutEnd, {}, kNoEnd, "..\\BBMgr_GMPF_NFC_IMX25_BBT"},
    {257, kWithoutEnd, {}, kNoEnd, "..\\BBMgr_MPF_IECC"},
    {270, kWithoutEnd, {}, kNoEnd, "..\\BBMgr_GMPF_NFC_IMX27_BBT"},
    {284, kWithoutEnd, {}, kNoEnd, "..\\BBMgr_MPF_DaVinci"},
    {289, kWithoutEnd, kTables, kNoEnd, "..\\BBMgr_GMPF_Xilinx_ECC_BBT"},
    {304, kWithoutEnd, kTables, kNoEnd, "..\\BBMgr_GMPF_BCH24_45_ECC_BBT"},
    {318, kWithoutEnd, kTables, kNoEnd, "..\\BBMgr_MPF_DaVinci_BBT"},
    {351, kWithoutEnd, kTables, kNoEnd, "..\\BBMgr_GMPF_NFC_IMX35_BBT"}, // 220 under another id
    {381, kWithoutEnd, {}, kNoEnd, "..\\BBMgr_GMPF_NFC_IMX25_BBT_HW_ECC"},
    // 184's generic base refuses it, in its own words.
    {184, kWithoutEnd, {}, "Partition 2 End 4294967295 lies past the device.", "..\\BBMgr_GenericMPF"},
    {184, {{0, 15, 12}, {20, 2048, 5}}, {}, "Partition 2 End 2048 lies past the device.", "..\\BBMgr_GenericMPF"},
    {237, kWithoutEnd, {}, kNoEnd, "..\\BBMgr_Skip_MPF_WFRN"},
    // A table partition of one block: the main table and the mirror need two (234 and the
    // schemes that read no table back), the table block of 173 a block above the Start; the
    // i.MX25 table area four.
    {234, {{0, 15, 12}, {2047, 2047, 1}}, kTables, "QMP Partition 2 holds the bad block table: it needs 2 blocks or more.",
     "..\\BBMgr_MPF_MECC"},
    {289, {{0, 15, 12}, {2047, 2047, 1}}, kTables, "QMP Partition 2 holds the bad block table: it needs 2 blocks or more.",
     "..\\BBMgr_GMPF_Xilinx_ECC_BBT"},
    {304, {{0, 15, 12}, {2047, 2047, 1}}, kTables, "QMP Partition 2 holds the bad block table: it needs 2 blocks or more.",
     "..\\BBMgr_GMPF_BCH24_45_ECC_BBT"},
    {318, {{0, 15, 12}, {2047, 2047, 1}}, kTables, "QMP Partition 2 holds the bad block table: it needs 2 blocks or more.",
     "..\\BBMgr_MPF_DaVinci_BBT"},
    {252, {{0, 15, 12}, {2045, 2047, 1}}, {}, "QMP Partition 2 holds the bad block table: it needs 4 blocks or more.",
     "..\\BBMgr_GMPF_NFC_IMX25_BBT"},
    {381, {{0, 15, 12}, {2046, 2047, 2}}, {}, "QMP Partition 2 holds the bad block table: it needs 4 blocks or more.",
     "..\\BBMgr_GMPF_NFC_IMX25_BBT_HW_ECC"},
    // A table partition of Length 1: its data holds the main table's block but not the
    // mirror's.
    {304, {{0, 15, 12}, {2040, 2047, 1}}, kTables, kNoMirror, "..\\BBMgr_GMPF_BCH24_45_ECC_BBT"},
    {318, {{0, 15, 12}, {2040, 2047, 1}}, kTables, kNoMirror, "..\\BBMgr_MPF_DaVinci_BBT"},
    {220, {{0, 15, 12}, {2040, 2047, 1}}, kTables, kNoMirror, "..\\BBMgr_GMPF_NFC_IMX35_BBT"},
};
} // namespace

TEST(GmpfLayoutRefusals, LayoutsEverySocketWouldFailRefusedAtInitialize)
{
    for (const Refusal& r : kRefusals)
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(::testing::Message() << r.id << ": " << r.message << (verify ? ", with verify" : ""));
            nandjob::JobInput input = JobOf(r.id, 16, layoutjobs::AllBlocks(16), {});
            slottest::set_slots(input.settings, r.slots);
            if (r.id == 237)
                slottest::set_attributes(input.settings, {}, 16);
            for (const auto& [key, value] : r.numbers)
                input.settings.set_number(key, value);
            layoutjobs::SetVerify(input, verify);
            ExpectRefusedUntouched(std::move(input), r.message, r.file);
        }
}

// The sound neighbours run: a table partition of exactly the blocks its table takes.
TEST(GmpfLayoutRefusals, SmallestTablePartitionsRun)
{
    const std::pair<u32, Slot> cases[] = {{234, {2046, 2047, 2}}, {289, {2046, 2047, 2}}, {252, {2044, 2047, 4}}};
    for (const auto& [id, table] : cases) {
        SCOPED_TRACE(id);
        nandjob::JobInput input = JobOf(id, 16, layoutjobs::AllBlocks(16), {});
        slottest::set_slots(input.settings, {{0, 15, 12}, table});
        input.settings.set_number("BBT Enabled", 0);
        nandjob::Job job(std::move(input));
        ExpectPassed(job.run());
    }
}

// Without "BBT Enabled", or with it other than 0, no table is written and the last partition is
// an ordinary one: a line after the banner says so.
TEST(GmpfLayoutRefusals, NoTableWrittenIsSaid)
{
    const std::string unset = "No bad block table is written: \"BBT Enabled\" is not set, and only 0 writes it; the "
                              "last partition is laid out as an ordinary one.";
    const std::string not0 = "No bad block table is written: \"BBT Enabled\" is not 0; the last partition is laid out "
                             "as an ordinary one.";
    for (const u32 id : {304u, 318u})
        for (const bool set : {false, true})
            for (const bool verify : {false, true}) {
                SCOPED_TRACE(::testing::Message() << id << (set ? ", set to 1" : ", not set") << (verify ? ", verify" : ""));
                nandjob::JobInput input = JobOf(id, 10, layoutjobs::AllBlocks(10), {});
                slottest::set_slots(input.settings, {{0, 15, 12}, {2040, 2047, 2}});
                if (set)
                    input.settings.set_number("BBT Enabled", 1);
                layoutjobs::SetVerify(input, verify);
                nandjob::Job job(std::move(input));
                const nandjob::JobOutcome out = job.run();
                ExpectPassed(out);
                const std::size_t banner = out.event_log.find("Bbt-P?:1 dbg:1");
                const std::size_t line = out.event_log.find(set ? not0 : unset);
                EXPECT_NE(line, std::string::npos) << out.event_log;
                EXPECT_LT(banner, line);
                // No table page: the table blocks stay erased.
                for (int s = 0; s < 4; ++s)
                    for (const u32 b : {2046u, 2047u})
                        EXPECT_FALSE(job.programmer().nand(s).programmed().count(b * kJobPages)) << b;
            }
}
