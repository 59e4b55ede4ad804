// The SMP partition core through id 66: page keys turned into blocks, the tails and gaps taken
// out of program list 1, the maps, the shortage report, the mark descriptor and the jobs the
// scheme refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "schemes/partition/smp/smp_partition.h"
#include "schemes/partition/smp/smp_rig.h"
#include "support/HostErrors.h"

using partition::smp::SmpPartitionScheme;
using smptest::blocks;
using smptest::kNone;
using smptest::Part;
using smptest::SmpRig;
using testsupport::BadBlocks;
using testsupport::host_error;

namespace {
const SmpPartitionScheme& core(const SmpRig& rig) { return dynamic_cast<const SmpPartitionScheme&>(*rig.scheme); }

std::vector<u16> descriptor(BadBlockMgr& scheme)
{
    EXPECT_TRUE(scheme.HasSpecialBBmark());
    const u16* d = scheme.GetSpecialBBmark();
    return d ? std::vector<u16>(d, d + 64) : std::vector<u16>{};
}
} // namespace

// Start 100 and End 739 pages are blocks 1 and 11 (rounded down), Length 65 pages 2 blocks
// (rounded up): blocks 11 .. 3 leave list 1 as the tail, then block 0 and 12 .. 2047 as gaps,
// and one commit.
TEST(SmpCore, PagesToBlocksTailAndGaps)
{
    SmpRig rig(66, {{100, 739, 65}});
    rig.initialize();
    const SmpPartitionScheme& s = core(rig);
    EXPECT_EQ(s.PartStart()[0], 1u);
    EXPECT_EQ(s.PartEnd()[0], 11u);
    EXPECT_EQ(s.PartLength()[0], 2u);
    EXPECT_EQ(s.PartTail()[0], 9u);
    std::vector<sim::ListCall> want;
    smptest::deselect_down(want, 11, 3);
    want.push_back({1, 0, false});
    smptest::deselect_up(want, 12, 2047);
    want.push_back(sim::kCommit);
    EXPECT_EQ(rig.bench.host().list_calls(), want);
}

// Two partitions: the tails from the last partition down, then the gaps in ascending order.
TEST(SmpCore, TwoPartitions)
{
    SmpRig rig(66, {blocks(2, 9, 6), blocks(14, 23, 10)});
    rig.initialize();
    std::vector<sim::ListCall> want;
    smptest::deselect_down(want, 9, 8); // partition 2 has no tail
    smptest::deselect_up(want, 0, 1);
    smptest::deselect_up(want, 10, 13);
    smptest::deselect_up(want, 24, 2047);
    want.push_back(sim::kCommit);
    EXPECT_EQ(rig.bench.host().list_calls(), want);
}

// Logical blocks Start .. End of a partition on its good blocks from Start on; bad blocks
// outside the partition move nothing of it; blocks outside every partition have none.
TEST(SmpCore, Maps)
{
    SmpRig rig(66, {blocks(0, 99, 90), blocks(200, 299, 50)});
    rig.initialize();
    EXPECT_FALSE(rig.power_up(BadBlocks{{{5, 6}, {150, 300}, {199}, {}}}));
    struct Expect {
        u32 logical;
        std::array<u32, 4> device;
    };
    const Expect cases[] = {
        {4, {4, 4, 4, 4}},       {5, {7, 5, 5, 5}},          {6, {8, 6, 6, 6}},
        {99, {101, 99, 99, 99}}, {150, {kNone, kNone, kNone, kNone}}, {200, {200, 200, 200, 200}},
        {299, {299, 299, 299, 299}}, // a bad block above End moves nothing of the data
    };
    for (const Expect& c : cases)
        EXPECT_EQ(rig.at(c.logical), c.device) << "logical " << c.logical;
    EXPECT_EQ(rig.bench.host().events(), std::vector<std::string>{});
    EXPECT_EQ(core(rig).PartBadCnt(0), (std::vector<u32>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(core(rig).PartBadCnt(1)[1], 0u);
}

// Ten bad blocks in a partition with ten spare blocks pass; eleven are reported for that
// socket, which is mapped all the same while the others go on.
TEST(SmpCore, Shortage)
{
    std::vector<u32> ten, eleven;
    for (u32 b = 10; b < 20; ++b)
        ten.push_back(b);
    eleven = ten;
    eleven.push_back(20);
    SmpRig rig(66, {blocks(0, 99, 90)});
    rig.initialize();
    EXPECT_FALSE(rig.power_up(BadBlocks{{eleven, ten, {}, eleven}}));
    EXPECT_EQ(rig.bench.host().events(),
              (std::vector<std::string>{"Not enough blocks in partition 0 on DUT4 \n",
                                        "Not enough blocks in partition 0 on DUT1 \n"}));
    EXPECT_EQ(rig.bench.host().failures(),
              (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x01, 0, 1}, {AlgorithmTypes::READ, 0x08, 0, 1}}));
    EXPECT_EQ(rig.at(89), (std::array<u32, 4>{100, 99, 89, 100}));
}

// No partition in a job that programs: no image block would have a device block; Initialize
// refuses the job before the program list is touched and reads no partition key.
TEST(SmpCore, NoPartition)
{
    SmpRig rig(66, {});
    const sim::HostError e = testsupport::host_error([&] { rig.initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "\"SMP Partition Number\" is 0: the job has no partition to lay the image in.");
    EXPECT_TRUE(rig.bench.host().list_calls().empty());
    const auto& keys = rig.bench.host().keys_asked();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "SMP Partition 1 Start"), 0);
}

// 64 codes: the mark on word 0 of an 8-bit 2048-byte page, the end code last; the configured
// word too; a second Initialize keeps the first descriptor.
TEST(SmpCore, Descriptor)
{
    std::vector<u16> plain(64, 0);
    plain[0] = 3;
    plain[63] = 15;
    {
        SmpRig rig(66, {blocks(0, 99, 90)});
        rig.initialize();
        EXPECT_EQ(descriptor(*rig.scheme), plain);

        rig.bench.settings().set_number("Special BB Mark Valid", 1);
        rig.bench.settings().set_number("Bad Block Marker Offset", 10);
        rig.initialize();
        EXPECT_EQ(descriptor(*rig.scheme), plain);
    }

    SmpRig marked(66, {blocks(0, 99, 90)});
    marked.bench.settings().set_number("Special BB Mark Valid", 1);
    marked.bench.settings().set_number("Bad Block Marker Offset", 62);
    marked.initialize();
    std::vector<u16> want = plain;
    want[62] = 3;
    EXPECT_EQ(descriptor(*marked.scheme), want);
}

// Jobs refused at Initialize.
TEST(SmpCore, Refused)
{
    struct Case {
        const char* what;
        std::vector<Part> parts;
        u32 count; // "SMP Partition Number" in place of the number of parts
        const char* message;
    };
    std::vector<Part> many(29, blocks(0, 0, 0));
    const Case cases[] = {
        {"29 partitions", many, 29, "the value of 'SMP Partition Number' is over range!"},
        {"End past the device", {{0, 2049 * 64, 64}}, 1, "Partition End Address exceeds device size."},
        {"Length above Size", {blocks(0, 9, 11)}, 1, "Partition Length is invalid value."},
        {"Start above End", {blocks(9, 5, 1)}, 1, "Partition Length is invalid value."},
        {"overlap", {blocks(0, 99, 10), blocks(99, 199, 10)}, 2, "Partition overlap."},
        {"out of order", {blocks(200, 299, 10), blocks(0, 99, 10)}, 2,
         "Partition 2 Start block 0 lies below partition 1 Start block 200: partitions must ascend."},
        {"a missing key", {}, 1, "Missing parameter: SMP Partition 1 Start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmpRig rig(66, c.parts);
        rig.bench.settings().set_number("SMP Partition Number", c.count);
        const sim::HostError e = host_error([&] { rig.initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(e.file(), "..\\BBMgr_Skip_Partition");
    }
    {
        // The overlap's line names both partitions.
        SmpRig overlap(66, {blocks(0, 99, 10), blocks(99, 199, 10)});
        overlap.bench.settings().set_number("SMP Partition Number", 2);
        host_error([&] { overlap.initialize(); });
        const std::vector<std::string>& events = overlap.bench.host().events();
        EXPECT_NE(std::find(events.begin(), events.end(), "Partition 2 Start 99 lies at or below partition 1 End 99."),
                  events.end());
    }
    SmpRig offset(66, {blocks(0, 99, 90)});
    offset.bench.settings().set_number("Special BB Mark Valid", 1);
    offset.bench.settings().set_number("Bad Block Marker Offset", 63);
    EXPECT_EQ(host_error([&] { offset.initialize(); }).message(), "the value of 'Bad Block Marker Offset' is over range!");
}

// An End on the device's block count would stop every power-up: refused at Initialize, naming
// the partition's End page and its block; one on the last block passes.
TEST(SmpCore, EndAtDeviceEnd)
{
    {
        SmpRig rig(66, {{0, 2048 * 64, 64}});
        const sim::HostError e = host_error([&] { rig.initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Partition 1 End 131072 (block 2048) lies past the device.");
    }
    SmpRig last(66, {{0, 2048 * 64 - 1, 64}});
    EXPECT_NO_THROW(last.initialize());
}

// The destructor's lines and the host memory it returns.
TEST(SmpCore, Destructor)
{
    SmpRig rig(66, {blocks(0, 99, 90)});
    rig.initialize();
    EXPECT_EQ(rig.bench.host().live_allocations(), 4u + 1); // the maps and the descriptor
    rig.bench.dbg().clear();
    rig.scheme.reset();
    EXPECT_EQ(rig.bench.dbg().text(), "BBMgr_SkipMPF: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(rig.bench.host().live_allocations(), 0u);
}
