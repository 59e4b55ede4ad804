// The EFS layouts: id 9 (gap unmapped, bad file-system start and padding fail a socket), id 43
// (gap skip-mapped below the file-system start, the rest out of erase list 0) and id 56 (every
// listed bad block counted against the padding).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes/partition/partition_job.h"
#include "schemes/partition/smp/smp_rig.h"
#include "support/HostErrors.h"

using smptest::kNone;
using testsupport::BadBlocks;
using testsupport::host_error;

namespace {
struct Efs {
    std::optional<u32> dev_start, image_start, boot;
};

// A scheme of `id` with these settings, initialised on a device that allows 200 bad blocks.
struct EfsRig : testsupport::SchemeRig<> {
    explicit EfsRig(u32 id, const Efs& efs = {})
    {
        if (efs.dev_start)
            bench.settings().set_number("EFS: Device Start block", *efs.dev_start);
        if (efs.image_start)
            bench.settings().set_number("EFS: Image Start block", *efs.image_start);
        if (efs.boot)
            bench.settings().set_number("EFS: Boot/Code Partition Size", *efs.boot);
        scheme = bench.construct(id, testsupport::WithMaxBad(200));
    }
    void initialize() { scheme->Initialize(); }
};

// `count` blocks from `first` on, every `step`-th.
std::vector<u32> spaced(u32 first, u32 count, u32 step = 1)
{
    std::vector<u32> v;
    for (u32 k = 0; k < count; ++k)
        v.push_back(first + k * step);
    return v;
}

std::vector<u32> with(std::vector<u32> v, u32 b)
{
    v.push_back(b);
    std::sort(v.begin(), v.end());
    return v;
}
} // namespace

// The defaults: boot/code 900, image and device start 1023; the gap leaves list 1 without a
// commit and has no device block; the file-system area from device block 1023 on.
TEST(Efs, Defaults)
{
    EfsRig rig(9);
    rig.initialize();
    std::vector<sim::ListCall> want;
    smptest::deselect_up(want, 900, 1022);
    EXPECT_EQ(rig.bench.host().list_calls(), want);
    EXPECT_FALSE(rig.power_up(BadBlocks{{{5, 6}, {1024}, {}, {}}}));
    struct Expect {
        u32 logical;
        std::array<u32, 4> device;
    };
    const Expect cases[] = {
        {4, {4, 4, 4, 4}},         {5, {7, 5, 5, 5}},          {6, {8, 6, 6, 6}},
        {899, {901, 899, 899, 899}}, {900, {kNone, kNone, kNone, kNone}}, {1022, {kNone, kNone, kNone, kNone}},
        {1023, {1023, 1023, 1023, 1023}}, {1024, {1024, 1025, 1024, 1024}},
    };
    for (const Expect& c : cases)
        EXPECT_EQ(rig.at(c.logical), c.device) << "logical " << c.logical;
}

// 123 bad blocks below the file-system start fill the padding; 124 fail the socket; a bad
// file-system start fails it without the padding count.
TEST(Efs, SocketFailures)
{
    EfsRig rig(9);
    rig.initialize();
    const std::vector<u32> fill = spaced(1, 123, 8), over = spaced(1, 124, 8);
    EXPECT_FALSE(rig.power_up(BadBlocks{{over, fill, with(over, 1023), over}}));
    EXPECT_EQ(rig.bench.host().events(),
              (std::vector<std::string>{
                  "There are too many bad blocks before the FS start on the device need:123 blocks of padding on DUT4 \n",
                  "Device FS Start block is bad on DUT 2.",
                  "There are too many bad blocks before the FS start on the device need:123 blocks of padding on DUT1 \n"}));
    EXPECT_EQ(rig.bench.host().failures().size(), 3u);
}

// A host that stops at a failure: the evaluation answers true after all four sockets, and no
// map is built.
TEST(Efs, HostStops)
{
    EfsRig rig(9);
    rig.bench.host().set_fail_policy(sim::FailPolicy::Stop);
    rig.initialize();
    EXPECT_TRUE(rig.power_up(BadBlocks{{{1023}, {}, {}, {1023}}}));
    EXPECT_EQ(rig.bench.host().failures().size(), 2u);
    EXPECT_EQ(rig.at(0, 1), kNone);
}

// Settings: no gap when the image start lies below the boot/code size, no boot area with size
// 0, and the settings refused.
TEST(Efs, Settings)
{
    {
        EfsRig rig(9, {1000, 800, 850});
        rig.initialize();
        EXPECT_EQ(rig.bench.host().list_calls(), std::vector<sim::ListCall>{});
        rig.power_up({});
        EXPECT_EQ(rig.at(849, 0), 849u);
        EXPECT_EQ(rig.at(850, 0), 1000u);
    }
    {
        EfsRig rig(9, {1000, 10, 0});
        rig.initialize();
        std::vector<sim::ListCall> want;
        smptest::deselect_up(want, 0, 9);
        EXPECT_EQ(rig.bench.host().list_calls(), want);
        rig.power_up({});
        EXPECT_EQ(rig.at(0, 0), kNone);
        EXPECT_EQ(rig.at(10, 0), 1000u);
    }
    struct Case {
        Efs efs;
        const char* message;
    };
    const Case cases[] = {
        {{1000, 1100, {}}, "Device FS start is less than the Image FS start."},
        {{2048, 1023, {}}, "Device FS start exceeds device size."},
        {{1023, 1023, 1024}, "Boot/Code Partition Size exceeds Device FS start."},
    };
    for (const Case& c : cases) {
        EfsRig rig(9, c.efs);
        const sim::HostError e = host_error([&] { rig.initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(e.file(), "..\\BBMgr_QualcommEFS");
    }
}

// Id 43 with bad blocks 3 and 950: the gap takes the good blocks below 1023, and the gap blocks
// left without one leave erase list 0.
TEST(EfsSkipGap, Maps)
{
    EfsRig rig(43);
    rig.initialize();
    EXPECT_FALSE(rig.power_up(BadBlocks{{{3, 950}, {}, {}, {}}}));
    const std::pair<u32, u32> cases[] = {{2, 2}, {3, 4}, {899, 900}, {900, 901}, {948, 949}, {949, 951},
                                         {1020, 1022}, {1021, kNone}, {1022, kNone}, {1023, 1023}};
    for (const auto& [logical, device] : cases)
        EXPECT_EQ(rig.at(logical, 0), device) << "logical " << logical;
    EXPECT_EQ(rig.at(1022, 1), 1022u);
    EXPECT_EQ(rig.bench.host().list_calls(), (std::vector<sim::ListCall>{{0, 1021, false}, {0, 1022, false}}));
}

// Id 43: a bad file-system start is passed over and counts towards the padding.
TEST(EfsSkipGap, FileSystemStartBad)
{
    EfsRig rig(43);
    rig.initialize();
    EXPECT_FALSE(rig.power_up(BadBlocks{{with(spaced(1, 122, 8), 1023), with(spaced(1, 123, 8), 1023), {}, {}}}));
    EXPECT_EQ(rig.bench.host().events(),
              std::vector<std::string>{
                  "There are too many bad blocks before the FS start on the device need:123 blocks of padding on DUT3 \n"});
    EXPECT_EQ(rig.at(1023, 0), 1024u);
}

// Id 56: every listed bad block counts against the padding; a bad file-system start is passed
// over.
TEST(Efs6280, WholeListCount)
{
    EfsRig rig(56);
    rig.initialize();
    EXPECT_FALSE(rig.power_up(BadBlocks{{spaced(1, 124, 16), spaced(1, 123, 16), {1023}, {}}}));
    EXPECT_EQ(rig.bench.host().events(),
              std::vector<std::string>{"Reserved block array too small, need:124 blocks on DUT4 \n"});
    EXPECT_EQ(rig.at(1023, 2), 1024u);
    EXPECT_EQ(rig.at(900, 2), kNone);
}

// A whole job of id 9 on four simulated devices: boot/code blocks 0 .. 3 from device block 0,
// gap 4 .. 7, the file-system blocks from image block 8 on the good blocks from device block 10.
TEST(EfsWholeJob, BootGapAndFileSystem)
{
    partitionjob::JobSpec spec{{}, 20, 9, {{{2}, {5, 15}, {}, {1, 3, 16, 17, 18}}}, {}};
    spec.settings.set_number("Bad block handling type", 9);
    spec.settings.set_number("EFS: Device Start block", 10);
    spec.settings.set_number("EFS: Image Start block", 8);
    spec.settings.set_number("EFS: Boot/Code Partition Size", 4);
    spec.placed = {{0, 0, 4}, {8, 10, 12}};
    partitionjob::run_and_check(std::move(spec));
}
