// Layouts that cannot work whatever the sockets hold, each refused by a whole job at
// Initialize with error 553 and a text that names the setting or partition, before any device
// is erased or programmed: partitions whose data passes their partition or whose ranges share
// blocks, a used slot behind an unused one, a data offset past the device, UBI partitions past
// the device, data in the blocks a skip cannot map, a table partition that leaves out the table
// blocks, an RBA larger than the device, and a bad-block maximum the device cannot leave room
// for.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "schemes/partition/v21_jobs.h"
#include "support/RefusalJobs.h"

using namespace testsupport;

namespace {
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kDev = 2048;
constexpr u32 kBlockBytes = kJobPages * kJobMain; // a block's main areas, as 197 counts bytes

struct Refusal {
    const char* what;
    u32 id;
    std::function<void(sim::Settings&)> settings;
    const char* message;
    const char* file;
    std::function<void(std::vector<u8>&)> image = {};
};

// "SMP Partition N ..." of 197, in bytes: Start, the partition's last byte, the data's length.
void SmpBytes(sim::Settings& s, u32 first_block, u32 last_block, u32 data_blocks)
{
    s.set_number("SMP Partition Number", 1);
    s.set_number("SMP Partition 1 Start", first_block * kBlockBytes);
    s.set_number("SMP Partition 1 End", (last_block + 1) * kBlockBytes - 1);
    s.set_number("SMP Partition 1 Length", data_blocks * kBlockBytes);
}

// A UBI header in image block 0: UBIFS partitions of {lsize, pstart, psize}, each with `lsize`
// image blocks (one after the other behind the header) on device blocks [pstart, pstart + psize).
std::function<void(std::vector<u8>&)> UbiHeader(std::vector<std::array<u32, 3>> parts)
{
    return [=](std::vector<u8>& image) {
        const auto le32 = [&image](std::size_t at, u32 v) {
            for (std::size_t k = 0; k < 4; ++k)
                image[at + k] = static_cast<u8>(v >> (8 * k));
        };
        le32(4, static_cast<u32>(parts.size()));
        u32 lstart = 0;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const auto [lsize, pstart, psize] = parts[i];
            le32(0x200 + 16 * i, lstart);
            le32(0x204 + 16 * i, lsize);
            le32(0x208 + 16 * i, pstart);
            le32(0x20C + 16 * i, psize);
            image[0x2F0 + i] = 1;
            lstart += lsize;
        }
    };
}

// The GBBM schemes' RBA size, read before any list is sized from it (the SMD schemes read their
// partition count first).
void HugeRba(sim::Settings& s)
{
    s.set_number("NumOfPartEntry", 0);
    s.set_number("Unlocked area: Start block", 100);
    s.set_number("RBA area: Number of blocks", kNone);
}

// The partition cores: slots, v2.1 partitions, UBI partitions and 197's SMP partitions.
const Refusal kPartitionRefusals[] = {
    {"26: a Length larger than its partition", 26, [](sim::Settings& s) { slottest::set_slots(s, {{0, 3, 5}}); },
     "Partition Length is invalid value.", "..\\BBMgr_QualcommMPF"},
    {"86: a Length larger than its partition", 86,
     [](sim::Settings& s) { slottest::set_slots(s, {{0, 9, 6}, {10, 19, 11}}); }, "Partition Length is invalid value.",
     "..\\BBMgr_VQ410_Broadcom"},
    {"116: a Length larger than its partition", 116, [](sim::Settings& s) { slottest::set_slots(s, {{0, 3, 5}}); },
     "Partition Length is invalid value.", "..\\BBMgr_GenericMPF"},
    {"160: ranges that share blocks, data apart", 160,
     [](sim::Settings& s) { slottest::set_slots(s, {{0, 9, 3}, {5, 12, 3}}); }, "Partition overlap.",
     "..\\BBMgr_NFC_GMPF_LinBBT"},
    {"237: ranges that share blocks, data apart", 237,
     [](sim::Settings& s) {
         slottest::set_slots(s, {{0, 9, 3}, {5, 12, 3}});
         slottest::set_attributes(s, {}, 16);
     },
     "Partition overlap.", "..\\BBMgr_Skip_MPF_WFRN"},
    {"26: ranges that share blocks, data apart", 26,
     [](sim::Settings& s) { slottest::set_slots(s, {{0, 9, 3}, {5, 12, 3}}); }, "Partition overlap.",
     "..\\BBMgr_QualcommMPF"},
    {"221: a used slot behind an unused one", 221,
     [](sim::Settings& s) { slottest::set_slots(s, {{kNone, kNone, 0}, {10, 19, 5}}); },
     "Partition 2 is used behind an unused partition.", "..\\BBMgr_OstrelMPF_V2"},
    {"115: ranges that share blocks, data apart", 115,
     [](sim::Settings& s) { v21test::set_partitions(s, {{0, 9, 3}, {5, 12, 3}}); }, "Partition overlap.",
     "..\\BBMgr_QualcommMPF_21"},
    {"115: a data offset of the device's blocks", 115,
     [](sim::Settings& s) { v21test::set_partitions(s, {{0, 9, 3}}, kDev * v21test::kBlockWords); },
     "QMP Data Offset exceeds device size.", "..\\BBMgr_QualcommMPF_21"},
    {"306: ranges that share blocks behind an unused partition", 306,
     [](sim::Settings& s) {
         v21test::set_partitions(s, {{0, 9, 3}, v21test::kUnusedPart, {9, 20, 3}}, v21test::kBlockWords);
     },
     "Partition overlap.", "..\\BBMgr_QualcommMultiFormat_21"},
    {"250: a partition past the device", 250, [](sim::Settings&) {}, "Image Error: Partition 0 exceeds device size.",
     "..\\BBMgr_VORPA_UBI", UbiHeader({{2, 2040, 10}})},
    {"282: a partition past the device", 282, [](sim::Settings&) {}, "Image Error: Partition 0 exceeds device size.",
     "..\\BBMgr_UBIFS", UbiHeader({{2, 2047, 2}})},
    {"250: partitions that share device blocks", 250, [](sim::Settings&) {}, "Partition overlap.",
     "..\\BBMgr_VORPA_UBI", UbiHeader({{1, 10, 10}, {1, 15, 10}})},
    {"197: data in the blocks kept for bad blocks", 197, [](sim::Settings& s) { SmpBytes(s, 0, kDev - 1, 2010); },
     "SMP Partition 1 data exceeds device size less BB: max allowed.", "..\\BBMgr_Skip_iMX51_2Kpage"},
};

// The table partitions, the GBBM reserved block area and the algorithm's bad-block maximum.
const Refusal kTableAndAreaRefusals[] = {
    {"220: the table partition ends below the device's last block", 220,
     [](sim::Settings& s) {
         s.set_number("BBT Enabled", 0);
         slottest::set_slots(s, {{0, 99, 90}, {100, 1999, 50}});
     },
     "QMP Partition 2 holds the bad block table: its data must cover the device's last block.",
     "..\\BBMgr_GMPF_NFC_IMX35_BBT"},
    {"220: the table partition without data", 220,
     [](sim::Settings& s) {
         s.set_number("BBT Enabled", 0);
         slottest::set_slots(s, {{0, 99, 90}, {100, kDev - 1, 0}});
     },
     "QMP Partition 2 holds the bad block table: its data must cover the device's last block.",
     "..\\BBMgr_GMPF_NFC_IMX35_BBT"},
    {"381: the table area below the device's last block", 381,
     [](sim::Settings& s) { slottest::set_slots(s, {{0, 15, 12}, {1000, 1999, 8}}); },
     "QMP Partition 2 holds the bad block table: its data must cover the device's last block.",
     "..\\BBMgr_GMPF_NFC_IMX25_BBT_HW_ECC"},
    {"28: an RBA larger than the device", 28, HugeRba, "RBA area exceeds device size.", "..\\BBMgr_GBBM2_UPCB"},
    {"33: an RBA larger than the device", 33, HugeRba, "RBA area exceeds device size.", "..\\BBMgr_GBBM2"},
    {"77: an RBA larger than the device", 77, HugeRba, "RBA area exceeds device size.", "..\\BBMgr_GBBM2_PIA_RFS121"},
    {"95: an RBA larger than the device", 95, HugeRba, "RBA area exceeds device size.",
     "..\\BBMgr_GBBM22_SMDImageFormat"},
    {"112: an RBA larger than the device", 112, HugeRba, "RBA area exceeds device size.", "..\\BBMgr_GBBM22_QOLT"},
    {"172: an RBA larger than the device", 172, HugeRba, "RBA area exceeds device size.", "..\\BBMgr_ADI_XSR"},
    {"262: an RBA larger than the device", 262, HugeRba, "RBA area exceeds device size.",
     "..\\BBMgr_Samsung_GBBM2_XSR"},
    {"1: a bad-block maximum above the device", 1, [](sim::Settings& s) { s.set_number("BB: max allowed", 5000); },
     "Unexpected setting for BB: max allowed", "..\\vuvaraz"},
    {"206: a bad-block maximum as large as the device", 206,
     [](sim::Settings& s) { s.set_number("BB: max allowed", kDev); }, "Unexpected setting for BB: max allowed",
     "..\\vuvaraz"},
};

void ExpectAllRefused(std::span<const Refusal> refusals)
{
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        nandjob::JobInput input = JobOf(r.id, 4, {}, {});
        r.settings(input.settings);
        if (r.image)
            r.image(*input.image);
        ExpectRefusedUntouched(std::move(input), r.message, r.file);
    }
}
} // namespace

TEST(LayoutRefusals, PartitionLayoutsRefusedAtInitialize) { ExpectAllRefused(kPartitionRefusals); }

TEST(LayoutRefusals, TableAndAreaLayoutsRefusedAtInitialize) { ExpectAllRefused(kTableAndAreaRefusals); }

// The sound neighbour of the shared-block case: partitions that only touch ([10, 15) and
// [15, 25)) run a whole job.
TEST(LayoutRefusals, UbiPartitionsThatOnlyTouchRunAJob)
{
    nandjob::JobInput input = JobOf(250, 4, {1, 2}, {});
    UbiHeader({{1, 10, 5}, {1, 15, 10}})(*input.image);
    nandjob::Job job(std::move(input));
    const nandjob::JobOutcome out = job.run();
    EXPECT_FALSE(out.error) << out.error->what;
    EXPECT_EQ(out.exit_status(), 0) << out.event_log;
}
