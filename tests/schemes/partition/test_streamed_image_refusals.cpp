// The partition schemes whose pages the mass-storage engine cannot stream (pages handed per
// socket: an IGNORE partition's blocks, boot-block copies, a list page, table pages, blocks left
// without a device block) refuse that engine at Initialize, with the settings under which they
// hand such pages, before any device is touched; with other settings they run on it.
#include <gtest/gtest.h>

#include <functional>

#include "schemes/partition/mbbs_settings.h"
#include "schemes/partition/slot_jobs.h"
#include "schemes/partition/smp/smp_rig.h"
#include "schemes/partition/streamed_jobs.h"

using namespace streamedtest;

namespace {
std::function<void(sim::Settings&)> Olvesta(u32 second)
{
    return [second](sim::Settings& s) {
        slottest::set_slots(s, {{0, 7, 4}, {8, 15, 4}}, 256);
        slottest::set_attributes(s, {2, second}, 256);
    };
}
std::function<void(sim::Settings&)> Brevanto(u32 mtd1)
{
    return [mtd1](sim::Settings& s) {
        slottest::set_slots(s, {{0, 7, 4}, {8, 15, 4}}, 256);
        s.set_number("MTD1 Start block", mtd1);
    };
}

const Streamed kRefused[] = {
    {"339 with an IGNORE partition", 339, Olvesta(1)},
    {"120, its boot-block copies", 120,
     [](sim::Settings& s) { smptest::set_parts(s, {smptest::blocks(0, 3, 1), smptest::blocks(4, 15, 8)}); }},
    {"261, its list page", 261, [](sim::Settings& s) {
         slottest::set_slots(s, {{0, 15, 12}});
         s.set_number("Check BB Marker In DataFile", 0);
     }},
    {"243 with its in-place partitions", 243,
     [](sim::Settings& s) { mbbstest::set_mbbs_slots(s, {{0, 0, 4, 4}}); }},
    {"249, its table pages", 249, [](sim::Settings& s) { mbbstest::set_mbbs_slots(s, {{0, 0, 9, 9}}); }},
    {"276 with partitions from MTD1 Start block on", 276, Brevanto(8)},
};

const Streamed kRunning[] = {
    {"339 with SKIP partitions only", 339, Olvesta(2)},
    {"276 without partitions from MTD1 Start block on", 276, Brevanto(100)},
};
} // namespace

TEST(PartitionStreamedImage, RefuseTheEngineAtInitialize) { ExpectEngineRefused(kRefused); }

TEST(PartitionStreamedImage, RunOnTheEngineWithoutSuchPages) { ExpectRunOnTheEngine(kRunning); }
