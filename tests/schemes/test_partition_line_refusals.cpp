// What the refusals of partition layouts tell a layout engineer, through whole jobs refused at
// Initialize with nothing erased or programmed: partitions that are only out of order (slot 1
// on blocks 10 .. 19, slot 2 on 0 .. 9) are refused as not ascending, naming both Starts; an End
// past the device, where the refusal keeps the text "Partition End Address exceeds device
// size.", has a line in the event log that names the partition and its End.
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
}
