// The BCH-4 DBBT schemes 338 and 346: settings, the partition table's checks in
// their order, the program-list trimming, the marker position, the block maps
// and their shortage reports, and the host memory they return.
#include <gtest/gtest.h>

#include "schemes/imx_boot/BBMgr_Mixed_DBBT_MPF_BCH4_iMX6.h"
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH4_iMX6.h"
#include "schemes/imx_boot/imx_rig.h"

using namespace imxtest;
using testsupport::BadBlocks;
using testsupport::host_error;
using Bch4 = BBMgr_Skip_DBBT_MPF_BCH4_iMX6;
using Mixed = BBMgr_Mixed_DBBT_MPF_BCH4_iMX6;

namespace {
// Partitions 0..39 (30 blocks of data) and 40..99 (50).
const std::vector<Slot> kTwo = {{0, 39, 30}, {40, 99, 50}};
// Four partitions; index 2 is 100..199 with 10 spare blocks.
const std::vector<Slot> kFour = {{0, 49, 40}, {50, 99, 40}, {100, 199, 90}, {300, 399, 50}};
} // namespace

// One bench at a time: the module's buffer pool serves the latest.
TEST(ImxBch4Settings, DefaultsAndLastPartition)
{
    {
        Rig<Bch4> rig(kTwo);
        rig.scheme->Initialize();
        const Bch4& s = *rig.scheme;
        EXPECT_EQ(s.m_FW_start_blk, 8u);
        EXPECT_EQ(s.m_FCB_copies, 4u);
        EXPECT_EQ(s.m_DBBT_copies, 4u);
        EXPECT_EQ(s.m_DBBT_create, 1u);
        EXPECT_EQ(s.m_DBBT_last_part, 0u);
        EXPECT_EQ(s.m_DBBT_last_blk, 0u);
        EXPECT_EQ(s.m_num_partitions, 2u);
        EXPECT_EQ(s.m_last_part_start, 40u);
        EXPECT_EQ(rig.scheme->GetNumBlocksPreProg(), 0);
        EXPECT_EQ(rig.scheme->BBMDisturbBlankCheck(), 1);
        EXPECT_EQ(rig.scheme->BB_QueryStyle(), 2);
        EXPECT_EQ(rig.scheme->GetBadBlockMarkOffset(), 0u);
    }
    {
        Rig<Bch4> set(kTwo);
        set.bench.settings().set_number("iMX FW Starting Block #", 12);
        set.bench.settings().set_number("iMX FCB Copies", 3);
        set.bench.settings().set_number("iMX DBBT Copies (if enabled)", 2);
        set.bench.settings().set_number("iMX DBBT last partition included in DBBT", 2);
        set.scheme->Initialize();
        EXPECT_EQ(set.scheme->m_FW_start_blk, 12u);
        EXPECT_EQ(set.scheme->m_FCB_copies, 3u);
        EXPECT_EQ(set.scheme->m_DBBT_copies, 2u);
        EXPECT_EQ(set.scheme->m_DBBT_last_blk, 99u);
    }
    // Above 16 names no partition.
    Rig<Bch4> wide(kTwo);
    wide.bench.settings().set_number("iMX DBBT last partition included in DBBT", 17);
    const sim::HostError e = host_error([&] { wide.scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "iMX DBBT last partition included in DBBT exceeds 16.");
}

// Each refused table: the error, the line posted before it (if any), and the
// program list untouched.
TEST(ImxBch4Settings, PartitionErrorsInOrder)
{
    struct Case {
        const char* name;
        std::vector<Slot> slots;
        const char* line; // null: none posted
        const char* message;
    };
    std::vector<Slot> eleven;
    for (u32 k = 0; k < 11; ++k)
        eleven.push_back({k * 100, k * 100 + 99, k == 10 ? 101u : 90u});
    const Case cases[] = {
        {"end past device", {{0, 39, 30}, {40, 2049, 50}}, nullptr, "Partition End Address exceeds device size."},
        {"end below start",
         {{0, 39, 30}, {40, 99, 50}, {500, 400, 1}},
         "Partition Table Error:\tPartition "
         "Start\taddress\texceeds\tend\taddress\t2\t2048 500 400",
         "Partition Start\taddress\texceeds\tend\taddress."},
        {"length past size", eleven,
         "Partition\tTable Error: Partition length exceeds partition\tsize a\t "
         "2048\t1000 1099",
         "Partition length exceeds partition size."},
        // An unused partition's End is 0xFFFFFFFF: a used one after it overlaps.
        {"used after unused", {{0, 39, 30}, {kNone, kNone, 0}, {100, 199, 50}},
         "Partition 3 Start 100 lies at or below partition 2 End 4294967295.", "Partition\toverlap."},
        {"start at previous end", {{0, 39, 30}, {39, 99, 50}}, "Partition 2 Start 39 lies at or below partition 1 End 39.",
         "Partition\toverlap."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig<Bch4> rig(c.slots);
        const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.file(), "..\\BBMgr_Skip_DBBT_MPF_BCH4_iMX6");
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(rig.host().events(), c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
        EXPECT_TRUE(rig.host().list_calls().empty());
    }
}

// A missing key stops the reading at once: partitions 1 to 4 were read and
// checked.
TEST(ImxBch4Settings, MissingKey)
{
    Rig<Bch4> rig(kTwo);
    rig.bench.settings().erase("QMP Partition 5 Length");
    const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
    EXPECT_EQ(e.message(), "Missing parameter: QMP Partition 5 Length");
    EXPECT_EQ(rig.host().keys_asked().back(), "QMP Partition 5 Length");
}

// 2048 blocks, partitions 0..39 (30) and 40..99 (50): passes 16 to 4 take
// nothing out, pass 3 the tail 2047..90, pass 2 the spare blocks 39..30, pass 1
// nothing; one commit per pass.
TEST(ImxBch4Trimming, WorkedExample)
{
    std::vector<sim::ListCall> want(13, sim::kCommit);
    deselect(want, 2047, 90);
    want.push_back(sim::kCommit);
    deselect(want, 39, 30);
    want.push_back(sim::kCommit);
    want.push_back(sim::kCommit);

    {
        Rig<Bch4> rig(kTwo);
        rig.scheme->Initialize();
        EXPECT_EQ(rig.host().list_calls(), want);
        std::array<u32, 16> gap{};
        gap[1] = 10;
        gap[2] = 1958;
        EXPECT_EQ(rig.scheme->m_part_gap, gap);
    }
    {
        // 346: one more commit right after the last pass.
        Rig<Mixed> mixed(kTwo);
        mixed.scheme->Initialize();
        want.push_back(sim::kCommit);
        EXPECT_EQ(mixed.host().list_calls(), want);
        EXPECT_EQ(mixed.host().commits(), 17);
    }
    // Partition 1 from block 4: blocks 3..0 go in the last pass (a firmware start of 0 leaves no
    // boot area below it).
    Rig<Bch4> four({{4, 39, 30}, {40, 99, 50}});
    four.bench.settings().set_number("iMX FW Starting Block #", 0);
    four.scheme->Initialize();
    std::vector<sim::ListCall> tail(four.host().list_calls().end() - 5, four.host().list_calls().end());
    EXPECT_EQ(tail,
              (std::vector<sim::ListCall>{{1, 3, false}, {1, 2, false}, {1, 1, false}, {1, 0, false}, sim::kCommit}));
    EXPECT_EQ(four.scheme->m_part_gap[0], 4u);
}

// A partition in use with End 0xFFFFFFFF, or End at the device's block count:
// refused at Initialize, before the lists change.
TEST(ImxBch4Trimming, EndOffTheDevice)
{
    for (const u32 end : {kNone, kDev}) {
        Rig<Bch4> open({{0, 39, 30}, {1000, end, 5000}});
        const sim::HostError e = host_error([&] { open.scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Partition 2 End " + std::to_string(end) + " lies past the device.");
        EXPECT_TRUE(open.host().list_calls().empty());
    }
}

TEST(ImxBch4Trimming, NoPartitionInUse)
{
    Rig<Bch4> rig({});
    rig.scheme->Initialize();
    EXPECT_EQ(rig.scheme->m_num_partitions, 0u);
    EXPECT_EQ(rig.scheme->m_last_part_start, kNone);
    EXPECT_EQ(rig.host().list_calls(), std::vector<sim::ListCall>(16, sim::kCommit));
    // The maps hold the identity from their allocation on.
    for (u32 b : {0u, 1000u, 2047u})
        EXPECT_EQ(rig.at(b), (std::array<u32, 4>{b, b, b, b}));
    EXPECT_FALSE(rig.power_up({{{5}, {}, {}, {}}}));
    EXPECT_EQ(rig.map(0, 5), 5u);
}

// The marker position: bytes 156/157 of the image's first page for 338, 136/137
// for 346.
TEST(ImxBch4Settings, MarkerPosition)
{
    std::vector<u8> image = blank_image();
    image[156] = 0x20;
    image[157] = 0x08;
    image[136] = 0xE2;
    image[137] = 0x07;
    {
        Rig<Bch4> bch4(kTwo, image);
        bch4.scheme->Initialize();
        EXPECT_EQ(bch4.scheme->m_bb_marker_byte, 2080u);
    }
    {
        Rig<Mixed> mixed(kTwo, image);
        mixed.scheme->Initialize();
        EXPECT_EQ(mixed.scheme->m_bb_marker_byte, 2018u);
    }

    Rig<Bch4> short_image(kTwo, std::vector<u8>(kPageBytes - 1, 0xFF));
    const sim::HostError e = host_error([&] { short_image.scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "ImageBufGet failed");
}

TEST(ImxBch4Map, WorkedExamples)
{
    Rig<Bch4> rig(kFour);
    rig.scheme->Initialize();
    // Socket 0: partition index 2 holds 100, 150 and 151; 201 lies behind it.
    // Socket 1: bad blocks in the two partitions laid block for block. Socket 2:
    // a run at the Start of partition index 3.
    EXPECT_FALSE(rig.power_up(BadBlocks{{{100, 150, 151, 201}, {10, 60}, {300, 301, 302}, {}}}));
    EXPECT_TRUE(rig.host().events().empty());
    EXPECT_TRUE(rig.host().failures().empty());
    for (u32 l = 100; l <= 148; ++l)
        ASSERT_EQ(rig.map(0, l), l + 1);
    for (u32 l = 149; l <= 196; ++l)
        ASSERT_EQ(rig.map(0, l), l + 3);
    EXPECT_EQ(rig.map(0, 197), 200u);
    EXPECT_EQ(rig.map(0, 198), 202u);
    EXPECT_EQ(rig.map(0, 199), 203u);
    EXPECT_EQ(rig.scheme->m_part_bad_cnt[0][2], 3u);
    EXPECT_EQ(rig.map(1, 10), 10u);
    EXPECT_EQ(rig.map(1, 60), 60u);
    EXPECT_EQ(rig.scheme->m_part_bad_cnt[1][0], 1u);
    EXPECT_EQ(rig.map(2, 300), 303u);
    EXPECT_EQ(rig.map(3, 250), 250u); // between partitions
    EXPECT_EQ(rig.at(kDev - 1), (std::array<u32, 4>{kDev - 1, kDev - 1, kDev - 1, kDev - 1}));
    EXPECT_EQ(rig.scheme->NumBlocksProgGet(), kDev);
    EXPECT_EQ(rig.scheme->NumBlocksReadGet(), kDev);
}

// Partitions laid block for block fall short only without a good block; the
// others with more bad blocks than spare blocks. Each shortage: one line, then
// a report (read, the socket's bit, 0, 1); the map is built all the same.
TEST(ImxBch4Map, Shortages)
{
    Rig<Bch4> rig({{0, 1, 1}, {2, 99, 40}, {100, 199, 90}, {300, 399, 50}});
    BadBlocks bad;
    bad[0] = {1}; // partition 0 keeps block 0: no shortage
    bad[1] = {2, 3}; // partition 1 with one bad block, partition 2 with 11 (one
                     // more than its spare)
    for (u32 b = 100; b < 111; ++b)
        bad[1].push_back(b);
    bad[3] = {0, 1}; // partition 0 without a good block (the base evaluation
                     // reports block 0)
    rig.bench.settings().set_number("iMX FW Starting Block #", 0); // no boot area in partition 0's spare
    rig.scheme->Initialize();
    rig.power_up(bad);
    const std::vector<std::string> want = {"Block 0 is bad on Skt1", "Not\tenough blocks in partition 2 on DUT3 \n",
                                           "Not\tenough good\tblocks in partition\t0 on DUT1\t\n"};
    EXPECT_EQ(rig.host().events(), want);
    const std::vector<sim::FailRecord> fails = {{AlgorithmTypes::READ, 8, 0, 1},
                                                {AlgorithmTypes::READ, 2, 0, 1},
                                                {AlgorithmTypes::READ, 8, 0, 1}};
    EXPECT_EQ(rig.host().failures(), fails);
    EXPECT_EQ(rig.map(1, 199), 210u); // walked past the partition's end
}

// 338 and 346 on the same job: the same list calls but the last commit, the
// same maps, lines and reports.
namespace {
// What a job makes of a scheme: its list calls, then the power-up's lines,
// reports and maps.
struct Trace {
    std::vector<sim::ListCall> lists;
    std::vector<std::string> events;
    std::vector<sim::FailRecord> failures;
    std::vector<std::array<u32, 4>> maps;
};

template <class S> Trace run(const std::vector<Slot>& slots, const BadBlocks& bad)
{
    Rig<S> rig(slots);
    rig.scheme->Initialize();
    Trace t{rig.host().list_calls(), {}, {}, {}};
    rig.power_up(bad);
    t.events = rig.host().events();
    t.failures = rig.host().failures();
    for (u32 l = 0; l < kDev; ++l)
        t.maps.push_back(rig.at(l));
    return t;
}
} // namespace

TEST(ImxBch4Map, MixedBehavesAsBch4)
{
    const BadBlocks bad{{{100, 150, 151, 201}, {10, 60}, {300, 301, 302}, {5, 120, 121}}};
    const Trace a = run<Bch4>(kFour, bad);
    const Trace b = run<Mixed>(kFour, bad);
    std::vector<sim::ListCall> calls = a.lists;
    calls.push_back(sim::kCommit);
    EXPECT_EQ(b.lists, calls);
    EXPECT_EQ(a.events, b.events);
    EXPECT_EQ(a.failures, b.failures);
    EXPECT_EQ(a.maps, b.maps);
}

// Every buffer goes back to the host whichever step stops Initialize; the
// destructor posts its line. A second Initialize takes nothing new.
TEST(ImxBch4Lifecycle, MemoryAndDestructor)
{
    for (u32 fail_at = 1; fail_at <= 20; ++fail_at) {
        SCOPED_TRACE(fail_at);
        Rig<Bch4> rig(kTwo);
        const std::size_t before = rig.host().live_allocations();
        rig.bench.settings().set_number("sim.alloc_fail_at", rig.host().alloc_count() + fail_at);
        try {
            rig.scheme->Initialize();
        } catch (const sim::HostError&) {
        }
        rig.scheme.reset();
        EXPECT_EQ(rig.host().live_allocations(), before);
        EXPECT_EQ(rig.host().events().back(), "IMX6 dtor 0");
    }
}

TEST(ImxBch4Lifecycle, SecondInitializeTakesNothing)
{
    Rig<Mixed> rig(kTwo);
    rig.scheme->Initialize();
    const u32 taken = rig.host().alloc_count();
    rig.scheme->Initialize();
    EXPECT_EQ(rig.host().alloc_count(), taken);
}
