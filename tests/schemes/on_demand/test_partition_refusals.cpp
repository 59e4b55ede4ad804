// Partition settings of the on-demand schemes that no device can serve, refused by a whole job
// at Initialize with error 553 and a text naming the partitions, before any device is erased or
// programmed: no partition in use (every block would leave the program list, and the devices
// would be erased and pass with nothing written), the bitmap partitions' End past the device or
// partitions that share blocks (a socket's bad blocks would push data past the device, or two
// partitions' data onto one block), and 213's partitions whose good-block positions share blocks
// or run past the device. A bitmap partition that a socket's bad blocks leave short fails that
// socket alone at power-up, with a line naming the socket, the block and the cause.
#include <gtest/gtest.h>

#include <functional>
#include <set>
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
    {"382: an End past the device", 382, [](sim::Settings& s) { Qmp(s, {{1, 3000, 5}}, 1); },
     "Partition 1 End 3000 lies past the device.", "..\\BBMgr_Skip_MPF_BLOCK_ONE"},
    {"380: an End past the device, its data too", 380, [](sim::Settings& s) { Qmp(s, {{1, 3000, 2100}}, 1); },
     "Partition 1 End 3000 lies past the device.", "..\\BBMgr_Skip_MPF_BCH8_QSC"},
    {"379: the second partition's End at the device's block count", 379,
     [](sim::Settings& s) { Qmp(s, {{0, 9, 5}, {10, 2048, 5}}); }, "Partition 2 End 2048 lies past the device.",
     "..\\BBMgr_Skip_MPF_BCH8_7B"},
    {"382: partitions that share blocks", 382, [](sim::Settings& s) { Qmp(s, {{1, 29, 10}, {20, 39, 15}}, 1); },
     "Partition 2 overlaps partition 1: blocks 20 to 29 lie in both.", "..\\BBMgr_Skip_MPF_BLOCK_ONE"},
    {"379: a later partition over an earlier one's Start", 379,
     [](sim::Settings& s) { Qmp(s, {{20, 39, 5}, {0, 9, 5}, {5, 25, 3}}); },
     "Partition 3 overlaps partition 1: blocks 20 to 25 lie in both.", "..\\BBMgr_Skip_MPF_BCH8_7B"},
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

// Partition 1: 10 .. 19 with 8 data blocks, so 2 spare; socket index 1 (DUT3) with bad blocks
// `bad`. With its first block bad, 380 and 382 fail the socket however many spare blocks remain.
TEST(OnDemandPartitionShortages, SocketFailedAloneWithItsLine)
{
    struct Case {
        u32 id;
        std::set<u32> bad;
        std::string line;
    };
    const Case cases[] = {
        {382, {10}, "Partition 1: its first block 10 is bad on DUT3 \n"},
        {380, {12, 13, 15},
         "Partition 1: image block 17 has no good block up to its End 19 on DUT3 (3 bad, 2 spare) \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        nandjob::JobInput in = JobOf(c.id, 20, {10, 11, 17}, {{{}, c.bad, {}, {}}});
        Qmp(in.settings, {{10, 19, 8}}, 1);
        ExpectSocketFailedAlone(in, 1, c.line);
    }
}
