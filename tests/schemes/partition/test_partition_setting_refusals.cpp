// Partition settings that no device can serve, refused by a whole job at Initialize with error
// 553 and a text that names the cause, before any device is erased or programmed: a job with no
// partition in use (every core of the partition families, and the schemes of other families on
// the slot core), a partition Start past the device or above its End, a partition in use that
// ends off the device, a Length above the partition's Size, and a good-block minimum larger than
// its partition. The nearest sound settings pass Initialize.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "schemes/partition/smp/smp_rig.h"
#include "schemes/partition/v21_jobs.h"
#include "support/RefusalJobs.h"

using namespace testsupport;

namespace {
constexpr u32 kNone = 0xFFFFFFFF;
constexpr const char* kNoSlotInUse = "No partition is in use: every partition's Start is 0xFFFFFFFF.";
constexpr const char* kStartPastDevice = "Partition Start Address exceeds device size.";
constexpr const char* kNoSmpPartition = "\"SMP Partition Number\" is 0: the job has no partition to lay the image in.";
constexpr const char* kNoQmpPartitionUsed = "No partition is used: no \"QMP Partition N Start\" with a Length above 0.";

struct Refusal {
    const char* what;
    u32 id;
    std::function<void(sim::Settings&)> settings;
    const char* message;
    const char* file;
    const char* line = nullptr; // the event log's line that names the cause, where checked
};

// Every slot of 16 (or 256) unused, with the attribute keys where the scheme reads them.
std::function<void(sim::Settings&)> NoSlot(u32 slots = 16, const char* prefix = "QMP", bool attributes = false)
{
    return [=](sim::Settings& s) {
        slottest::set_slots(s, {}, slots, prefix);
        if (attributes)
            slottest::set_attributes(s, {}, slots);
    };
}

// v2.1 partitions, with the attribute key of 316 where asked.
std::function<void(sim::Settings&)> V21(std::vector<v21test::Part> parts, bool attributes = false)
{
    return [=](sim::Settings& s) {
        v21test::set_partitions(s, parts);
        if (attributes)
            for (std::size_t i = 0; i < parts.size(); ++i)
                s.set_number("QMP Partition " + std::to_string(i) + " Attribute", 10);
    };
}

const Refusal kNoPartitionInUse[] = {
    {"219", 219, NoSlot(), kNoSlotInUse, "..\\BBMgr_QMPwithSpecialBBM"},
    {"283", 283, NoSlot(16, "MMP"), kNoSlotInUse, "..\\BBMgr_MarvellMPF"},
    {"292", 292, NoSlot(), kNoSlotInUse, "..\\BBMgr_QualcommMPF"},
    {"330", 330, NoSlot(), kNoSlotInUse, "..\\BBMgr_QualcommMPF"},
    {"339", 339, NoSlot(256, "QMP", true), kNoSlotInUse, "..\\BBMgr_Mixed_MPF_Olvesta"},
    {"265", 265, NoSlot(256), kNoSlotInUse, "..\\BBMgr_Brevanto"},
    {"276", 276, NoSlot(256), kNoSlotInUse, "..\\BBMgr_Brevanto_UBI"},
    {"327", 327, NoSlot(), kNoSlotInUse, "..\\BBMgr_SkipMPF_UnlimitBLK"},
    {"116, which selects its data blocks itself", 116, NoSlot(), kNoSlotInUse, "..\\BBMgr_GenericMPF"},
    {"184, on 116's partitions", 184, NoSlot(), kNoSlotInUse, "..\\BBMgr_GenericMPF"},
    {"115", 115, V21({v21test::kUnusedPart, v21test::kUnusedPart}), kNoSlotInUse, "..\\BBMgr_QualcommMPF_21"},
    {"316", 316, V21({v21test::kUnusedPart}, true), kNoSlotInUse, "..\\BBMgr_QualcommMPF_21_MaxBB"},
    {"257", 257, NoSlot(), kNoSlotInUse, "..\\BBMgr_MPF_IECC"},
    {"289, tables written", 289,
     [](sim::Settings& s) {
         NoSlot()(s);
         s.set_number("BBT Enabled", 0);
     },
     kNoSlotInUse, "..\\BBMgr_GMPF_Xilinx_ECC_BBT"},
    {"243, no slot's keys", 243, [](sim::Settings&) {},
     "No partition is in use: no partition has its Start, Length and Size set.", "..\\BBMgr_MBBS_MPF"},
    // An erase takes these (NoPartitionTakenByAnErase); a job that programs has nothing to program.
    {"66, no partition", 66, [](sim::Settings& s) { s.set_number("SMP Partition Number", 0); }, kNoSmpPartition,
     "..\\BBMgr_Skip_Partition"},
    {"343, no partition", 343, [](sim::Settings& s) { s.set_number("SMP Partition Number", 0); }, kNoSmpPartition,
     "..\\BBMgr_Skip_MPF_VolaCrest"},
    {"379, no partition", 379, NoSlot(256, "QMP", true), kNoQmpPartitionUsed, "..\\BBMgr_Skip_MPF_BCH8_7B"},
    // Schemes of the table family that read their partitions through the slot core.
    {"308", 308, NoSlot(), kNoSlotInUse, "..\\BBMgr_JOVU_MPF_BBT2"},
    {"335", 335, NoSlot(256, "QMP", true), kNoSlotInUse, "..\\BBMgr_Skip_VJ_BBT_MPF_V3"},
};

const Refusal kBadStart[] = {
    {"330: a Start past the device", 330, [](sim::Settings& s) { slottest::set_slots(s, {{3000, kNone, 2}}); },
     kStartPastDevice, "..\\BBMgr_QualcommMPF"},
    {"330: a Start of 0x80000000", 330, [](sim::Settings& s) { slottest::set_slots(s, {{0x80000000, 100, 0}}); },
     kStartPastDevice, "..\\BBMgr_QualcommMPF"},
    {"330: a Start above its End", 330, [](sim::Settings& s) { slottest::set_slots(s, {{0, 9, 5}, {100, 50, 0}}); },
     "Partition Start address exceeds end address.", "..\\BBMgr_QualcommMPF"},
    {"115: a Start of 0x80000000", 115, V21({{0, 9, 5}, {0x80000000, 100, 0}}), kStartPastDevice,
     "..\\BBMgr_QualcommMPF_21"},
    {"316: a Start of 0x80000000", 316, V21({{0x80000000, 100, 0}}, true), kStartPastDevice,
     "..\\BBMgr_QualcommMPF_21_MaxBB"},
    {"316: a Start of the device's blocks", 316, V21({{2048, 2047, 0}}, true), kStartPastDevice,
     "..\\BBMgr_QualcommMPF_21_MaxBB"},
    // 343's End is the partition's bound: blocks 0 .. 9 of which 10 must be good.
    {"343: a GoodBlockNum larger than its partition", 343,
     [](sim::Settings& s) { smptest::set_parts(s, {smptest::Part{0, 10 * 64, 5 * 64, 11}}); },
     "Partition GoodBlockNum is invalid value.", "..\\BBMgr_Skip_MPF_VolaCrest"},
};

// A partition in use whose End is the device's block count, or 0xFFFFFFFF, would stop every
// power-up at the walk's assertion (error 32): each core refuses it at Initialize, naming it.
const Refusal kEndOffDevice[] = {
    {"294: Partition 2 = 10 .. 2048", 294, [](sim::Settings& s) { slottest::set_slots(s, {{0, 9, 6}, {10, 2048, 6}}); },
     "Partition 2 End 2048 lies past the device.",
     "..\\BBMgr_QualcommMPF"},
    {"294: Partition 2 without an End", 294,
     [](sim::Settings& s) { slottest::set_slots(s, {{0, 9, 6}, {10, kNone, 6}}); },
     "Partition 2 End 4294967295 lies past the device.",
     "..\\BBMgr_QualcommMPF"},
    {"276, of 256 slots", 276, [](sim::Settings& s) { slottest::set_slots(s, {{0, 2048, 6}}, 256); },
     "Partition 1 End 2048 lies past the device.",
     "..\\BBMgr_Brevanto_UBI"},
    {"115: partition 1 = 10 .. 2048", 115, V21({{0, 9, 5}, {10, 2048, 5}}),
     "Partition 1 End 2048 lies past the device.",
     "..\\BBMgr_QualcommMPF_21"},
    {"66: an End page in block 2048", 66,
     [](sim::Settings& s) { smptest::set_parts(s, {smptest::Part{0, 2048 * 64, 64}}); },
     "Partition 1 End 131072 (block 2048) lies past the device.",
     "..\\BBMgr_Skip_Partition"},
};

// 182 with a partition Length above its Size: its data blocks past End would be dropped, with a
// data offset of a block or without one.
const Refusal kLengthAboveSize[] = {
    {"182: offset 0", 182, V21({{0, 9, 6}, {12, 21, 16}}), "Partition length exceeds partition size.",
     "..\\BBMgr_ZV_Q613_04"},
    {"182: offset 1", 182,
     [](sim::Settings& s) { v21test::set_partitions(s, {{0, 9, 6}, {12, 21, 16}}, v21test::kBlockWords); },
     "Partition length exceeds partition size.", "..\\BBMgr_ZV_Q613_04"},
    {"182: partition 0 at offset 0", 182, V21({{0, 9, 11}, {12, 21, 6}}), "Partition length exceeds partition size.",
     "..\\BBMgr_ZV_Q613_04"},
    {"115: offset 0", 115, V21({{0, 9, 11}}), "Partition length exceeds partition size.",
     "..\\BBMgr_QualcommMPF_21"},
    // With a data offset of one block a Length equal to the partition's size leaves no room.
    {"298: offset 1, Length = Size", 298,
     [](sim::Settings& s) { v21test::set_partitions(s, {{0, 9, 6}, {12, 21, 10}}, v21test::kBlockWords); },
     "Partition length exceeds partition size.", "..\\BBMgr_QMP_v21_En_with_BB_Limitation",
     "QMP Partition 1 Length 10 with the data offset of 1 block (\"QMP Data Offset\" = 139264) needs 11 blocks; the "
     "partition has 10, blocks 12 to 21."},
    {"115: Start above End", 115, V21({{0, 9, 5}, {30, 20, 0}}), "Partition Start address exceeds end address.",
     "..\\BBMgr_QualcommMPF_21"},
};

// Each refusal as an erase and program job, and with `verify` also with verify.
void ExpectAllRefused(std::span<const Refusal> refusals, bool verify = false)
{
    for (const Refusal& r : refusals) {
        for (const bool with_verify : {false, true}) {
            if (with_verify && !verify)
                continue;
            SCOPED_TRACE(std::string(r.what) + (with_verify ? ", with verify" : ""));
            nandjob::JobInput input = JobOf(r.id, 4, {0, 1}, {});
            input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
            if (with_verify)
                input.operations.push_back(nandjob::Operation::Verify);
            r.settings(input.settings);
            nandjob::JobOutcome out;
            ExpectRefusedUntouched(std::move(input), r.message, r.file, 553, &out);
            if (r.line) {
                EXPECT_NE(out.event_log.find(r.line), std::string::npos) << out.event_log;
            }
        }
    }
}

// An erase job of `settings`: every device erased, none programmed, every socket passed.
void ExpectErased(u32 id, const std::function<void(sim::Settings&)>& settings)
{
    SCOPED_TRACE(id);
    nandjob::JobInput input = JobOf(id, 4, {0, 1}, {});
    input.operations = {nandjob::Operation::Erase};
    settings(input.settings);
    nandjob::Job job(std::move(input));
    ExpectPassed(job.run());
    for (int s = 0; s < 4; ++s) {
        EXPECT_GT(job.programmer().nand(s).usage().erases, 0u) << "socket index " << s;
        EXPECT_TRUE(job.programmer().nand(s).programmed().empty()) << "socket index " << s;
    }
}

// The job of `settings` runs its erase.
void ExpectInitialized(u32 id, const std::function<void(sim::Settings&)>& settings)
{
    nandjob::JobInput input = JobOf(id, 4, {0, 1}, {});
    input.operations = {nandjob::Operation::Erase};
    settings(input.settings);
    nandjob::Job job(std::move(input));
    const nandjob::JobOutcome out = job.run();
    EXPECT_FALSE(out.error) << out.error->what;
}
} // namespace

TEST(PartitionSettingRefusals, NoPartitionInUse) { ExpectAllRefused(kNoPartitionInUse); }

// No partition lays no image and fails no socket: an erase runs as the settings ask. Scheme 120,
// whose first partition is its boot area, refuses it for an erase too.
TEST(PartitionSettingRefusals, NoPartitionTakenByAnErase)
{
    const auto none = [](sim::Settings& s) { s.set_number("SMP Partition Number", 0); };
    for (const u32 id : {66u, 149u, 215u, 343u})
        ExpectErased(id, none);
    ExpectErased(379, NoSlot(256, "QMP", true));
    ExpectErased(380, NoSlot(16, "QMP", true));
    ExpectErased(382, NoSlot(16, "QMP", true));
    for (const u32 id : {156u, 337u})
        ExpectErased(id, [](sim::Settings&) {}); // no partition keys at all
    nandjob::JobInput input = JobOf(120, 4, {0, 1}, {});
    input.operations = {nandjob::Operation::Erase};
    none(input.settings);
    ExpectRefusedUntouched(std::move(input), kNoSmpPartition, "..\\BBMgr_Skip_Partition_OMAP_boot");
}

TEST(PartitionSettingRefusals, StartPastTheDeviceOrAboveItsEnd) { ExpectAllRefused(kBadStart); }

TEST(PartitionSettingRefusals, EndOffTheDevice) { ExpectAllRefused(kEndOffDevice, true); }

TEST(PartitionSettingRefusals, LengthAboveSizeOrStartAboveEnd) { ExpectAllRefused(kLengthAboveSize, true); }

TEST(PartitionSettingRefusals, NearestSoundSettingsPassInitialize)
{
    ExpectInitialized(330, [](sim::Settings& s) { slottest::set_slots(s, {{2047, 2047, 1}}); });
    ExpectInitialized(330, [](sim::Settings& s) { slottest::set_slots(s, {{0, 9, 5}, {50, 50, 1}}); });
    ExpectInitialized(316, V21({{2047, 2047, 1}}, true));
    ExpectInitialized(294, [](sim::Settings& s) { slottest::set_slots(s, {{0, 9, 6}, {10, 2047, 6}}); });
    ExpectInitialized(182, V21({{0, 9, 10}, {12, 21, 10}}));
    ExpectInitialized(66, [](sim::Settings& s) { smptest::set_parts(s, {smptest::Part{0, 2048 * 64 - 1, 64}}); });
    ExpectInitialized(343, [](sim::Settings& s) { smptest::set_parts(s, {smptest::Part{0, 10 * 64, 5 * 64, 10}}); });
    ExpectInitialized(276, [](sim::Settings& s) { slottest::set_slots(s, {{0, 9, 5}}, 256); });
}
