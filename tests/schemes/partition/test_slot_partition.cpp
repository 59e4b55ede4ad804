// The slot-partition core through ids 26 and 358: program list 1, the maps, the shortage
// report, the End checks and the layouts and host answers the core refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes/partition/BBMgr_QualcommMPF.h"
#include "schemes/partition/slot_jobs.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"
#include "support/SchemeRig.h"

using slottest::set_slots;
using slottest::Slot;
using testsupport::BadBlocks;
using testsupport::host_error;
using testsupport::SchemeBench;

namespace {
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kDev = 2048;

// A bench whose job has these partitions and a scheme of `id` on it, initialised.
struct SlotRig : testsupport::SchemeRig<> {
    SlotRig(u32 id, const std::vector<Slot>& slots)
    {
        set_slots(bench.settings(), slots);
        scheme = bench.construct(id);
        scheme->Initialize();
    }
};

// Deselections of list 1 from `top` down to `bottom`.
void deselect(std::vector<sim::ListCall>& calls, u32 top, u32 bottom)
{
    for (u32 b = top + 1; b-- > bottom;)
        calls.push_back({1, b, false});
}
} // namespace

// Partitions 0..99 (90 blocks of data) and 100..199 (95): the walk from slot 16 down takes out
// the device's tail behind 195 at slot 3 and the spare blocks 90..99 at slot 2, with one commit
// per slot.
TEST(SlotPartitionCore, DeselectionWalk)
{
    for (u32 id : {26u, 358u}) {
        SCOPED_TRACE(id);
        SlotRig rig(id, {{0, 99, 90}, {100, 199, 95}});
        std::vector<sim::ListCall> want(13, sim::kCommit);
        deselect(want, 2047, 195);
        want.push_back(sim::kCommit);
        deselect(want, 99, 90);
        want.push_back(sim::kCommit);
        want.push_back(sim::kCommit);
        EXPECT_EQ(rig.bench.host().list_calls(), want);
        EXPECT_EQ(rig.bench.host().commits(), 16);
        if (auto* mpf = dynamic_cast<BBMgr_QualcommMPF*>(rig.scheme.get())) {
            std::vector<u32> pad(16, 0);
            pad[1] = 10;
            pad[2] = 1853;
            EXPECT_EQ(mpf->slots().m_dwPad, pad);
        }
    }
}

TEST(SlotPartitionCore, LastSlotUsed)
{
    // Slot 16 in use: its tail goes first, then the blocks below its Start.
    std::vector<Slot> slots;
    for (u32 k = 0; k < 16; ++k)
        slots.push_back({k * 100, k * 100 + 99, 90});
    SlotRig full(26, slots);
    std::vector<sim::ListCall> want;
    deselect(want, 2047, 1590);
    deselect(want, 1499, 1490);
    want.push_back(sim::kCommit);
    for (u32 k = 15; k-- > 1;) {
        deselect(want, k * 100 - 1, k * 100 - 10);
        want.push_back(sim::kCommit);
    }
    want.push_back(sim::kCommit);
    EXPECT_EQ(full.bench.host().list_calls(), want);
}

// No slot in use: no image block would have a device block; Initialize refuses the job before
// the program list is touched.
TEST(SlotPartitionCore, NoSlotUsed)
{
    testsupport::SchemeBench bench;
    set_slots(bench.settings(), {});
    auto scheme = bench.construct(358);
    slottest::expect_initialize(*scheme, "No partition is in use: every partition's Start is 0xFFFFFFFF.");
    EXPECT_TRUE(bench.host().list_calls().empty());
}

// Each socket's blocks of a partition on the partition's good blocks from Start on; between
// partitions no device block.
TEST(SlotPartitionCore, Maps)
{
    struct Case {
        std::vector<Slot> slots;
        BadBlocks bad;
        std::vector<std::pair<u32, std::array<u32, 4>>> expect; // logical, device block per socket
    };
    const Case cases[] = {
        {{{0, 99, 90}, {100, 199, 95}},
         BadBlocks{{{3, 4, 150}, {}, {}, {}}},
         {{0, {0, 0, 0, 0}},
          {2, {2, 2, 2, 2}},
          {3, {5, 3, 3, 3}},
          {4, {6, 4, 4, 4}},
          {97, {99, 97, 97, 97}},
          {98, {100, 98, 98, 98}},
          {99, {101, 99, 99, 99}},
          {100, {100, 100, 100, 100}},
          {149, {149, 149, 149, 149}},
          {150, {151, 150, 150, 150}},
          {199, {200, 199, 199, 199}},
          {200, {kNone, kNone, kNone, kNone}}}},
        // A run of bad blocks, a bad Start, blocks outside every partition.
        {{{10, 50, 30}, {200, 299, 50}},
         BadBlocks{{{}, {10, 11, 13}, {200}, {5, 201, 300}}},
         {{9, {kNone, kNone, kNone, kNone}},
          {10, {10, 12, 10, 10}},
          {11, {11, 14, 11, 11}},
          {12, {12, 15, 12, 12}},
          {50, {50, 53, 50, 50}},
          {150, {kNone, kNone, kNone, kNone}},
          {200, {200, 200, 201, 200}},
          {299, {299, 299, 300, 301}}}},
    };
    for (u32 id : {26u, 358u})
        for (const Case& c : cases) {
            SCOPED_TRACE(id);
            SlotRig rig(id, c.slots);
            EXPECT_FALSE(rig.power_up(c.bad));
            for (const auto& [logical, devices] : c.expect)
                EXPECT_EQ(rig.at(logical), devices) << "logical " << logical;
            EXPECT_EQ(rig.bench.host().events(), std::vector<std::string>{});
        }
}

// Eleven bad blocks in a partition with ten spare blocks: the socket is reported, mapped all
// the same, and the power-up goes on. Ten: nothing.
TEST(SlotPartitionCore, Shortage)
{
    std::vector<u32> eleven;
    for (u32 b = 1; b <= 11; ++b)
        eleven.push_back(b * 8);
    const std::vector<u32> ten(eleven.begin(), eleven.end() - 1);

    SlotRig rig(26, {{0, 99, 90}, {100, 199, 95}});
    EXPECT_FALSE(rig.power_up(BadBlocks{{eleven, ten, {}, eleven}}));
    EXPECT_EQ(rig.bench.host().events(),
              (std::vector<std::string>{"Not enough blocks in partition 0 on SKT 4 \n",
                                        "Not enough blocks in partition 0 on SKT 1 \n"}));
    EXPECT_EQ(rig.bench.host().failures(),
              (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x01, 0, 1}, {AlgorithmTypes::READ, 0x08, 0, 1}}));
    EXPECT_EQ(rig.at(89)[0], 100u); // the 90th good block, past End
    EXPECT_EQ(rig.at(99)[0], 110u);
    EXPECT_EQ(rig.at(99)[1], 109u);
}

TEST(SlotPartitionCore, EndChecks)
{
    // End above the device: refused at Initialize by both.
    for (u32 id : {26u, 358u}) {
        SchemeBench bench;
        set_slots(bench.settings(), {{0, kDev + 1, 10}});
        auto scheme = bench.construct(id);
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Partition End Address exceeds device size.");
    }
    // End at the device's block count, or none (0xFFFFFFFF), on a slot in use: refused at
    // Initialize, by 358 as an End past the device, by 26 naming the slot.
    const struct {
        u32 id, end;
        const char* message;
    } refused[] = {
        {26, kDev, "Partition 1 End 2048 lies past the device."},
        {358, kDev, "Partition End Address exceeds device size."},
        {26, kNone, "Partition 1 End 4294967295 lies past the device."},
        {358, kNone,
         "Partition 1 End 4294967295 lies past the device."},
    };
    for (const auto& c : refused) {
        SchemeBench bench;
        set_slots(bench.settings(), {{0, c.end, 10}});
        auto scheme = bench.construct(c.id);
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.line(), 212u);
        EXPECT_EQ(e.message(), c.message);
    }
}

TEST(SlotPartitionCore, MissingKey)
{
    SchemeBench bench;
    set_slots(bench.settings(), {{0, 99, 90}});
    bench.settings().erase("QMP Partition 7 Length");
    auto scheme = bench.construct(26);
    const sim::HostError e = host_error([&] { scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Missing parameter: QMP Partition 7 Length");
    // Slot by slot, Start, End and Length each.
    std::vector<std::string> asked = bench.host().keys_asked();
    ASSERT_GE(asked.size(), 21u);
    asked.erase(asked.begin(), asked.end() - 21);
    EXPECT_EQ(asked.front(), "QMP Partition 1 Start");
    EXPECT_EQ(asked[1], "QMP Partition 1 End");
    EXPECT_EQ(asked[2], "QMP Partition 1 Length");
    EXPECT_EQ(asked.back(), "QMP Partition 7 Length");
}

// Layouts whose walk would count down through 32-bit wrap-around, data larger than its
// partition, and partitions whose ranges share blocks are refused before list 1 is touched.
TEST(SlotPartitionCore, LayoutsThatWrapAreRefused)
{
    struct Case {
        std::vector<Slot> slots;
        const char* message; // nullptr: accepted
    };
    const Case cases[] = {
        {{{kNone, kNone, 0}, {100, 199, 50}}, "Partition 2 is used behind an unused partition."},
        {{{0, 99, 90}, {kNone, kNone, 0}, {300, 399, 50}}, "Partition 3 is used behind an unused partition."},
        {{{0, 99, 90}, {80, 199, 50}}, "Partition overlap."},
        {{{0, 99, 90}, {2000, 2047, 49}}, "Partition Length is invalid value."},
        {{{0x80000000, 100, 0}}, "Partition Start Address exceeds device size."},
        {{{0, 99, 90}, {300, 199, 0}}, "Partition Start address exceeds end address."},
        {{{0, 99, 90}, {89, 199, 50}}, "Partition overlap."},
        {{{0, 99, 90}, {90, 199, 50}}, "Partition overlap."}, // data apart, ranges sharing 90 .. 99
        {{{0, 9, 20}, {20, 199, 50}}, "Partition Length is invalid value."}, // Length above Size
        {{{0, 9, 10}, {10, 199, 50}}, nullptr}, // back to back, the first without spare blocks
        {{{0, 99, 90}, {2000, 2047, 48}}, nullptr}, // data up to the device's end
    };
    for (u32 id : {26u, 358u})
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << id << " " << (c.message ? c.message : "accepted"));
            SchemeBench bench;
            set_slots(bench.settings(), c.slots);
            slottest::expect_initialize(*bench.construct(id), c.message);
            if (c.message) {
                EXPECT_TRUE(bench.host().list_calls().empty());
            }
        }
}

// A map the host has no memory for is error 553; every map and the descriptor go back to the
// host with the scheme.
TEST(SlotPartitionCore, HostMemory)
{
    u32 before_maps = 0;
    {
        SlotRig rig(26, {{0, 99, 90}});
        const u32 total = rig.bench.host().alloc_count();
        before_maps = total - 5; // four maps, then the descriptor
        rig.scheme.reset();
        EXPECT_EQ(rig.bench.host().live_allocations(), 0u);
        EXPECT_TRUE(rig.bench.host().memory_errors().empty());
    }
    for (u32 map = 1; map <= 4; ++map) {
        SchemeBench bench;
        set_slots(bench.settings(), {{0, 99, 90}});
        bench.settings().set_number("sim.alloc_fail_at", before_maps + map);
        auto scheme = bench.construct(26);
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Malloc is not successful.");
        scheme.reset();
        EXPECT_EQ(bench.host().live_allocations(), 0u);
    }
}
