// Whole jobs of NewQBV (id 313) whose layout or devices cannot give a true verdict: layouts
// refused at Initialize before any device is touched, and a device without a table among
// re-programmed ones, which reports no bad block of its own and so fails its socket.
#include <gtest/gtest.h>

#include "schemes/partition/slot_jobs.h"
#include "support/ChainedJobs.h"
#include "support/RefusalJobs.h"

using namespace testsupport;

namespace {
constexpr u32 kForward = 0xFFFFFFFF, kBackward = 0;
constexpr const char* kFile = "..\\BBMgr_NewQBV";

nandjob::JobInput Input(const std::vector<slottest::Slot>& slots, const std::vector<u32>& attributes,
                        const std::array<std::set<u32>, 4>& bad, bool verify)
{
    nandjob::JobInput input = JobOf(313, 64, {0, 1, 20, 50}, bad);
    slottest::set_slots(input.settings, slots);
    slottest::set_attributes(input.settings, attributes, 16);
    input.settings.set_number("Version Number", 1);
    if (!verify)
        input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
    return input;
}
} // namespace

TEST(NewQbvLayoutJob, LayoutsRefusedUntouched)
{
    for (const bool verify : {false, true}) {
        // A forward last partition over the table blocks: any bad block in it would push them past
        // the device.
        ExpectRefusedUntouched(Input({{0, 99, 90}, {100, 2047, 40}}, {kForward, kForward}, {}, verify),
                               "Partition 2 holds the bad block table blocks and is a forward partition (Attribute "
                               "0xFFFFFFFF); the tables need a backward one.",
                               kFile);
        ExpectRefusedUntouched(Input({{0, 99, 90}, {slottest::kUnused, slottest::kUnused, 0}, {100, 2047, 40}},
                                     {kForward, kForward, kBackward}, {}, verify),
                               "Partition 3 is used behind an unused partition.", kFile);
    }
}

// The first job fails socket 1 (index 3) for the eleven bad blocks of its first partition (a
// reserve of ten) and writes tables into the others; the second job gets that socket's device
// as it came, without a table: it would report no bad block at all, so it fails as a fresh
// device among re-programmed ones, whatever the detection style, and the others re-program.
TEST(NewQbvLayoutJob, FreshDeviceAmongReprogrammedOnesFails)
{
    const std::array<std::set<u32>, 4> bad = {{{5}, {}, {2047}, {30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40}}};
    ChainedJobs first;
    first.input = Input({{0, 99, 90}, {100, 2047, 40}}, {kForward, kBackward}, bad, true);
    first.input.settings.set_number("bad block detection", 2);
    first.refused[3] = "Not enough blocks in partition 0 on SKT 1";
    const PageOwners owners = ImagePageOwners(*first.input.image);
    std::array<std::map<u32, JobPage>, 4> left;
    {
        nandjob::Job job(first.input);
        const nandjob::JobOutcome out = job.run();
        ExpectChainLink(first, owners, job, out, "first job");
        for (std::size_t s = 0; s < 4; ++s)
            left[s] = job.programmer().nand(static_cast<int>(s)).programmed();
    }
    ChainedJobs second = first;
    second.refused[3] = "Fresh and Reprogram devices are mixed";
    for (const u32 detection : {1u, 2u}) {
        nandjob::JobInput input = first.input;
        input.settings.set_number("bad block detection", detection);
        nandjob::Job again(std::move(input));
        for (std::size_t s = 0; s < 3; ++s)
            for (const auto& [row, bytes] : left[s])
                again.programmer().nand(static_cast<int>(s)).load_page(row / kJobPages, row % kJobPages, bytes);
        const nandjob::JobOutcome out = again.run();
        const std::string which = "second job, detection " + std::to_string(detection);
        ExpectChainLink(second, owners, again, out, which);
        // The record names page 0 of block 2046, the last table block read back on socket index
        // 0 (its mirror, below the main table on 2047).
        for (const nandjob::FailureRecord& f : out.failures) {
            EXPECT_EQ(f.report.mask, 1u << 3) << which;
            EXPECT_EQ(f.report.address, 2046u << 12) << which;
        }
        for (std::size_t s = 0; s < 3; ++s)
            EXPECT_TRUE(again.programmer().nand(static_cast<int>(s)).programmed() == left[s]) << which << ", " << s;
    }
}
