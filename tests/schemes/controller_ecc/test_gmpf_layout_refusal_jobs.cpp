// Layouts of the family's partition schemes that every socket would fail, refused by a whole
// job at Initialize with error 553 and a text naming the partition, before any device is erased
// or programmed: a used partition whose End lies past the device (0xFFFFFFFF, which the layout
// checks let pass, or the device's block count where the scheme's End check lets it pass), and
// a table partition with fewer blocks than its table takes.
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
