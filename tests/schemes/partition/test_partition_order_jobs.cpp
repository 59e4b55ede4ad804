// Whole jobs of partition maps given in any order and with shared blocks, on the software and
// the state-machine models: a layout the scheme cannot lay is refused at Initialize, naming both
// partitions, before any device is touched; one it can lay programs, in every socket that
// passes, every image block that a partition's Length covers (a warning of the summary does not
// stand in for it). A 24-block image with data in every block; socket 4 free of bad blocks,
// socket 3 with bad blocks 7 and 9, socket 2 with 3 and 12, socket 1 with 2040.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "support/JobPages.h"
#include "tests/schemes/partition/layout_jobs.h"
#include "tests/schemes/partition/mbbs_settings.h"
#include "tests/schemes/partition/v21_jobs.h"

using namespace testsupport;
using layoutjobs::AllBlocks;

namespace {
constexpr u32 kImageBlocks = 24;
constexpr u32 kB = kJobPages * kJobMain; // bytes of a block in the SMP keys
const std::array<std::set<u32>, 4> kBad = {{{}, {7, 9}, {3, 12}, {2040}}};

struct OrderCase {
    const char* what;
    u32 id;
    std::function<void(sim::Settings&)> settings;
    // Refused: the error text, the line that names both partitions, the unit.
    const char* refusal = nullptr;
    const char* line = nullptr;
    const char* file = nullptr;
    // Laid: the blocks the partitions' Lengths cover, and the sockets (by index) that fail at
    // power-up for a bad block under data their layout keeps in place.
    std::vector<u32> data = {};
    unsigned failing = 0;
};

std::function<void(sim::Settings&)> Mbbs(std::vector<mbbstest::MbbsSlot> slots)
{
    return [=](sim::Settings& s) { mbbstest::set_mbbs_slots(s, slots); };
}

// "SMP Partition N ..." of 197 in bytes: {first block, last block, data blocks} each.
std::function<void(sim::Settings&)> Smp(std::vector<std::array<u32, 3>> parts)
{
    return [=](sim::Settings& s) {
        s.set_number("SMP Partition Number", static_cast<u32>(parts.size()));
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::string n = "SMP Partition " + std::to_string(i + 1);
            s.set_number(n + " Start", parts[i][0] * kB);
            s.set_number(n + " End", (parts[i][1] + 1) * kB - 1);
            s.set_number(n + " Length", parts[i][2] * kB);
        }
    };
}

// "QMP Partition N ..." of 156, each of skip style.
std::function<void(sim::Settings&)> Mixed(std::vector<slottest::Slot> parts)
{
    return [=](sim::Settings& s) { slottest::set_slots(s, parts); };
}

std::vector<u32> Blocks(std::initializer_list<std::pair<u32, u32>> runs)
{
    std::vector<u32> blocks;
    for (const auto& [first, last] : runs)
        for (u32 b = first; b <= last; ++b)
            blocks.push_back(b);
    return blocks;
}

// "QMP Partition N ..." of 272 (skip-walked partitions with the bad block table in the device's
// two last blocks), the mark check off as its table page needs on this device.
std::function<void(sim::Settings&)> Vj(std::vector<slottest::Slot> parts)
{
    return [=](sim::Settings& s) {
        slottest::set_slots(s, parts);
        slottest::set_attributes(s, {}, 16);
        s.set_number("Check BB Marker In DataFile", 0);
    };
}

// "QMP Partition N ..." of 279 (numbered from 0); the last one's Start begins the FlashFX area,
// which runs to the device's end.
std::function<void(sim::Settings&)> QmpFx4(std::vector<v21test::Part> parts)
{
    return [=](sim::Settings& s) { v21test::set_partitions(s, parts); };
}

const OrderCase kCases[] = {
    // Slot 1 below slot 0, both in place (243's groups 1 and 2): every data block stays in the
    // program list. Socket 3's bad 7 and 9 and socket 2's pair 3, 4 lie under data.
    {.what = "243: slot 1 below slot 0",
     .id = 243,
     .settings = Mbbs({{0, 7, 4, 5}, {1, 1, 4, 6}}),
     .data = Blocks({{1, 4}, {7, 10}}),
     .failing = 0b0110},
    // 249: slot 0 in place in U-Boot groups of three, slot 1 skip-walked below it.
    {.what = "249: skip slot 1 below slot 0",
     .id = 249,
     .settings = Mbbs({{0, 7, 3, 5}, {1, 1, 4, 6}}),
     .data = Blocks({{1, 4}, {7, 9}}),
     .failing = 0b0010},
    // A skip-walked slot sharing blocks with one in place would lay its data onto them.
    {.what = "249: skip slot 1 inside slot 0",
     .id = 249,
     .settings = Mbbs({{0, 0, 3, 6}, {1, 3, 4, 6}}),
     .refusal = "Partition overlap.",
     .line = "Partition 1 overlaps partition 0: blocks 3 to 5 lie in both.",
     .file = "..\\BBMgr_MBBS_MPF_BCH4"},
    // One partition inside the other: the inner one's tail would leave the outer one's data out.
    {.what = "197: partition 2 inside partition 1",
     .id = 197,
     .settings = Smp({{0, 23, 20}, {4, 9, 4}}),
     .refusal = "Partition overlap.",
     .line = "Partition 2 overlaps partition 1: blocks 4 to 9 lie in both.",
     .file = "..\\BBMgr_Skip_iMX51_2Kpage"},
    {.what = "197: partitions descending",
     .id = 197,
     .settings = Smp({{12, 23, 8}, {0, 11, 8}}),
     .data = Blocks({{0, 7}, {12, 19}})},
    {.what = "272: partitions descending",
     .id = 272,
     .settings = Vj({{12, 23, 10}, {0, 11, 10}}),
     .data = Blocks({{0, 9}, {12, 21}})},
    {.what = "272: partition 2 inside partition 1",
     .id = 272,
     .settings = Vj({{0, 23, 20}, {4, 9, 4}}),
     .refusal = "Partition overlap.",
     .line = "Partition 2 overlaps partition 1: blocks 4 to 9 lie in both.",
     .file = "..\\BBMgr_Skip_VJ_BBT_MPF_V2"},
    {.what = "156: partitions descending",
     .id = 156,
     .settings = Mixed({{12, 23, 10}, {0, 11, 10}}),
     .data = Blocks({{0, 9}, {12, 21}})},
    {.what = "156: partitions sharing blocks",
     .id = 156,
     .settings = Mixed({{0, 11, 10}, {8, 23, 10}}),
     .refusal = "Partition overlap.",
     .line = "Partition 2 overlaps partition 1: blocks 8 to 11 lie in both.",
     .file = "..\\BBMgr_MixedStyleMPF"},
    // The partition scheme serves only the blocks below the FlashFX area: a partition above the
    // last one's Start (which the partition scheme alone would lay) would have its data laid by the
    // FlashFX scheme, shifted.
    {.what = "279: slot 0 above the FlashFX area's start",
     .id = 279,
     .settings = QmpFx4({{12, 21, 10}, {0, 9, 6}}),
     .refusal = "Partition overlap.",
     .line = "Partition 0 overlaps partition 1: blocks 12 to 21 lie in both. The FlashFX area runs from partition 1 "
             "Start, block 0, to the device's end.",
     .file = "..\\BBMgr_QualcommMPF_21_FlashFX_Pro_4"},
};

// Whether the device holds every page of each of `blocks` (main areas, wherever laid).
std::string MissingData(const sim::SimNand& nand, const std::vector<u32>& blocks)
{
    std::set<std::vector<u8>> held;
    for (const auto& [row, bytes] : nand.programmed())
        held.emplace(bytes.begin(), bytes.begin() + kJobMain);
    for (u32 b : blocks)
        for (u32 p = 0; p < kJobPages; ++p) {
            const JobPage page = ImagePage(b, p);
            if (!held.count(std::vector<u8>(page.begin(), page.begin() + kJobMain)))
                return "image block " + std::to_string(b) + " page " + std::to_string(p) + " is not programmed";
        }
    return "";
}
} // namespace

TEST(PartitionOrderJobs, RefusedOrEveryDataBlockProgrammed)
{
    for (const OrderCase& c : kCases) {
        for (const nandjob::FpgaModel model : {nandjob::FpgaModel::Software, nandjob::FpgaModel::StateMachine}) {
            SCOPED_TRACE(std::string(c.what) + " on " + nandjob::fpga_model_name(model));
            nandjob::JobInput input = JobOf(c.id, kImageBlocks, AllBlocks(kImageBlocks), kBad);
            nandjob::select_fpga(input.settings, model);
            c.settings(input.settings);
            nandjob::Job job(std::move(input));
            const nandjob::JobOutcome out = job.run();
            if (c.refusal) {
                // Refused before anything is erased: the devices hold their factory marks alone.
                ASSERT_TRUE(out.error.has_value()) << out.event_log;
                EXPECT_EQ(out.error->code, std::optional<u32>(553u));
                EXPECT_EQ(out.error->message, c.refusal);
                EXPECT_EQ(out.error->file, c.file);
                EXPECT_NE(out.event_log.find(c.line), std::string::npos) << out.event_log;
                for (int s = 0; s < 4; ++s) {
                    EXPECT_EQ(job.programmer().nand(s).usage().erases, 0u) << "socket index " << s;
                    EXPECT_EQ(Differences(job.programmer().nand(s), MarkedPages(kBad[static_cast<std::size_t>(s)])), "")
                        << "socket index " << s;
                }
                continue;
            }
            ASSERT_FALSE(out.error) << out.error->what;
            for (const nandjob::FailureRecord& f : out.failures)
                EXPECT_EQ(f.during, "power-up");
            for (int s = 0; s < 4; ++s) {
                SCOPED_TRACE("socket index " + std::to_string(s));
                const bool fails = (c.failing >> s) & 1;
                EXPECT_EQ(out.sockets[static_cast<std::size_t>(s)].result,
                          fails ? nandjob::SocketOutcome::Result::Failed : nandjob::SocketOutcome::Result::Passed)
                    << out.event_log;
                if (!fails) {
                    EXPECT_EQ(MissingData(job.programmer().nand(s), c.data), "");
                }
            }
        }
    }
}
