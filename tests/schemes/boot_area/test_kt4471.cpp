// The KT4471 mixed scheme (id 287), its settings and block maps: the attribute classes, the
// partition-table checks, the start checks and their texts, the reserved tail, the socket
// checks, the RAW window, and the RSC and ARM DSP areas laid past bad blocks.
#include <gtest/gtest.h>

#include "schemes/boot_area/kt4471_partitions.h"
#include "support/HostErrors.h"
#include "schemes/boot_area/kt4471_bench.h"

using namespace kt4471test;
using boot_area::kt4471::Classified;
using boot_area::kt4471::PartClass;
using sim::FailRecord;
using testsupport::host_error;

namespace {
// The map entry of a bootloader block that is bad in its socket. Blocks 1 to 3 get no substitute,
// so the tests expect this value instead of a neighbouring block number.
constexpr u32 kBadBoot = 0xFFFFFFFF;

// Lists consecutive block numbers, both for bad-block lists and for counts at a limit: Range(1000,
// 17) gives 1000 to 1016, one more than the 16 reserved blocks.
std::vector<u32> Range(u32 first, u32 count)
{
    std::vector<u32> v(count);
    for (u32 i = 0; i < count; ++i)
        v[i] = first + i;
    return v;
}

// Expects Initialize to raise error 553 with exactly this text. The scheme is constructed outside
// host_error, so the refusal has to come from Initialize; an error raised by the constructor would
// escape and fail the test. The message also serves as the label of the check.
void ExpectInitError(const sim::Settings& settings, const std::string& message, const Geometry& g = LargePage())
{
    SchemeBench bench(settings);
    auto s = bench.construct(287, g);
    const sim::HostError e = host_error([&] { s->Initialize(); });
    ExpectError(e, 553, kFile, message, message);
}

// The standard table with partition n (from 1) replaced.
std::vector<Part> With(u32 n, Part p)
{
    auto t = StandardTable();
    // Partition numbers count from 1 as in the setting names, the vector from 0. The index is
    // unchecked, so n must lie between 1 and the table's length. In the standard table 4 is the
    // RAW, 5 the RSC, 7 the ARM DSP and 8 its companion.
    t[n - 1] = p;
    return t;
}
} // namespace

TEST(Kt4471Partitions, ClassesByTopByte)
{
    // Only the top byte decides. The index is its distance from the first byte of the class: 0x6F
    // - 0x40 = 47 and 0xBF - 0xB0 = 15. The RAW class has the single byte 0x30, so 0x31 already
    // belongs to no class, and the low 24 bits change nothing, as 0x2F123456 shows.
    const std::pair<u32, Classified> cases[] = {
        {0x20000000, {PartClass::boot, 0}},          {0x2F123456, {PartClass::boot, 15}},
        {0x30FFFFFF, {PartClass::raw, 0}},           {0x31000000, {PartClass::none, 0}},
        {0x40000001, {PartClass::rsc, 0}},           {0x6F000000, {PartClass::rsc, 47}},
        {0x70000000, {PartClass::rsc_companion, 0}}, {0x9F000000, {PartClass::rsc_companion, 47}},
        {0xA1000000, {PartClass::dsp, 1}},           {0xBF000000, {PartClass::dsp_companion, 15}},
        {0xC0000000, {PartClass::none, 0}},          {0x1F000000, {PartClass::none, 0}},
    };
    for (const auto& [attribute, want] : cases) {
        const Classified got = boot_area::kt4471::classify(attribute);
        EXPECT_EQ(got.cls, want.cls) << std::hex << attribute;
        EXPECT_EQ(got.index, want.index) << std::hex << attribute;
    }
}

TEST(Kt4471Partitions, TablesOutsideTheModelAreRefused)
{
    const u32 raw = 0x30000000, rsc = 0x40000000, end = 0xFFFFFFFF;
    // Each list is a table's attributes in order, with whether the table is accepted. An index has
    // to stay below the number of partitions of its class: bootloaders 0, 2, 1 pass because three
    // exist, while a lone RSC with index 1 fails.
    const std::pair<std::vector<u32>, bool> cases[] = {
        {{raw, rsc, end}, true},
        {{raw, rsc, 0x20000000, 0x22000000, 0x21000000, end}, true},             // any order within a class
        {{raw, rsc, 0xA0000000, 0xB0000000, 0xA1000000, 0xB1000000, end}, true}, // two ARM DSP instances
        {{raw, 0x41000000, end}, false},                                         // index at the class count
        {{raw, rsc, rsc, end}, false},                                           // an index used twice
        {{raw, rsc, 0x20000000, 0x21000000, 0x22000000, 0x23000000, end}, false}, // four bootloaders
        {{raw, rsc, 0xA0000000, 0xA1000000, 0xA2000000, 0xB0000000, 0xB1000000, 0xB2000000, end}, false},
        {{raw, rsc, 0xA0000000, end}, false},                                    // ARM DSP without companion
        {{rsc, end}, false},                                                     // no RAW
        {{raw, raw, rsc, end}, false},                                           // two RAW
        {{raw, end}, false},                                                     // no RSC
        {{raw, rsc, end, 0x70000000}, false},                                    // classified after the end
        {{raw, rsc, end, 0x12345678, 0}, true},                                  // unclassified after the end
    };
    for (const auto& [attributes, valid] : cases) {
        std::vector<u32> all = attributes;
        // The check gets a full table of 256 entries. The zeros filled in after the end mark have
        // no class, so they don't spoil a valid table.
        all.resize(256, 0);
        EXPECT_EQ(boot_area::kt4471::table_valid(all), valid) << ::testing::PrintToString(attributes);
    }
}

TEST(Kt4471Partitions, DerivedSizes)
{
    boot_area::kt4471::Partition p;
    p.start_blk = 200;
    p.size_bytes = Blocks(20);
    boot_area::kt4471::derive_sizes(p, 2048, 64);
    EXPECT_EQ(p.size_pages, 1280u);
    EXPECT_EQ(p.end_blk, 220u);
    // One byte over 20 blocks starts page 1281, and 1281 pages of 64 to a block need 21 blocks.
    // The end block is exclusive: 200 + 21 = 221.
    p.size_bytes = Blocks(20) + 1; // one more page, one more block
    boot_area::kt4471::derive_sizes(p, 2048, 64);
    EXPECT_EQ(p.size_pages, 1281u);
    EXPECT_EQ(p.end_blk, 221u);
    // Rounding up by adding 2047 in 32 bits would wrap to 2046 and give 0 pages; the right result
    // is 2^32 / 2048 = 0x200000.
    p.size_bytes = 0xFFFFFFFF; // no overflow in the rounding
    boot_area::kt4471::derive_sizes(p, 2048, 64);
    EXPECT_EQ(p.size_pages, 0x200000u);
}

TEST(Kt4471Settings, ReservedTailAndCounts)
{
    Kt4471 k;
    EXPECT_EQ(k.s->NumBlocksProgGet(), 2048u - 16u);
    EXPECT_EQ(k.s->NumBlocksReadGet(), 2048u - 16u);
    EXPECT_EQ(k.s->BBMDisturbBlankCheck(), 1);
    // Comparing the whole call list pins the order too: blocks 2032 to 2047 deselected in
    // ascending order, then a single commit, and no other call.
    std::vector<sim::ListCall> want;
    for (u32 b = 2032; b < 2048; ++b)
        want.push_back({1, b, false});
    want.push_back(sim::kCommit);
    EXPECT_EQ(k.bench.host().list_calls(), want);
}

TEST(Kt4471Settings, StartChecks)
{
    sim::Settings missing = TableSettings(StandardTable());
    missing.erase("KT4471 Partition 256 Attribute");
    ExpectInitError(missing, "Missing parameter: KT4471 Partition 256 Attribute");
    // The settings are built anew for each case, since a key erased earlier would otherwise raise
    // its own error first.
    missing = TableSettings(StandardTable());
    missing.erase("KT4471 Partition 6 StartPage");
    ExpectInitError(missing, "Missing parameter: KT4471 Partition 6 StartPage");
    missing = TableSettings(StandardTable());
    // The trailing space is part of the setting's name; without it erase would find nothing and no
    // error would follow.
    missing.erase("ARMDSP Checksum 0 ");
    ExpectInitError(missing, "Missing parameter: ARMDSP Checksum 0 ");

    // Block 2049 lies over the 2048-block device. The RAW and RSC partitions have texts of their
    // own, while bootloader and companion share the general one.
    ExpectInitError(TableSettings(With(1, {0x20000000, 2049, 0, 1})), "Partition start block over the device size\n");
    ExpectInitError(TableSettings(With(8, {0xB0000000, 2049, 0, 1})), "Partition start block over the device size\n");
    ExpectInitError(TableSettings(With(4, {0x30000000, 2049, 0, 0})),
                    "Partition RAW start block over the device size\n");
    ExpectInitError(TableSettings(With(5, {0x40000000, 2049, 0, 1})),
                    "Partition RSC start block over the device size\n");
    ExpectInitError(TableSettings(With(5, {0x41000000, 200, 0, 1})), "Partition table is not valid\n");

    // The build's device has 128 spare bytes; a main area under 2048 bytes cannot hold the
    // information page's marker.
    ExpectInitError(TableSettings(StandardTable()), "Only Large page devices supportted by this BBM now", Geometry{});
    Geometry small = LargePage();
    small.page_size = 1024;
    ExpectInitError(TableSettings(StandardTable()), "Only Large page devices supportted by this BBM now", small);
    {
        // The page size counts bus words, but the check works in bytes: 1024 words make 2048 bytes
        // and pass, where 1024 bytes on the 8-bit bus were refused. An error thrown here would
        // fail the test.
        Kt4471 wide(TableSettings(StandardTable()), LargePage(16)); // 1024 + 32 words: 2048 + 64 bytes
    }

    sim::Settings reserve = TableSettings(StandardTable());
    reserve.erase("MON: Number of Reserved blocks");
    ExpectInitError(reserve, "Missed Special Feature 'MON: Number of Reserved blocks'");
    ExpectInitError(TableSettings(StandardTable(), 2049), "the value of 'MON: Number of Reserved blocks' is over range!");
    ExpectInitError(TableSettings(StandardTable(), 511), "No Enough space for the BB table\n");
    // 510 is accepted and 511 refused, so these two cases hold the limit from both sides.
    Kt4471 most(TableSettings(StandardTable(), 510));
    EXPECT_EQ(most.s->NumBlocksProgGet(), 2048u - 510u);
}

TEST(Kt4471Settings, TableWithoutBootOrDspPartitions)
{
    SchemeBench bench(TableSettings({{0x30000000, 100, 0, 0}, {0x40000000, 200, 0, 4096}}, 16, 0));
    {
        // The inner scope destroys the scheme before the allocations are counted. The bench has to
        // outlive it, as its host keeps that count.
        auto s = bench.construct(287, LargePage());
        s->Initialize();
        ASSERT_FALSE(Evaluate(*s, BadBlocks{}));
    }
    EXPECT_EQ(bench.host().live_allocations(), 0u);
}

TEST(Kt4471Map, BootBlocksAndSocketChecks)
{
    {
        // As many bad blocks as reserved blocks pass.
        Kt4471 k;
        ASSERT_FALSE(Evaluate(*k.s, BadBlocks{{Range(1000, 16), {}, {}, {}}}));
        EXPECT_TRUE(k.bench.host().failures().empty());
    }
    Kt4471 k;
    // Socket index 1 keeps one good bootloader block and passes. Index 2 has lost all three, and
    // index 3 has 17 bad blocks against a reserve of 16. Evaluate still returns false, because
    // these checks fail single sockets and the result shows in the host's failure records.
    ASSERT_FALSE(Evaluate(*k.s, BadBlocks{{{}, {2, 3}, {1, 2, 3}, Range(1000, 17)}}));
    EXPECT_EQ(PhysicalOf(*k.s, 1, 1), 1u);
    EXPECT_EQ(PhysicalOf(*k.s, 2, 1), kBadBoot);
    EXPECT_EQ(PhysicalOf(*k.s, 3, 1), kBadBoot);
    EXPECT_EQ(PhysicalOf(*k.s, 4, 1), 4u);
    EXPECT_EQ(PhysicalOf(*k.s, 1, 2), kBadBoot);
    const auto& events = k.bench.host().events();
    EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
              (std::vector<std::string>{"All three bootloader block are bad. Bad device \n",
                                        "Found too many bad blocks: 17, on DUT1, max allowed is 16 \n"}));
    // The second field is a socket mask, 1 shifted by the index: 0x4 for index 2 and 0x8 for index
    // 3, which the text calls DUT1.
    EXPECT_EQ(k.bench.host().failures(),
              (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x4, 0, 1}, {AlgorithmTypes::READ, 0x8, 0, 1}}));
}

TEST(Kt4471Map, RawWindowSlidesPastBadBlocks)
{
    {
        // The window must end below the first RSC partition.
        Kt4471 near(With(4, {0x30000000, 195, 0, 0}));
        // The window is three good blocks in a row. With 196 bad it moves from 195 to 197-199,
        // just below the RSC at 200. With 198 bad as well, the next free run would start at 199
        // and reach into the RSC, so Evaluate raises an error.
        ASSERT_FALSE(Evaluate(*near.s, BadBlocks{{{196}, {}, {}, {}}}));
        EXPECT_EQ(PhysicalOf(*near.s, 195, 0), 197u);
        const sim::HostError e = host_error([&] { Evaluate(*near.s, BadBlocks{{{196, 198}, {}, {}, {}}}); });
        ExpectError(e, 553, kFile, "Too many bad blocks in RAW Persitence Partition\n", "RAW");
    }
    Kt4471 k;
    // In socket 0 each start from 100 to 104 would cover 101 or 104, so the window lands on
    // 105-107. Socket 2 only has to step over 100. Logical block 103 lies outside the window and
    // keeps its own number.
    ASSERT_FALSE(Evaluate(*k.s, BadBlocks{{{101, 104}, {}, {100}, {}}}));
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(PhysicalOf(*k.s, 100 + i, 0), 105 + i);
        EXPECT_EQ(PhysicalOf(*k.s, 100 + i, 1), 100 + i);
        EXPECT_EQ(PhysicalOf(*k.s, 100 + i, 2), 101 + i);
    }
    EXPECT_EQ(PhysicalOf(*k.s, 103, 0), 103u);
    const auto& calls = k.bench.host().list_calls();
    // Four sockets with two calls each and one commit make nine. Each socket selects block 0 and
    // the start of its own window, the two blocks that carry its information page.
    const std::vector<sim::ListCall> evaluation(calls.end() - 9, calls.end());
    EXPECT_EQ(evaluation, (std::vector<sim::ListCall>{{1, 0, true},
                                                      {1, 105, true},
                                                      {1, 0, true},
                                                      {1, 100, true},
                                                      {1, 0, true},
                                                      {1, 101, true},
                                                      {1, 0, true},
                                                      {1, 100, true},
                                                      sim::kCommit}));

    // A second power-up starts from the configured block again.
    ASSERT_FALSE(Evaluate(*k.s, BadBlocks{}));
    EXPECT_EQ(PhysicalOf(*k.s, 100, 0), 100u);
}

TEST(Kt4471Map, RscAreaSkipsBadBlocks)
{
    Kt4471 k;
    // The area is 200-224, and logical block 200 + n takes the n-th good block, counted from 0.
    // Four bad blocks push 220 to 224 and 224 to 228, beyond the area itself.
    ASSERT_FALSE(Evaluate(*k.s, BadBlocks{{{201, 205, 210, 223}, {}, {}, {}}}));
    EXPECT_EQ(PhysicalOf(*k.s, 200, 0), 200u);
    EXPECT_EQ(PhysicalOf(*k.s, 201, 0), 202u);
    EXPECT_EQ(PhysicalOf(*k.s, 220, 0), 224u);
    EXPECT_EQ(PhysicalOf(*k.s, 224, 0), 228u); // the area's last block
    EXPECT_EQ(PhysicalOf(*k.s, 225, 0), 225u); // one to one past the area
    EXPECT_EQ(PhysicalOf(*k.s, 220, 1), 220u);

    // A fifth bad block in the area is too many. Unlike the socket checks, this raises an error
    // out of Evaluate, although only socket index 2 is affected.
    const sim::HostError e = host_error([&] { Evaluate(*k.s, BadBlocks{{{}, {}, {201, 202, 205, 210, 223}, {}}}); });
    ExpectError(e, 553, kFile, "Too many bad blocks in RSC Partition\n", "RSC");
}

TEST(Kt4471Map, DspAreaSkipsBadBlocks)
{
    // A companion of 69 blocks ends at 379, the area's last block: one bad block is too many.
    {
        Kt4471 k(With(8, {0xB0000000, 310, 0, Blocks(69)}));
        // Blocks 380 and 500 lie outside the area 300-379, so they neither count against it nor
        // shift its map.
        ASSERT_FALSE(Evaluate(*k.s, BadBlocks{{{}, {}, {}, {380, 500}}}));
        EXPECT_EQ(PhysicalOf(*k.s, 379, 3), 379u);
        const sim::HostError e = host_error([&] { Evaluate(*k.s, BadBlocks{{{}, {350}, {}, {}}}); });
        ExpectError(e, 553, kFile, "Too many bad blocks in ARM DSP instance 0 Partition\n", "DSP");
    }

    Kt4471 fits;
    // The standard companion is short enough to leave room for two bad blocks. Skipping 300 shifts
    // the map by one, and skipping 350 shifts it by two from logical block 349 on, so the area's
    // last block 379 lands on 381.
    ASSERT_FALSE(Evaluate(*fits.s, BadBlocks{{{}, {300, 350}, {}, {}}}));
    EXPECT_EQ(PhysicalOf(*fits.s, 300, 1), 301u);
    EXPECT_EQ(PhysicalOf(*fits.s, 348, 1), 349u);
    EXPECT_EQ(PhysicalOf(*fits.s, 349, 1), 351u);
    EXPECT_EQ(PhysicalOf(*fits.s, 379, 1), 381u);
    EXPECT_EQ(PhysicalOf(*fits.s, 380, 1), 380u);
}

TEST(Kt4471Map, DspStartPastTheDeviceIsSkipped)
{
    // Block 2048 equals the device size, so it passes the start check that refuses 2049, yet no
    // block of the area exists. Evaluate then leaves the map one to one there, even with block
    // 2040 bad, and adds no event.
    Kt4471 k(With(7, {0xA0000000, 2048, 0, 2048}));
    ASSERT_FALSE(Evaluate(*k.s, BadBlocks{{{2040}, {}, {}, {}}}));
    EXPECT_EQ(k.bench.host().events().size(), 1u); // the scheme's name only
    EXPECT_EQ(PhysicalOf(*k.s, 2047, 0), 2047u);
}
