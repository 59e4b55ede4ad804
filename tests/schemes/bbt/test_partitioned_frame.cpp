// The partitioned skip frame (ids 309, 314, 319, 323, 335): settings, program list 1, the
// per-socket maps and the socket checks of the power-up.
#include <gtest/gtest.h>

#include "schemes/bbt/partitioned_map.h"
#include "support/BadList.h"
#include "tests/schemes/bbt/frame_bench.h"

using namespace frametest;
using sim::FailRecord;

namespace {
constexpr u32 N = 2048;
const FailRecord kFailed0{AlgorithmTypes::READ, 1, 0, 1};
} // namespace

TEST(PartitionedFrame, SkipMapPassesRunsAndPointsPastEnd)
{
    FrameRig rig(314, {{10, 29, 15}});
    rig.init();
    EXPECT_FALSE(rig.power_up({{{10, 12}, {}, {}, {}}}));
    EXPECT_EQ(rig.at(10)[0], 11u);
    EXPECT_EQ(rig.at(11)[0], 13u);
    EXPECT_EQ(rig.at(12)[0], 14u);
    EXPECT_EQ(rig.at(29)[0], 31u); // the partition's last logical block lies behind End
    for (u32 l : {10u, 20u, 29u})
        EXPECT_EQ(rig.at(l)[1], l); // no bad blocks: each block on itself
    EXPECT_EQ(rig.at(9)[0], vjframe::kNoBlock);
    EXPECT_EQ(rig.at(N - 1)[0], vjframe::kNoBlock); // 314 keeps no table blocks
    EXPECT_TRUE(rig.bench.host().failures().empty());
}

// A partition whose bad blocks equal its reserve passes; one more fails the socket (DUT4 for
// socket index 0), with the scheme's address, and the map is still built.
TEST(PartitionedFrame, ShortageFailsTheSocketWithTheSchemesAddress)
{
    for (const auto& [id, address] : {std::pair{314u, 0u}, {319u, 0u}, {335u, 0x55AAu}}) {
        SCOPED_TRACE(id);
        FrameRig rig(id, {{0, 9, 8}});
        rig.init();
        rig.power_up({{{1, 2}, {}, {}, {}}});
        EXPECT_TRUE(rig.bench.host().failures().empty());
        EXPECT_FALSE(rig.power_up({{{1, 2, 3}, {}, {}, {}}}));
        EXPECT_TRUE(rig.posted("Not enough blocks in partition 0 on DUT4 \n"));
        EXPECT_EQ(rig.bench.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 1, address, 1}}));
        EXPECT_EQ(rig.at(1)[0], 4u);
    }
}

// List 1 keeps each partition's image blocks; the table schemes take their two blocks back in.
TEST(PartitionedFrame, ProgramListKeepsThePartitionsData)
{
    for (u32 id : {309u, 314u, 319u, 335u}) {
        SCOPED_TRACE(id);
        FrameRig rig(id, {{0, 9, 5}, {20, 39, 10}});
        rig.init();
        sim::SimHost& host = rig.bench.host();
        const bool tables = id != 309 && id != 314;
        for (u32 b = 0; b < N; ++b) {
            const bool data = b < 5 || (b >= 20 && b < 30) || (tables && b >= N - 2);
            ASSERT_EQ(host.SectorSelectGet(1, b) != 0, data) << b;
        }
        // One commit per slot, and one after the table blocks; 335 commits once.
        const int commits = (id == 335 ? 0 : 16) + (tables ? 1 : 0);
        EXPECT_EQ(host.commits(), commits);
    }
}

// Settings whose deselection counts would wrap are refused; an End that names no device block
// (above the device, equal to its block count, or 0xFFFFFFFF) too.
TEST(PartitionedFrame, PartitionSettingsThatCannotBeLaidOut)
{
    const struct {
        std::vector<Slot> slots;
        const char* message;
    } cases[] = {
        {{{0, 9, 5}, {3, 19, 5}}, "Partition overlap."},
        {{{slottest::kUnused, slottest::kUnused, 0}, {20, 39, 10}}, "Partition 2 is used behind an unused partition."},
        {{{20, 39, 10}, {0, 9, 5}}, "Partition 2 Start 0 lies below partition 1 Start 20: partitions must ascend."},
        {{{2040, 2047, 10}}, "Partition Length is invalid value."},
        {{{0, N + 1, 5}}, "Partition End Address exceeds device size."},
        {{{0, 9, 5}, {10, N, 5}}, "Partition 2 End 2048 lies past the device."},
        {{{0, 0xFFFFFFFF, 5}}, "Partition 1 End 4294967295 lies past the device."},
    };
    for (const auto& c : cases) {
        FrameRig rig(314, c.slots);
        slottest::expect_initialize(*rig.scheme, c.message);
    }
}

TEST(PartitionedFrame, InitializeRefusals)
{
    {
        Geometry g;
        g.page_size = 512;
        g.spare_words = 16;
        for (u32 id : {309u, 335u}) {
            testsupport::SchemeBench bench;
            const sim::HostError e = testsupport::host_error([&] { bench.construct(id, g); });
            EXPECT_EQ(e.code(), 553u);
            EXPECT_EQ(e.message(), "Not supported NAND GEOMETRY ");
        }
        FrameRig rig(309, {{0, 9, 5}});
        EXPECT_EQ(rig.scheme->GetBadBlockMarkOffset(), 48u);
    }
    {
        Geometry g;
        g.dev_blocks = g.img_blocks = 8196;
        FrameRig rig(314, {{0, 9, 5}}, g);
        const char* text = "Current only support BBT 1 page,Device block is 8196, page main area size is 2048\n";
        slottest::expect_initialize(*rig.scheme, text);
        EXPECT_TRUE(rig.posted(text));
    }
    for (const auto& [id, bytes] : {std::pair{309u, 16u * 2176 - 1}, {319u, 0x10FFFFu}, {323u, 0x200000u - 1}}) {
        SCOPED_TRACE(id);
        FrameRig rig(id, {{0, 9, 5}});
        rig.bench.settings().set_number("sim.work_space", bytes);
        const sim::HostError e = testsupport::host_error([&] { rig.init(); });
        EXPECT_EQ(e.code(), 545u);
        EXPECT_EQ(e.message(), "Work Space not large enough, check Database !!!");
    }
    FrameRig rig(323, {{0, 9, 5}});
    rig.bench.settings().erase("Spare area size in data file");
    slottest::expect_initialize(*rig.scheme, "Missing parameter: Spare area size in data file");
}

TEST(PartitionedFrame, SixGoodBlocksInARow)
{
    EXPECT_TRUE(vjframe::HasSixGoodInARow(testsupport::listed({6, 12}), 0, 63));
    EXPECT_TRUE(vjframe::HasSixGoodInARow(testsupport::listed({5, 11, 58}), 0, 63));
    EXPECT_FALSE(vjframe::HasSixGoodInARow(testsupport::listed({5, 11, 17, 23, 29, 35, 41, 47, 53, 59, 61}), 0, 63));
    EXPECT_TRUE(vjframe::HasSixGoodInARow(testsupport::listed({5, 11, 17, 23, 29, 35, 41, 47, 53, 57}), 0, 63)); // 58 .. 63
    EXPECT_TRUE(vjframe::HasSixGoodInARow(testsupport::listed({}), 0, 63));
    EXPECT_TRUE(vjframe::HasSixGoodInARow(testsupport::listed({100}), 0, 63)); // none inside
    std::vector<bbm::BadBlkTable> many; // more than any fixed list would hold
    for (u32 b = 0; b < 200; b += 2)
        many.push_back({b, 0});
    EXPECT_FALSE(vjframe::HasSixGoodInARow(many, 0, 199));
    many.push_back({207, 0});
    EXPECT_TRUE(vjframe::HasSixGoodInARow(many, 0, 207));
}

TEST(PartitionedFrame, BootPartitionRuleOf319)
{
    const std::vector<u32> runs_short = {5, 11, 17, 23, 29, 35, 41, 47, 53, 59, 61};
    for (const auto& [bad, passes] : {std::pair{std::vector<u32>{6, 12}, true},
                                      {std::vector<u32>{5, 11, 58}, true}, {runs_short, false}}) {
        FrameRig rig(319, {{0, 63, 40}});
        rig.init();
        rig.power_up({{std::vector<u32>(bad), {}, {}, {}}});
        EXPECT_EQ(rig.posted("Bootloader partition don't have six contiguous good blocks!"), !passes);
        EXPECT_EQ(rig.bench.host().failures().empty(), passes);
    }
    FrameRig other(335, {{0, 63, 40}});
    other.init();
    other.power_up({{runs_short, {}, {}, {}}});
    EXPECT_TRUE(other.bench.host().failures().empty());
}

TEST(PartitionedFrame, LastBlocksRuleOf319And323)
{
    const std::pair<u32, const char*> schemes[] = {
        {319, "Reject NAND as more than 2 blocks are bad among blocks 4092-4095, for BBT!"},
        {323, "Reject NAND as more than 2 blocks are bad, for BBT!"}};
    for (const auto& [id, line] : schemes) {
        SCOPED_TRACE(id);
        FrameRig rig(id, {{0, 99, 50}});
        rig.init();
        rig.power_up({{{N - 4, N - 1}, {}, {}, {}}});
        EXPECT_TRUE(rig.bench.host().failures().empty());
        rig.power_up({{{N - 4, N - 3, N - 1}, {}, {}, {}}});
        EXPECT_TRUE(rig.posted(line));
        // 323 also fails the socket for the tail block that now holds the mirror table.
        ASSERT_FALSE(rig.bench.host().failures().empty());
        EXPECT_EQ(rig.bench.host().failures().front(), kFailed0);
    }
    FrameRig v3(335, {{0, 99, 50}});
    v3.init();
    v3.power_up({{{N - 4, N - 3, N - 1}, {}, {}, {}}});
    EXPECT_TRUE(v3.bench.host().failures().empty());
}

TEST(PartitionedFrame, TableBlocksOnTheTwoHighestGoodBlocks)
{
    FrameRig rig(309, {{0, 99, 50}});
    rig.init();
    rig.power_up({{{N - 1}, {N - 2, N - 4}, {}, {}}});
    EXPECT_EQ(rig.at(N - 1), (std::array<u32, 4>{N - 2, N - 1, N - 1, N - 1}));
    EXPECT_EQ(rig.at(N - 2), (std::array<u32, 4>{N - 3, N - 3, N - 2, N - 2}));
}

// 323's reserve follows the partition's last image block one by one up to End, then 0; the tail
// maps block for block.
TEST(PartitionedFrame, ReserveMapOf323)
{
    FrameRig rig(323, {{100, 119, 10}});
    rig.init();
    rig.power_up({{{}, {105}, {}, {130, N - 3}}});
    for (u32 l = 110; l <= 119; ++l)
        EXPECT_EQ(rig.at(l)[0], l);
    const std::vector<u32> want = {100, 101, 102, 103, 104, 106, 107, 108, 109, 110,
                                   111, 112, 113, 114, 115, 116, 117, 118, 119, 0};
    for (u32 l = 100; l <= 119; ++l)
        EXPECT_EQ(rig.at(l)[1], want[l - 100]) << l;
    EXPECT_EQ(rig.at(99)[0], vjframe::kNoBlock); // below the first partition
    EXPECT_EQ(rig.at(130)[3], 0u);
    EXPECT_EQ(rig.at(131)[3], 131u);
    EXPECT_EQ(rig.at(N - 5)[3], N - 5);
    EXPECT_EQ(rig.at(N - 3)[3], 0u); // listed bad
    EXPECT_EQ(rig.at(N - 4)[3], N - 4);
    EXPECT_EQ(rig.at(N - 3)[0], N - 3);
}

// An image block with data that lands on a table block would have the block programmed twice:
// the socket fails at the evaluation instead. A blank one there needs no block: the socket is
// left out of its pages. A small device keeps the image small.
TEST(PartitionedFrame, ImageBlockOnATableBlockFailsTheSocket)
{
    Geometry g;
    g.dev_blocks = g.img_blocks = 64;
    g.pages_per_blk = 4;
    for (const bool data : {true, false}) {
        SCOPED_TRACE(data);
        FrameRig rig(319, {{20, 61, 42}}, g);
        std::vector<u8> image(std::size_t{62} * g.pages_per_blk * rig.page_bytes(), 0xFF);
        image[std::size_t{61} * g.pages_per_blk * rig.page_bytes() + 100] = data ? 0x00 : 0xFF;
        rig.bench.host().set_image(image);
        rig.init();
        rig.power_up({{{}, {63}, {}, {}}});
        const std::vector<FailRecord> failed{{AlgorithmTypes::READ, 2, 61u << 12, 1}};
        EXPECT_EQ(rig.posted("Image block 61 lands on block 61, which holds the bad block table, on SKT 3 \n"), data);
        EXPECT_EQ(rig.bench.host().failures(), data ? failed : std::vector<FailRecord>{});
        if (!data) {
            EXPECT_EQ(rig.page_for(61, 0, 1), nullptr);
            EXPECT_NE(rig.page_for(61, 0, 0), nullptr);
        }
    }
}

// 323's markers take spare bytes 12 to 19 of page 0 of every block it programs with the image:
// they are named there whether the image holds data under them or not, so that the image's
// byte is never answered where a marker lies.
TEST(PartitionedFrame, MarkersOf323AreNamedWhateverTheImageHoldsThere)
{
    Geometry g;
    g.dev_blocks = g.img_blocks = 64;
    g.pages_per_blk = 4;
    FrameRig rig(323, {{0, 9, 5}}, g);
    const u32 main = g.page_size;
    std::vector<u8> image(std::size_t{10} * g.pages_per_blk * rig.page_bytes(), 0xFF);
    image[std::size_t{2} * g.pages_per_blk * rig.page_bytes() + main + 14] = 0x3C; // data under block 2's markers
    rig.bench.host().set_image(image);
    rig.init();
    rig.power_up({});
    for (const u32 block : {1u, 2u}) {
        SCOPED_TRACE(block);
        const bbm::PageReplacement r = rig.scheme->ImagePageReplacement(block, 0);
        EXPECT_EQ(r.own, bbm::PageReplacement::kEverySocket);
        ASSERT_EQ(r.Bytes().size(), 1u);
        EXPECT_EQ(r.Bytes()[0], (bbm::PageBytes{main + 12, main + 19}));
        u64 at = 0;
        EXPECT_FALSE(rig.scheme->ImageSpareByte(block, 0, 16, at));
        EXPECT_TRUE(rig.scheme->ImageSpareByte(block, 0, 20, at));
        EXPECT_FALSE(rig.scheme->ImagePageReplacement(block, 1).Any());
    }
}
