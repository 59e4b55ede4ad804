// The GMPF partition core through ids 220, 257 and 284: the layout checks and their order,
// program list 1, the skip maps and the table partition's two table blocks, the shortage
// report, the debug level, the mark descriptor and the event-log lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes/controller_ecc/BBMgr_GMPF_NFC_IMX35_BBT.h"
#include "schemes/controller_ecc/gmpf_layout.h"
#include "support/HostErrors.h"
#include "tests/schemes/controller_ecc/gmpf_bench.h"

using gmpftest::BadBlocks;
using gmpftest::GmpfRig;
using gmpftest::Slot;
using testsupport::host_error;

namespace {
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kDev = 2048;
constexpr u32 kIds[] = {220, 257, 284};

std::vector<sim::ListCall> deselect_all()
{
    std::vector<sim::ListCall> calls;
    for (u32 b = 0; b < kDev; ++b)
        calls.push_back({1, b, false});
    return calls;
}
} // namespace

// The four checks in their order, for a partition k = 1 behind partition 0 = {0, 99, 90}.
TEST(GmpfLayout, ChecksInOrder)
{
    struct Case {
        u32 start, end, length;
        const char* error;
    };
    const Case cases[] = {
        {200, kDev - 1, 10, nullptr},              // the last device block ends a partition
        {200, kDev, 10, gmpf::kEndPastDevice},     // one past it
        {300, 200, 0, gmpf::kEndBelowStart},       // End below Start
        {3000, kDev, 0, gmpf::kEndPastDevice},     // both: the End check comes first
        {200, 299, 100, nullptr},                  // Length = Size
        {200, 299, 101, gmpf::kLengthPastSize},    // one more
        {99, 299, 10, gmpf::kOverlap},             // Start on the previous End
        {50, 60, 20, gmpf::kLengthPastSize},       // too long and overlapping: the length first
        {100, 299, 10, nullptr},                   // right behind the previous End
        {kNone, kNone, 0, nullptr},                // not in use: not checked
        {kNone, 5, 0, gmpf::kEndBelowStart},       // an End without a Start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << " " << c.end << " " << c.length);
        const char* got = gmpf::LayoutError(1, c.start, c.end, c.length, 99, kDev);
        EXPECT_EQ(got ? std::string(got) : "", c.error ? std::string(c.error) : "");
    }
    // Partition 0 has no previous End; a used partition behind an End of -1 always overlaps.
    EXPECT_EQ(gmpf::LayoutError(0, 0, 99, 90, 0, kDev), nullptr);
    EXPECT_STREQ(gmpf::LayoutError(1, 200, 299, 10, kNone, kDev), gmpf::kOverlap);
}

TEST(GmpfCore, InitializeRefusesLayoutsWithTheCheckText)
{
    struct Case {
        std::vector<Slot> slots;
        const char* error;
    };
    const Case cases[] = {
        {{{0, kDev, 10}}, "Partition End Address exceeds device size."},
        {{{0, 99, 90}, {kNone, kNone, 0}, {200, 299, 10}}, "Partition overlap."},
        {{{0, 99, 101}}, "Partition length exceeds partition size."},
        {{{100, 99, 0}}, "Partition Start address exceeds end address."},
    };
    for (u32 id : kIds)
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << id << " " << c.error);
            GmpfRig rig(id, c.slots);
            slottest::expect_initialize(*rig.scheme, c.error);
        }
}

TEST(GmpfCore, MissingKeyIsNamed)
{
    GmpfRig rig(220, {{0, 99, 90}});
    rig.bench.settings().erase("QMP Partition 3 End");
    const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Missing parameter: QMP Partition 3 End");
}

// Every device block leaves list 1, then the data blocks are selected: from Start up in
// ordinary partitions, from End down in the table partition; one commit.
TEST(GmpfCore, ProgramListSelection)
{
    const std::vector<Slot> slots = {{0, 99, 3}, {2040, 2047, 4}};
    const auto expect = [&](u32 id, std::vector<std::pair<std::string, u32>> numbers, std::vector<u32> selected) {
        SCOPED_TRACE(id);
        GmpfRig rig(id, slots, numbers);
        rig.init();
        std::vector<sim::ListCall> want = deselect_all();
        for (u32 b : selected)
            want.push_back({1, b, true});
        want.push_back(sim::kCommit);
        EXPECT_EQ(rig.bench.host().list_calls(), want);
    };
    expect(220, {{"BBT Enabled", 0}}, {0, 1, 2, 2047, 2046, 2045, 2044});
    expect(220, {{"BBT Enabled", 1}}, {0, 1, 2, 2040, 2041, 2042, 2043});
    expect(220, {}, {0, 1, 2, 2040, 2041, 2042, 2043}); // absent: no table
    expect(257, {}, {0, 1, 2, 2040, 2041, 2042, 2043});
    expect(284, {}, {0, 1, 2, 2040, 2041, 2042, 2043});

    // No partition in use: no image block (nor a table) would be programmed; Initialize refuses
    // the job before the program list is touched.
    GmpfRig none(220, {}, {{"BBT Enabled", 0}});
    const sim::HostError e = testsupport::host_error([&] { none.init(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "No partition is in use: every partition's Start is 0xFFFFFFFF.");
    EXPECT_TRUE(none.bench.host().list_calls().empty());
}

// A used last partition with End -1 passes the checks; only device blocks are selected.
TEST(GmpfCore, DataPastTheDeviceIsNotSelected)
{
    EXPECT_EQ(gmpf::DataBlocks(2046, kNone, 5, false, kDev), (std::vector<u32>{2046, 2047}));
    EXPECT_EQ(gmpf::DataBlocks(0, kNone, 3, true, kDev), (std::vector<u32>{}));
    EXPECT_EQ(gmpf::DataBlocks(0, 1, 5, true, kDev), (std::vector<u32>{1, 0}));
}

// The table partition (the last used one, "BBT Enabled" 0) keeps its blocks in place but for
// its two table blocks, which take the two highest good blocks of its top four.
TEST(GmpfCore, TablePartitionMoves)
{
    constexpr u32 E = 2047;
    struct Case {
        std::vector<u32> bad;
        u32 map_e, map_e1;
    };
    const Case cases[] = {
        {{}, E, E - 1},
        {{E}, E - 1, E - 2},
        {{E - 1}, E, E - 2},
        {{E - 1, E}, E - 2, E - 3},
        {{E - 2, E}, E - 1, E - 3},
        {{E - 3, E}, E - 1, E - 2},
        {{E - 2, E - 1}, E, E - 3},
        {{E - 5}, E, E - 1},
        // Cases the partition's whole bad count would leave on a bad block:
        {{E - 5, E - 1, E}, E - 2, E - 3},
        {{E - 3, E - 1}, E, E - 2},
        {{E - 7, E - 5, E}, E - 1, E - 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "bad " << ::testing::PrintToString(c.bad));
        GmpfRig rig(220, {{0, 1999, 1900}, {2000, E, 2}}, {{"BBT Enabled", 0}});
        rig.init();
        EXPECT_FALSE(rig.power_up({{c.bad, {}, {}, {}}}));
        EXPECT_EQ(rig.at(E), (std::array<u32, 4>{c.map_e, E, E, E}));
        EXPECT_EQ(rig.at(E - 1), (std::array<u32, 4>{c.map_e1, E - 1, E - 1, E - 1}));
        // The partition's other blocks stay where they are.
        EXPECT_EQ(rig.at(E - 2)[0], E - 2);
        EXPECT_TRUE(rig.bench.host().failures().empty());
    }
}

// With fewer than two good blocks in the top four the socket fails, with a line that says so
// (the partition has spare blocks enough).
TEST(GmpfCore, TablePartitionWithoutTwoGoodTopBlocksFails)
{
    constexpr u32 E = 2047;
    GmpfRig rig(220, {{0, 1999, 1900}, {2000, E, 40}}, {{"BBT Enabled", 0}});
    rig.init();
    EXPECT_FALSE(rig.power_up({{{}, {E, E - 1, E - 2}, {}, {}}}));
    EXPECT_TRUE(rig.posted("No room for the two bad block tables in partition 1 on DUT3: fewer than two of its last "
                           "blocks 2044-2047 are good \n"));
    EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}}));
}

TEST(GmpfCore, OrdinaryPartitionSkipsBadBlocks)
{
    for (u32 id : kIds) {
        SCOPED_TRACE(id);
        // For 284 partitions 1 and 2 stay in place; partition 3 is an ordinary one.
        GmpfRig rig(id, {{0, 9, 8}, {10, 19, 8}, {20, 29, 8}}, {{"BBT Enabled", 1}});
        rig.init();
        EXPECT_FALSE(rig.power_up({{{20}, {23, 24}, {}, {}}}));
        EXPECT_EQ(rig.at(20), (std::array<u32, 4>{21, 20, 20, 20}));
        EXPECT_EQ(rig.at(23), (std::array<u32, 4>{24, 25, 23, 23}));
        EXPECT_EQ(rig.at(27), (std::array<u32, 4>{28, 29, 27, 27}));
        EXPECT_TRUE(rig.bench.host().failures().empty());
    }
}

// Size - Length bad blocks pass; one more fails the socket, and the evaluation still answers
// false.
TEST(GmpfCore, ShortageFailsTheSocket)
{
    for (u32 id : {220u, 257u}) {
        SCOPED_TRACE(id);
        GmpfRig rig(id, {{0, 9, 8}, {10, 19, 8}});
        rig.init();
        EXPECT_FALSE(rig.power_up({{{}, {12, 13}, {12, 13, 14}, {}}}));
        EXPECT_TRUE(rig.posted("Not enough blocks in partition 1 on DUT2 \n"));
        EXPECT_FALSE(rig.posted("Not enough blocks in partition 1 on DUT3 \n"));
        EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x4, 0, 1}}));
        EXPECT_EQ(rig.core().PartBadCount(2, 1), 3u);
    }
}

// The base evaluation comes first: a bad block 0 ends the power-up and nothing is mapped.
TEST(GmpfCore, BaseEvaluationFirst)
{
    sim::Settings stop;
    stop.set_number("sim.fail_policy", 1);
    GmpfRig rig(220, {{0, 9, 8}}, {}, {}, stop);
    rig.init();
    EXPECT_TRUE(rig.power_up({{{0}, {}, {}, {}}}));
    EXPECT_FALSE(rig.posted("Skt P StartB EndB Size BB"));
}

TEST(GmpfCore, DebugLevelInTheBanner)
{
    struct Case {
        u32 id;
        std::optional<u32> level;
        std::string banner;
    };
    const Case cases[] = {
        {220, std::nullopt, "BBMgr_GMPF_NFC_BBT_ECC was built on Jan 03 2023 11:24:08    Bbt-P?:1 dbg:1"},
        {220, 0, "BBMgr_GMPF_NFC_BBT_ECC was built on Jan 03 2023 11:24:08    Bbt-P?:1 dbg:1"},
        {220, 3, "BBMgr_GMPF_NFC_BBT_ECC was built on Jan 03 2023 11:24:08    Bbt-P?:1 dbg:3"},
        {257, 0, "BBMgr_MPF_IECC was built on Jan 03 2023 11:24:08  Int. ECC Block# :0 dbg:0"},
        {257, std::nullopt, "BBMgr_MPF_IECC was built on Jan 03 2023 11:24:08  Int. ECC Block# :0 dbg:1"},
        {284, 0, "BBMgr_MPF_DaVinci was built on Jan 03 2023 11:24:08    Bbt-P?:50 dbg:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banner);
        GmpfRig rig(c.id, {{0, 9, 8}});
        if (c.level)
            rig.bench.settings().set_number("Debug Messages in Eventlog", *c.level);
        rig.init();
        ASSERT_FALSE(rig.events().empty());
        EXPECT_EQ(rig.events().front(), c.banner);
    }
    // "BBT Enabled" is read before the debug level, which comes before the base's settings.
    GmpfRig rig(220, {{0, 9, 8}});
    rig.init();
    const std::vector<std::string>& keys = rig.bench.host().keys_asked();
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys[0], "BBT Enabled");
    EXPECT_EQ(keys[1], "Debug Messages in Eventlog");
}

TEST(GmpfCore, MarkDescriptor)
{
    struct Case {
        const char* name;
        testsupport::Geometry g;
        std::vector<std::pair<std::string, u32>> settings;
        std::vector<std::pair<u32, u16>> entries; // besides entry 63 = 15
    };
    testsupport::Geometry small;
    small.page_size = 512;
    small.spare_words = 16;
    testsupport::Geometry wide;
    wide.page_size = 1024;
    wide.spare_words = 64;
    wide.dev_width_bits = 16;
    testsupport::Geometry wide_small = wide;
    wide_small.page_size = 256;
    wide_small.spare_words = 8;
    const Case cases[] = {
        {"8-bit 2048", {}, {}, {{0, 3}}},
        {"8-bit 512", small, {}, {{5, 3}}},
        {"8-bit offset", {}, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 10}}, {{0, 3}, {10, 3}}},
        {"8-bit offset 62", {}, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 62}}, {{0, 3}, {62, 3}}},
        {"16-bit", wide, {}, {{0, 1}}},
        {"16-bit 256", wide_small, {}, {{0, 1}, {5, 1}}},
        {"16-bit offset", wide, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 7}}, {{0, 1}, {7, 1}}},
        {"16-bit masks 1", wide_small,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 7}, {"Bad Block Mark Masks", 1}},
         {{0, 3}, {5, 3}, {7, 3}}},
        {"16-bit masks 2", wide,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 7}, {"Bad Block Mark Masks", 2}},
         {{0, 5}, {7, 5}}},
        {"masks without valid", wide, {{"Bad Block Marker Offset", 7}, {"Bad Block Mark Masks", 2}}, {{0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GmpfRig rig(257, {{0, 9, 8}}, c.settings, c.g);
        rig.init();
        std::vector<u16> want(64, 0);
        want[63] = 15;
        for (const auto& [i, code] : c.entries)
            want[i] = code;
        ASSERT_TRUE(rig.scheme->HasSpecialBBmark());
        const u16* got = rig.scheme->GetSpecialBBmark();
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::vector<u16>(got, got + 64), want);
    }
}

TEST(GmpfCore, MarkerOffsetOnTheEndCodeIsRefused)
{
    GmpfRig rig(220, {{0, 9, 8}}, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}});
    slottest::expect_initialize(*rig.scheme, "the value of 'Bad Block Marker Offset' is over range!");
    EXPECT_EQ(rig.scheme->GetSpecialBBmark(), nullptr);
}

TEST(GmpfCore, BlockPastTheDeviceIsRefused)
{
    for (u32 id : kIds) {
        GmpfRig rig(id, {{0, 9, 8}});
        rig.init();
        rig.power_up({});
        EXPECT_EQ(rig.at(kDev - 1)[0], kDev - 1);
        const sim::HostError e = host_error([&] { rig.at(kDev); });
        EXPECT_EQ(e.code(), 552u);
        EXPECT_EQ(e.message(), "Wrong Block # Passed In");
    }
}

// The partition table of each active socket from index 3 down, then the mapped bad blocks of
// every socket from index 3 down.
TEST(GmpfCore, PartitionTableAndMappedBlockLines)
{
    GmpfRig rig(220, {{0, 9, 8}, {10, 19, 8}}, {{"BBT Enabled", 1}}, {}, [] {
        sim::Settings s;
        s.set_number("sim.populated", 0x9);
        return s;
    }());
    rig.init();
    rig.power_up({{{3}, {}, {1900}, {12}}});
    const std::vector<std::string> want = {
        "Skt P StartB EndB Size BB",
        "  1 0    0    9    8    0",
        "  1 1   10   19    8    1",
        "Skt P StartB EndB Size BB",
        "  4 0    0    9    8    1",
        "  4 1   10   19    8    0",
        "SKT:1, Blocks mapped 12 --> 13",
        "SKT:2, Blocks mapped 1900 --> Not used",
        "SKT:4, Blocks mapped 3 --> 4",
    };
    EXPECT_EQ(rig.events(), want);
}

// Lines are formatted in the 100-character text buffer: a longer one is cut at 99.
TEST(GmpfCore, LongLinesAreCut)
{
    struct Probe : BBMgr_GMPF_NFC_IMX35_BBT {
        using BBMgr_GMPF_NFC_IMX35_BBT::BBMgr_GMPF_NFC_IMX35_BBT;
        using GmpfPartitionScheme::Post;
    };
    testsupport::SchemeBench bench;
    auto probe = bench.make<Probe>();
    const std::string long_text(150, 'x');
    probe->Post("%s", long_text.c_str());
    ASSERT_EQ(bench.host().events().size(), 1u);
    EXPECT_EQ(bench.host().events()[0], std::string(99, 'x'));
}

// The host's memory comes back with the object.
TEST(GmpfCore, HostMemoryReturned)
{
    for (u32 id : kIds) {
        GmpfRig rig(id, {{0, 9, 8}});
        rig.init();
        rig.power_up({{{4}, {}, {}, {}}});
        rig.scheme.reset();
        EXPECT_EQ(rig.bench.host().live_allocations(), 0u) << id;
    }
}

// A used partition whose End is -1 passes the core's layout checks, to stop the power-up at the
// End assertion: Initialize refuses it, naming the partition and its End, table partition or
// not, in every scheme of the core.
TEST(GmpfCore, UsedPartitionWithoutEndRefused)
{
    for (u32 bbt : {0u, 1u}) {
        SCOPED_TRACE(bbt);
        GmpfRig rig(220, {{0, 99, 90}, {100, kNone, 10}}, {{"BBT Enabled", bbt}});
        slottest::expect_initialize(*rig.scheme, "QMP Partition 2 End 4294967295 exceeds device size.");
    }
    for (u32 id : {173u, 252u, 257u, 270u, 284u}) {
        SCOPED_TRACE(id);
        GmpfRig rig(id, {{0, kNone, 90}});
        slottest::expect_initialize(*rig.scheme, "QMP Partition 1 End 4294967295 exceeds device size.");
    }
}
