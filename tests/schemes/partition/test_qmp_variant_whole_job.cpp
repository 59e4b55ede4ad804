// Whole jobs of QMP partition variants through the job runner on four simulated devices: id 276
// with a partition from "MTD1 Start block" on that is short of good blocks in one socket, and
// the algorithm's answer to id 259's on-chip ECC state. What each device holds afterwards is
// worked out here from the partitions and the bad blocks, without the scheme's code.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/DeviceDefinition.h"
#include "schemes/partition/slot_jobs.h"
#include "schemes/skip/whole_job.h"
#include "sim/Programmer.h"
#include "tools/job/Job.h"

using jobtest::ExpectedDevice;
using jobtest::nth_good;
using slottest::Slot;

namespace {
// The part of this build's device the model covers; nothing of the job lies behind it.
const sim::TestDeviceShape kModelled{32, 64, 2048, 128, 8, 40};
constexpr u32 kImageBlocks = 24;

nandjob::JobInput job_input(u32 id, const std::vector<Slot>& slots, u32 slot_count, const jobtest::Geometry& g)
{
    nandjob::JobInput input;
    input.settings.set_number("Bad block handling type", id);
    slottest::set_slots(input.settings, slots, slot_count);
    input.image = vuvtest::make_image(g, kImageBlocks, 37);
    input.window_blocks = 4;
    return input;
}
} // namespace

// Partition 3 begins at "MTD1 Start block" and has no spare block; socket index 3 has a bad block
// in it. The partition's last image block, which holds data, would get no device block there: that
// socket fails at power-up with a line naming the block, and is not reported short; every page of
// the other sockets is as the model says.
TEST(QmpVariantWholeJob, ShortPartitionFromMtd1Of276)
{
    const std::vector<Slot> slots = {{0, 9, 6}, {10, 15, 5}, {16, 23, 8}};
    const std::array<std::set<u32>, 4> bad = {{{2}, {5, 12}, {}, {1, 18}}};
    const jobtest::Geometry g(kModelled);

    nandjob::JobInput input = job_input(276, slots, 256, g);
    input.settings.set_number("MTD1 Start block", 16);
    for (std::size_t s = 0; s < 4; ++s)
        input.sockets[s].bad_blocks.assign(bad[s].begin(), bad[s].end());
    input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify};
    const std::vector<u8> image = *input.image;

    nandjob::Job job(std::move(input));
    const nandjob::JobOutcome out = job.run({});
    ASSERT_FALSE(out.error) << out.error->what;
    EXPECT_EQ(out.exit_status(), 1) << out.event_log;
    ASSERT_EQ(out.failures.size(), 1u);
    EXPECT_EQ(out.failures[0].report.mask, 0x08);
    EXPECT_EQ(out.failures[0].during, "power-up");
    EXPECT_NE(out.event_log.find("Image block 23 of partition 2 has no good block left on SKT 1 \n"), std::string::npos);
    EXPECT_EQ(out.event_log.find("Not enough blocks"), std::string::npos);

    const std::vector<u32> marks = sim::bad_block_mark_pages(build_device());
    for (std::size_t s = 0; s < 3; ++s) {
        SCOPED_TRACE(::testing::Message() << "socket index " << s);
        // Partition data block Start + j on the j-th good block from Start on.
        ExpectedDevice device(g, bad[s], marks);
        for (const Slot& p : slots)
            for (u32 j = 0; j < p.length; ++j)
                device.program_block(nth_good(p.start, j, bad[s]), image, p.start + j);
        EXPECT_EQ(device.differences(job.programmer().nand(static_cast<int>(s))), "");
    }
}

// The algorithm gives up its mass-storage path when a block it programs needs the on-chip ECC:
// with partition 2 in use, not without it.
TEST(QmpVariantWholeJob, OnChipEccOf259)
{
    const jobtest::Geometry g(kModelled);
    for (const bool second : {true, false}) {
        SCOPED_TRACE(second);
        std::vector<Slot> slots = {{0, 9, 6}};
        if (second)
            slots.push_back({10, 23, 12});
        nandjob::JobInput input = job_input(259, slots, 16, g);
        input.operations = {nandjob::Operation::Erase};
        nandjob::Job job(std::move(input));
        const nandjob::JobOutcome out = job.run({});
        ASSERT_FALSE(out.error) << out.error->what;
        EXPECT_EQ(out.event_log.find("Disable SX as On-Chip ECC enabled.\n") != std::string::npos, second)
            << out.event_log;
    }
}
