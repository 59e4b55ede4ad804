// Partition settings of the on-demand schemes that no device can serve, refused by a whole job
// at Initialize with error 553 and a text naming the partitions, before any device is erased or
// programmed: no partition in use (every block would leave the program list, and the devices
// would be erased and pass with nothing written), and 213's partitions whose good-block
// positions share blocks or run past the device.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "support/RefusalJobs.h"

using namespace testsupport;

namespace {
constexpr u32 kBlockBytes = kJobPages * kJobMain; // a block's main areas, as 213 counts bytes
constexpr const char* kNoUsedQmp = "No partition is used: no \"QMP Partition N Start\" with a Length above 0.";

// The "QMP Partition N" slots: `used` first, the others unused, every Attribute `attribute`.
void Qmp(sim::Settings& s, const std::vector<slottest::Slot>& used, u32 attribute = 0)
{
    slottest::set_slots(s, used);
    slottest::set_attributes(s, std::vector<u32>(16, attribute), 16);
}

void Mtd(sim::Settings& s, u32 n, u32 start_block, u32 blocks)
{
    s.set_number("Partition " + std::to_string(n) + " Physical Start", start_block * kBlockBytes);
    s.set_number("Partition " + std::to_string(n) + " Data Size", blocks * kBlockBytes);
}

struct Refusal {
    const char* what;
    u32 id;
    std::function<void(sim::Settings&)> settings;
    std::string message;
    const char* file;
};

const Refusal kRefusals[] = {
    {"379: the first slot unused", 379, [](sim::Settings& s) { Qmp(s, {}); }, kNoUsedQmp,
     "..\\BBMgr_Skip_MPF_BCH8_7B"},
    {"380: a slot without data", 380, [](sim::Settings& s) { Qmp(s, {{0, 9, 0}}); }, kNoUsedQmp,
     "..\\BBMgr_Skip_MPF_BCH8_QSC"},
    {"382: the first slot unused", 382, [](sim::Settings& s) { Qmp(s, {}); }, kNoUsedQmp,
     "..\\BBMgr_Skip_MPF_BLOCK_ONE"},
    {"337: no keys", 337, [](sim::Settings&) {}, kNoUsedQmp, "..\\BBMgr_Multiple_Partition_Style"},
    {"337: a Length of 0", 337, [](sim::Settings& s) { Qmp(s, {{0, 9, 0}}, 1); }, kNoUsedQmp,
     "..\\BBMgr_Multiple_Partition_Style"},
    {"156: no keys", 156, [](sim::Settings&) {}, kNoUsedQmp, "..\\BBMgr_MixedStyleMPF"},
    {"213: no keys", 213, [](sim::Settings&) {}, "No partition is used: no \"Partition N Physical Start\".",
     "..\\BBMgr_MTK_MTD_MP"},
    {"213: positions 5-9 in two partitions", 213,
     [](sim::Settings& s) {
         Mtd(s, 0, 0, 10);
         Mtd(s, 1, 5, 5);
     },
     "Partition 1 overlaps partition 0.", "..\\BBMgr_MTK_MTD_MP"},
    {"213: a later partition below an earlier one", 213,
     [](sim::Settings& s) {
         Mtd(s, 0, 100, 10);
         Mtd(s, 3, 95, 6);
     },
     "Partition 3 overlaps partition 0.", "..\\BBMgr_MTK_MTD_MP"},
    {"213: positions past the device", 213, [](sim::Settings& s) { Mtd(s, 2, 2040, 9); },
     "Partition 2 Physical Start and Data Size exceed device size.", "..\\BBMgr_MTK_MTD_MP"},
};
} // namespace

TEST(OnDemandPartitionRefusals, RefusedAtInitializeUntouched)
{
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.what);
        nandjob::JobInput in = JobOf(r.id, 12, {0, 1, 5, 11}, {});
        r.settings(in.settings);
        ExpectRefusedUntouched(in, r.message, r.file);
    }
}
