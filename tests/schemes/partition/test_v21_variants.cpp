// The v2.1 variants: 306 (settings in the event log, k one block less, bit 31 of Length),
// 182 (partition 0 one to one, block 7, unsigned shortage, whole-list passes, 16-bit mark entry)
// and 316 (attribute cap, sockets in use only).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes/partition/v21_jobs.h"
#include "schemes/partition/v21_partition.h"
#include "support/HostErrors.h"

using namespace v21test;
using testsupport::BadBlocks;
using testsupport::host_error;

// 306: k is the offset in blocks less one.
TEST(V21MultiFormat, DataOffset)
{
    struct Case {
        u32 offset_blocks;
        u32 k;
        u32 first_kept; // of partition {10, 99, 50}
    };
    for (const Case& c : {Case{1, 0, 10}, Case{3, 2, 12}}) {
        SCOPED_TRACE(c.offset_blocks);
        Rig rig(306, {{10, 99, 50}}, c.offset_blocks * kBlockWords);
        rig.scheme->Initialize();
        const auto& calls = rig.bench.host().list_calls();
        // Blocks 0 .. k-1, then from 0 on every block outside the data range.
        ASSERT_EQ(calls.size(), c.k + kDev - 50 + 1);
        EXPECT_EQ(calls[c.k], (sim::ListCall{1, 0, false}));
        EXPECT_EQ(calls[c.k + c.first_kept - 1], (sim::ListCall{1, c.first_kept - 1, false}));
        EXPECT_EQ(calls[c.k + c.first_kept], (sim::ListCall{1, c.first_kept + 50, false}));
        EXPECT_FALSE(rig.power_up({{{11}, {}, {}, {}}}));
        EXPECT_EQ(rig.at(10 + c.k), (Socket4{10, 10, 10, 10}));
        EXPECT_EQ(rig.at(11 + c.k), (Socket4{12, 11, 11, 11}));
    }
}

TEST(V21MultiFormat, OffsetBelowOneBlock)
{
    // Below one block k would wrap.
    Rig rig(306, {{10, 99, 50}}, 0);
    const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "This algorithm only supports data beginning at a block offset.");
}

TEST(V21MultiFormat, EventLogLinesAndLength)
{
    {
    Rig rig(306, {{0, 99, 0x80000005u}, kUnusedPart}, kBlockWords);
    rig.bench.host().clear_records();
    rig.scheme->Initialize();
    const Lines want = {"m_num_partitions = 2\n", "m_data_offset = 139264\n", "QMP Partition 0 Length = 0x5\n",
                        "QMP Partition 1 Length = 0x7fffffff\n"};
    EXPECT_EQ(rig.events(), want);
    auto& scheme = dynamic_cast<partition::v21::V21PartitionScheme&>(*rig.scheme);
    EXPECT_EQ(scheme.PartLength()[0], 5u);
    // The unused partition keeps nothing, although its Length, 0x7FFFFFFF once bit 31 is
    // cleared, would reach from block -1 past the device: only partition 0's data stays.
    std::vector<sim::ListCall> kept;
    for (u32 b = 5; b < kDev; ++b)
        kept.push_back({1, b, false});
    kept.push_back(sim::kCommit);
    EXPECT_EQ(rig.bench.host().list_calls(), kept);
    }

    // The count's line comes before the count is refused; nothing follows it.
    Rig none(306, {}, kBlockWords);
    none.bench.host().clear_records();
    const sim::HostError e = host_error([&] { none.scheme->Initialize(); });
    EXPECT_EQ(e.message(), "Image Error: Number of Partitions set to 0.");
    EXPECT_EQ(none.events(), Lines{"m_num_partitions = 0\n"});
}

// 182: partition 0 one to one up to End - 1, listed blocks without data.
TEST(V21ZvQ613, PartitionZeroOneToOne)
{
    Rig rig(182, {{0, 8, 5}});
    rig.scheme->Initialize();
    EXPECT_FALSE(rig.power_up({{{3}, {}, {}, {}}}));
    const u32 want[] = {0, 1, 2, kNone, 4, 5, 6, 7, kNone};
    for (u32 b = 0; b < 9; ++b)
        EXPECT_EQ(rig.at(b)[0], want[b]) << "image block " << b;
    EXPECT_EQ(rig.at(3)[1], 3u);
    EXPECT_TRUE(rig.bench.host().failures().empty());
}

TEST(V21ZvQ613, PartitionZeroBehindAnOffset)
{
    // Behind an offset partition 0 takes device blocks b - k; a second partition's pass covers End.
    Rig offset(182, {{4, 20, 5}, {20, 30, 5}}, 2 * kBlockWords);
    offset.scheme->Initialize();
    EXPECT_FALSE(offset.power_up({{{5}, {}, {}, {}}}));
    EXPECT_EQ(offset.at(6), (Socket4{4, 4, 4, 4}));
    EXPECT_EQ(offset.at(7), (Socket4{kNone, 5, 5, 5}));
    EXPECT_EQ(offset.at(19), all(17));
    EXPECT_EQ(offset.at(20), all(18));
    EXPECT_EQ(offset.at(3), all(kNone));
}

// A partition 0 whose Start has bit 31 set but is not the unused mark lies past the device and is
// refused at Initialize; the unused mark maps nothing.
TEST(V21ZvQ613, PartitionZeroUnused)
{
    Rig unused(182, {kUnusedPart, {10, 20, 5}});
    unused.scheme->Initialize();
    EXPECT_FALSE(unused.power_up({}));
    EXPECT_EQ(unused.at(0), all(kNone));
    EXPECT_EQ(unused.at(10), all(10));
}

TEST(V21ZvQ613, PartitionZeroNegativeStart)
{
    Rig negative(182, {{0x80000000u, 10, 5}});
    const sim::HostError e = host_error([&] { negative.scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Partition Start Address exceeds device size.");
}

TEST(V21ZvQ613, FailureTests)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
        std::vector<u32> bad; // of socket index 0
        Lines lines;
    };
    const Case cases[] = {
        {"block 7 for each used partition from 1",
         {{0, 9, 5}, {10, 19, 5}, kUnusedPart, {20, 29, 5}},
         {7},
         {"Block#7 is bad on DUT4 \n", "Block#7 is bad on DUT4 \n"}},
        {"block 7 with one partition", {{0, 9, 5}}, {7}, {}},
        {"count above spare blocks",
         {{0, 9, 5}, {10, 19, 8}},
         {11, 12, 13},
         {"Not enough blocks in partition 1 on DUT4 \n"}},
        {"count equal to spare blocks", {{0, 9, 5}, {10, 19, 8}}, {11, 12}, {}},
        {"partition 0 is not counted", {{0, 9, 9}, {10, 19, 5}}, {1, 2, 3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(182, c.parts);
        rig.scheme->Initialize();
        EXPECT_FALSE(rig.power_up({c.bad, {}, {}, {}}));
        EXPECT_EQ(rig.events(), c.lines);
        EXPECT_EQ(rig.bench.host().failures(), std::vector<sim::FailRecord>(c.lines.size(), kFail4));
    }
}

// The pass passes over every listed block, one below Start (behind the offset) too.
TEST(V21ZvQ613, WholeListPass)
{
    Rig rig(182, {kUnusedPart, {10, 40, 20}}, 2 * kBlockWords);
    rig.scheme->Initialize();
    EXPECT_FALSE(rig.power_up({{{9, 20}, {}, {}, {}}}));
    // Socket 0: 10 -> 8, 11 -> 10 (9 passed over), 20 -> 19, 21 -> 21 (20 passed over).
    EXPECT_EQ(rig.at(10), all(8));
    EXPECT_EQ(rig.at(11), (Socket4{10, 9, 9, 9}));
    EXPECT_EQ(rig.at(20), (Socket4{19, 18, 18, 18}));
    EXPECT_EQ(rig.at(21), (Socket4{21, 19, 19, 19}));
    EXPECT_EQ(rig.at(40), (Socket4{40, 38, 38, 38}));
}

TEST(V21ZvQ613, SixteenBitMarkAtThePosition)
{
    testsupport::Geometry g;
    g.page_size = 1024;
    g.spare_words = 64;
    g.dev_width_bits = 16;
    Rig rig(182, {{0, 99, 90}}, 0, g, {{"BB Mark position", 5}});
    rig.scheme->Initialize();
    const u16* d = rig.scheme->GetSpecialBBmark();
    ASSERT_NE(d, nullptr);
    std::vector<u16> want(64, 0);
    want[0] = 1;
    want[5] = 1;
    want[63] = 15;
    EXPECT_EQ(std::vector<u16>(d, d + 64), want);
}

TEST(V21ZvQ613, SixteenBitMarkOverRange)
{
    testsupport::Geometry g;
    g.page_size = 1024;
    g.spare_words = 64;
    g.dev_width_bits = 16;
    Rig over(182, {{0, 99, 90}}, 0, g, {{"BB Mark position", 63}});
    const sim::HostError e = host_error([&] { over.scheme->Initialize(); });
    EXPECT_EQ(e.message(), "the value of 'BB Mark position' is over range!");
}

TEST(V21MaxBB, AttributeCap)
{
    struct Case {
        const char* name;
        u32 attribute;
        std::vector<u32> bad; // of socket index 0
        bool fails;
    };
    const Case cases[] = {
        {"attribute 0, one bad block", 0, {15}, true},
        {"attribute 0, bad block outside", 0, {50}, false},
        {"attribute equal to the count", 2, {15, 16}, false},
        {"attribute below the count", 1, {15, 16}, true},
        {"count above spare blocks", 9, {11, 12, 13, 14, 15, 16}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(316, {{10, 19, 5}}, 0, {}, {{"QMP Partition 0 Attribute", c.attribute}});
        rig.scheme->Initialize();
        EXPECT_FALSE(rig.power_up({c.bad, {}, {}, {}}));
        const Lines lines = c.fails ? Lines{"Not enough blocks in partition 0 on Skt4 \n"} : Lines{};
        EXPECT_EQ(rig.events(), lines);
        EXPECT_EQ(rig.bench.host().failures(), std::vector<sim::FailRecord>(lines.size(), kFail4));
    }
}

TEST(V21MaxBB, AttributeRequired)
{
    Rig missing(316, {{10, 19, 5}});
    const sim::HostError e = host_error([&] { missing.scheme->Initialize(); });
    EXPECT_EQ(e.message(), "Missing parameter: QMP Partition 0 Attribute");
}

// Sockets not in use get no line and no report, and no device block for any image block, also
// where an earlier power-up mapped them.
TEST(V21MaxBB, SocketsInUseOnly)
{
    Rig rig(316, {{10, 19, 5}}, 0, {}, {{"QMP Partition 0 Attribute", 0}});
    rig.scheme->Initialize();
    EXPECT_FALSE(rig.power_up({}));
    EXPECT_EQ(rig.at(15), all(15));
    rig.bench.host().SocketStateSet(SKT_STATE_DISABLED, 3); // socket index 1
    rig.bench.host().SocketStateSet(SKT_STATE_DISABLED, 1); // socket index 3
    EXPECT_FALSE(rig.power_up({{{15}, {15}, {15}, {15}}}));
    const Lines want = {"Not enough blocks in partition 0 on Skt4 \n", "Not enough blocks in partition 0 on Skt2 \n"};
    EXPECT_EQ(rig.events(), want);
    EXPECT_EQ(rig.at(15), (Socket4{16, kNone, 16, kNone}));
}
