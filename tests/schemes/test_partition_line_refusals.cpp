// What the refusals of partition layouts tell a layout engineer, through whole jobs refused at
// Initialize with nothing erased or programmed: partitions that are only out of order (slot 1
// on blocks 10 .. 19, slot 2 on 0 .. 9) are refused as not ascending, naming both Starts; an End
// past the device, where the refusal keeps the text "Partition End Address exceeds device
// size.", has a line in the event log that names the partition and its End; so do the overlap,
// Start-above-End and Length refusals, whose kept texts name nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "schemes/partition/v21_jobs.h"
#include "support/RefusalJobs.h"

using namespace testsupport;

namespace {
using Settings = std::function<void(sim::Settings&)>;

constexpr u32 kPages = 64; // the SMP partitions count pages

struct Refusal {
    u32 id;
    Settings settings;
    const char* file;
};

Settings Qmp(std::vector<slottest::Slot> slots, u32 count = 16, const char* prefix = "QMP")
{
    return [=](sim::Settings& s) { slottest::set_slots(s, slots, count, prefix); };
}

Settings QmpWithAttributes(std::vector<slottest::Slot> slots, u32 count)
{
    return [=](sim::Settings& s) {
        slottest::set_slots(s, slots, count);
        slottest::set_attributes(s, {}, count);
    };
}

// "SMP Partition N ..." in pages: Start, the last page, the data's pages.
Settings Smp(std::vector<slottest::Slot> blocks)
{
    return [=](sim::Settings& s) {
        s.set_number("SMP Partition Number", static_cast<u32>(blocks.size()));
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const std::string n = "SMP Partition " + std::to_string(i + 1);
            s.set_number(n + " Start", blocks[i].start * kPages);
            s.set_number(n + " End", blocks[i].end * kPages + kPages - 1);
            s.set_number(n + " Length", blocks[i].length * kPages);
        }
    };
}

void ExpectRefusedWithLine(const Refusal& r, const std::string& message, const std::string& line)
{
    SCOPED_TRACE(r.id);
    nandjob::JobInput input = JobOf(r.id, 4, {0, 1}, {});
    r.settings(input.settings);
    nandjob::JobOutcome out;
    ExpectRefusedUntouched(std::move(input), message, r.file, 553, &out);
    if (!line.empty()) {
        EXPECT_NE(out.event_log.find(line), std::string::npos) << out.event_log;
    }
}

const std::vector<slottest::Slot> kDescending = {{10, 19, 5}, {0, 9, 6}};
} // namespace

TEST(NamedPartitionRefusals, PartitionsOutOfOrderMustAscend)
{
    const std::string text = "Partition 2 Start 0 lies below partition 1 Start 10: partitions must ascend.";
    const Refusal refusals[] = {
        {167, Qmp(kDescending), "..\\BBMgr_QualcommMPF"},
        {190, Qmp(kDescending), "..\\BBMgr_OstrelMPF"},
        {154, Qmp(kDescending), "..\\BBMgr_VorpaQELMPF"},
        {231, Qmp(kDescending), "..\\BBMgr_QMPBRCMECC"},
        {217, Qmp(kDescending), "..\\BBMgr_Skip_MPF_OMAP"},
        {294, Qmp(kDescending), "..\\BBMgr_QualcommMPF"},
        {136, Qmp(kDescending, 16, "IMP"), "..\\BBMgr_InfinionMPF"},
        {358, Qmp(kDescending), "..\\BBMgr_Skip_MPF_PNRQ5"},
        {334, QmpWithAttributes(kDescending, 256), "..\\BBMgr_SKIP_MPF_OMAP_V3"},
        {160, Qmp(kDescending), "..\\BBMgr_NFC_GMPF_LinBBT"},
    };
    for (const Refusal& r : refusals)
        ExpectRefusedWithLine(r, text, "");
    ExpectRefusedWithLine({215, Smp(kDescending), "..\\BBMgr_Skip_Partition_V21"},
                          "Partition 2 Start block 0 lies below partition 1 Start block 10: partitions must ascend.",
                          "");
}

// The second partition ends at the device's block count, or past it where the scheme lets
// that one through to a check of its own.
TEST(NamedPartitionRefusals, EndPastTheDeviceNamedBesideTheKeptText)
{
    const std::string kept = "Partition End Address exceeds device size.";
    const std::string line = "Partition 2 End 2048 lies past the device.";
    const std::vector<slottest::Slot> at_end = {{0, 9, 6}, {10, 2048, 5}};
    const Refusal refusals[] = {
        {358, Qmp(at_end), "..\\BBMgr_Skip_MPF_PNRQ5"},
        {160, Qmp(at_end), "..\\BBMgr_NFC_GMPF_LinBBT"},
        {340, Qmp(at_end), "..\\BBMgr_SkipMPF_XMM7160"},
        {220, Qmp(at_end), "..\\BBMgr_GMPF_NFC_IMX35_BBT"},
        {351, Qmp(at_end), "..\\BBMgr_GMPF_NFC_IMX35_BBT"},
        {244,
         [=](sim::Settings& s) {
             QmpWithAttributes(at_end, 16)(s);
             s.set_number("Hardware ECC", 0);
         },
         "..\\BBMgr_Skip_VJ_BBT_MPF"},
    };
    for (const Refusal& r : refusals)
        ExpectRefusedWithLine(r, kept, line);
    // The v2.1 partitions count from 0: the second is "QMP Partition 1".
    ExpectRefusedWithLine({369,
                           [](sim::Settings& s) { v21test::set_partitions(s, {{0, 9, 6}, {10, 2048, 5}}); },
                           "..\\BBMgr_QMP_v21_En_with_BB_Limit_256P_B"},
                          kept, "Partition 1 End 2048 lies past the device.");
    // The SMP partitions' End is a page: here the last page of block 2049.
    ExpectRefusedWithLine({215, Smp({{0, 9, 6}, {10, 2049, 5}}), "..\\BBMgr_Skip_Partition_V21"}, kept,
                          "Partition 2 End 131199 (block 2049) lies past the device.");
    // 197 counts its SMP partitions in main-area bytes: here the last byte of block 2049.
    const Settings smp_bytes = [](sim::Settings& s) {
        constexpr u32 kBlockBytes = kPages * kJobMain;
        s.set_number("SMP Partition Number", 2);
        s.set_number("SMP Partition 1 Start", 0);
        s.set_number("SMP Partition 1 End", 10 * kBlockBytes - 1);
        s.set_number("SMP Partition 1 Length", 6 * kBlockBytes);
        s.set_number("SMP Partition 2 Start", 10 * kBlockBytes);
        s.set_number("SMP Partition 2 End", 2050 * kBlockBytes - 1);
        s.set_number("SMP Partition 2 Length", 5 * kBlockBytes);
    };
    ExpectRefusedWithLine({197, smp_bytes, "..\\BBMgr_Skip_iMX51_2Kpage"}, kept,
                          "Partition 2 End 268697599 (block 2049) lies past the device.");
    // 156 and 337 take an End at the device's block count; one past it is refused.
    const std::vector<slottest::Slot> past = {{0, 9, 6}, {10, 2049, 5}};
    for (const Refusal& r : {Refusal{156, Qmp(past), "..\\BBMgr_MixedStyleMPF"},
                             Refusal{337, Qmp(past), "..\\BBMgr_Multiple_Partition_Style"}})
        ExpectRefusedWithLine(r, kept, "Partition 2 End 2049 lies past the device.");
}

// Refusals whose kept text names neither the partition nor its values: the event log names them
// and the bound they pass (data blocks of one partition, its Start .. End, the device's 2048
// blocks).
TEST(NamedPartitionRefusals, KeptTextsWithThePartitionNamedBesideThem)
{
    const std::string overlap = "Partition overlap.";
    const std::string above = "Partition Start address exceeds end address.";
    const std::string length = "Partition Length is invalid value.";
    const std::vector<slottest::Slot> into_data = {{0, 9, 6}, {5, 19, 5}}; // Start 5 within data 0 .. 5
    const std::vector<slottest::Slot> start_above_end = {{0, 9, 6}, {30, 20, 5}};
    const std::vector<slottest::Slot> past_end = {{0, 9, 11}};
    const std::vector<slottest::Slot> past_device = {{2040, 2047, 9}};
    const std::string inside = "Partition 2 Start 5 lies within blocks 0 to 5 of partition 1.";
    const std::string above_line = "Partition 2 Start 30 lies above its End 20.";
    const std::string past_end_line = "Partition 1 Length 11 exceeds the 10 blocks from its Start 0 to its End 9.";
    const std::string past_device_line = "Partition 1 Length 9 from its Start 2040 reaches past the device's 2048 blocks.";
    struct Slotted {
        u32 id;
        const char* file;
        u32 slots;
        bool attributes;
    };
    const Slotted slotted[] = {
        {296, "..\\BBMgr_QualcommMPF", 16, false},   {347, "..\\BBMgr_Skip_MPF_BCH4_7B", 16, true},
        {354, "..\\BBMgr_Skip_BCH8_iMX6", 16, false}, {356, "..\\BBMgr_Skip_MPF_BCH8_MDM", 256, false},
        {373, "..\\BBMgr_Skip_MPF_BCH4_Kesvarn", 16, true},
    };
    for (const Slotted& s : slotted) {
        const auto slots = [&s](const std::vector<slottest::Slot>& v) {
            return s.attributes ? QmpWithAttributes(v, s.slots) : Qmp(v, s.slots);
        };
        ExpectRefusedWithLine({s.id, slots(into_data), s.file}, overlap, inside);
        ExpectRefusedWithLine({s.id, slots(start_above_end), s.file}, above, above_line);
        ExpectRefusedWithLine({s.id, slots(past_end), s.file}, length, past_end_line);
        ExpectRefusedWithLine({s.id, slots(past_device), s.file}, length, past_device_line);
    }
    // The bitmap partitions take a Length past End; its data past the device they refuse.
    ExpectRefusedWithLine({379, QmpWithAttributes(past_device, 256), "..\\BBMgr_Skip_MPF_BCH8_7B"}, length,
                          past_device_line);
    // The GMPF core checks a Start against the End before it.
    const char* gmpf = "..\\BBMgr_GMPF_NFC_IMX35_BBT";
    ExpectRefusedWithLine({220, Qmp(into_data), gmpf}, overlap, "Partition 2 Start 5 lies at or below partition 1 End 9.");
    ExpectRefusedWithLine({220, Qmp(start_above_end), gmpf}, above, above_line);
    ExpectRefusedWithLine({220, Qmp(past_end), gmpf}, "Partition length exceeds partition size.", past_end_line);
    // The iMX DBBT schemes check each Start against the End before it, so a Start inside the
    // partition before and slots in descending order get the same line; their kept text is
    // spelled with a TAB in most units.
    struct Dbbt {
        u32 id;
        const char* file;
        bool tab;
        bool attributes;
    };
    const Dbbt dbbt[] = {
        {281, "..\\BBMgr_GMPF_NFC_IMX28_BBT", false, false},
        {325, "..\\BBMgr_Skip_DBBT_MPF_BCH8_iMX6", false, true},
        {326, "..\\BBMgr_GMPF_NFC_IMX6_BBT", false, false},
        {333, "..\\BBMgr_Skip_DBBT_MPF_BCH16_iMX6", true, false},
        {338, "..\\BBMgr_Skip_DBBT_MPF_BCH4_iMX6", true, false},
        {342, "..\\BBMgr_Skip_DBBT_MPF_iMX6_J5", true, false},
        {346, "..\\BBMgr_Mixed_DBBT_MPF_BCH4_iMX6", true, false},
        {349, "..\\BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B", true, false},
        {353, "..\\BBMgr_Skip_DBBT_MPF_iMX6_J5", true, false},
        {359, "..\\BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B", true, false},
        {367, "..\\BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS", true, false},
        {371, "..\\BBMgr_GMPF_IMX6_IMX28_B", false, false},
        {372, "..\\BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C", false, true},
        {374, "..\\BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5", true, false},
    };
    for (const Dbbt& d : dbbt) {
        const auto slots = [&d](const std::vector<slottest::Slot>& v) {
            return d.attributes ? QmpWithAttributes(v, 16) : Qmp(v);
        };
        const std::string kept = d.tab ? "Partition\toverlap." : overlap;
        ExpectRefusedWithLine({d.id, slots(into_data), d.file}, kept,
                              "Partition 2 Start 5 lies at or below partition 1 End 9.");
        ExpectRefusedWithLine({d.id, slots(kDescending), d.file}, kept,
                              "Partition 2 Start 0 lies at or below partition 1 End 19.");
    }
}
