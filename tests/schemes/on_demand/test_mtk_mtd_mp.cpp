// "MTK_MTD_MP" (id 213): partitions in bytes, data back to back, good-block positions counted
// from device block 0, error 40 for blocks in no partition; a position off the device has no
// device block in that socket, and the power-up fails a socket whose data would land there.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "schemes/skip/skip_checks.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"

using testsupport::BadBlocks;
using testsupport::host_error;
using testsupport::SchemeBench;

namespace {
constexpr u32 kB = 2048u * 64u; // main-area bytes of a block
constexpr const char* kFile = "..\\BBMgr_MTK_MTD_MP";
constexpr const char* kNote1 = "Please note data blocks should be continuously allocated, NO padding data!!!!\n";
constexpr const char* kNote2 = "Please note FW >= 5.35.00 required!!!!\n";

// Partition 0 at position 0 with 10 blocks (or `size0` bytes), partition 1 at 100 with 5.
sim::Settings two_partitions(u32 size0 = 10 * kB)
{
    sim::Settings s;
    s.set_number("Partition 0 Physical Start", 0);
    s.set_number("Partition 0 Data Size", size0);
    s.set_number("Partition 1 Physical Start", 100 * kB);
    s.set_number("Partition 1 Data Size", 5 * kB);
    return s;
}
} // namespace

TEST(MtkMtdMp, GoodBlockPositionsFromBlockZero)
{
    SchemeBench bench(two_partitions());
    auto scheme = bench.construct(213);
    bench.host().clear_records();
    scheme->Initialize();
    EXPECT_EQ(bench.host().events(),
              (std::vector<std::string>{"Partition #0: PhyStartBlock#0, DataStartBlock#0, DataBlocks#10\n",
                                        "Partition #1: PhyStartBlock#100, DataStartBlock#10, DataBlocks#5\n", kNote1,
                                        kNote2}));
    const auto& calls = bench.host().list_calls();
    ASSERT_EQ(calls.size(), 2048u - 15u + 1u);
    EXPECT_EQ(calls.front(), (sim::ListCall{1, 15, false}));
    EXPECT_EQ(calls.back(), sim::kCommit);

    SchemeBench::report(*scheme, BadBlocks{{{5, 101}, {}, {}, {}}});
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    skiptest::ExpectTranslations(*scheme,
                                 {{4, {4, 4, 4, 4}},
                                  {5, {6, 5, 5, 5}},
                                  {9, {10, 9, 9, 9}},
                                  {10, {102, 100, 100, 100}},
                                  {11, {103, 101, 101, 101}},
                                  {14, {106, 104, 104, 104}}},
                                 "two partitions");
    bench.dbg().clear();
    const sim::HostError e = host_error([&] { slottest::at(*scheme, 15); });
    EXPECT_EQ(e.code(), 40u);
    EXPECT_EQ(e.file(), kFile);
    EXPECT_EQ(e.message(), "");
    EXPECT_EQ(bench.dbg().text(), "blk = #15, doesn't belongs to any partition!\n");
}

TEST(MtkMtdMp, HalfBlocksAndNoSettings)
{
    {
        SchemeBench bench(two_partitions(10 * kB + kB / 2));
        auto scheme = bench.construct(213);
    bench.host().clear_records();
        scheme->Initialize();
        EXPECT_EQ(bench.host().events()[1], "Partition #1: PhyStartBlock#100, DataStartBlock#10, DataBlocks#5\n");
        SchemeBench::report(*scheme, BadBlocks{});
        EXPECT_EQ(slottest::at(*scheme, 10)[0], 100u);
    }
    {
        // No partition in use: refused before the program list is touched.
        SchemeBench bench;
        auto scheme = bench.construct(213);
        bench.host().clear_records();
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.file(), kFile);
        EXPECT_EQ(e.message(), "No partition is used: no \"Partition N Physical Start\".");
        EXPECT_TRUE(bench.host().list_calls().empty());
    }
}

// A position past the device has no device block in that socket; a socket in use whose data
// lands there fails at power-up, blank such blocks leave the program list.
TEST(MtkMtdMp, OffTheDevice)
{
    sim::Settings s;
    s.set_number("sim.populated", 0xF);
    s.set_number("Partition 0 Physical Start", 2040 * kB);
    s.set_number("Partition 0 Data Size", 8 * kB);
    SchemeBench bench(s);
    auto scheme = bench.construct(213);
    scheme->Initialize();
    SchemeBench::report(*scheme, BadBlocks{{{}, {}, {}, {2041}}});
    bench.host().clear_records();
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    // The bench's image is blank: block 7 leaves the program list, no socket fails.
    EXPECT_TRUE(bench.host().failures().empty());
    EXPECT_EQ(bench.host().list_calls(), (std::vector<sim::ListCall>{{1, 7, false}, sim::kCommit}));
    EXPECT_EQ(slottest::at(*scheme, 6)[3], 2047u);
    bench.dbg().clear();
    EXPECT_EQ(slottest::at(*scheme, 7)[3], 2048u);
    EXPECT_EQ(bench.dbg().text(), "blk = #7, dut = #1, translated_block_nums#2048 OVER RANGE as >= #2048 blcks\n");
}

TEST(MtkMtdMp, UnitLines)
{
    skiptest::ExpectUnit({213, "MTK_MTD_MP", kFile, "BBMgr_MTK_MTD_MP: dtor\nBadBlockMgr: dtor\n"}, {}, two_partitions());
}
