// Scheme 99, MTK file transfer format: settings, program list, per-socket maps, the
// file-system limit, the layouts it refuses and the pages it builds per socket.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/endian.h"
#include "schemes/ftl/mtk_core.h"
#include "schemes/ftl/mtk_settings.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"

using namespace mtktest;
using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::SchemeBench;

namespace {

constexpr const char* kFile = "..\\BBMgr_MTK";

class Mtk99 : public ::testing::Test {
protected:
    testsupport::SchemePtr<> make(const std::vector<Part>& parts, const Geometry& g = small_blocks())
    {
        set_partitions(bench.settings(), parts, false);
        auto s = bench.construct(99, g);
        bench.host().clear_records();
        return s;
    }
    MtkFtlCore& core(testsupport::SchemePtr<>& s) { return static_cast<MtkFtlCore&>(*s); }
    std::array<std::vector<u8>, 4> page_of(BadBlockMgr& s, u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode)
    {
        return pages_of(s, const_cast<std::vector<u8>&>(bench.host().image()), block, page, mode);
    }

    SchemeBench bench;
};

} // namespace

TEST_F(Mtk99, LifeCycleLinesAndHostMemory)
{
    auto s = make({{0, 10, 1, 0}, {kNotUsed, 0, 0, 0}});
    EXPECT_EQ(bench.dbg().text(), "BBMgr_MTK: ctor\n");
    s->Initialize();
    EXPECT_EQ(bench.host().live_allocations(), 4u); // one map per socket
    bench.dbg().clear();
    s.reset();
    EXPECT_EQ(bench.dbg().text(), "BBMgr_MTK: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(bench.host().live_allocations(), 0u);
}

TEST_F(Mtk99, WithoutAnFsAreaEveryBlockIsSkippedAndNoListChanges)
{
    auto s = make({{0, 10, 1, 0}, {10, 10, 1, 0}, {kNotUsed, 0, 0, 0}});
    s->Initialize();
    EXPECT_EQ(bench.host().commits(), 0);
    EXPECT_EQ(core(s).FsStart(), 2048u);
    EXPECT_EQ(core(s).CodePartitions(), 0u);
    SchemeBench::report(*s, BadBlocks{{{5, 6}, {}, {}, {}}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(translate(*s, 4), (std::array<u32, 4>{4, 4, 4, 4}));
    EXPECT_EQ(translate(*s, 5), (std::array<u32, 4>{7, 5, 5, 5}));
    EXPECT_EQ(translate(*s, 6), (std::array<u32, 4>{8, 6, 6, 6}));
    EXPECT_EQ(translate(*s, 1000), (std::array<u32, 4>{1002, 1000, 1000, 1000}));
    EXPECT_EQ(s->NumBlocksProgGet(), 2048u - 40u);
    EXPECT_EQ(s->NumBlocksReadGet(), 2048u - 40u);
}

TEST_F(Mtk99, PartitionStartsUpToTheDeviceSize)
{
    auto at_end = make({{0, 10, 1, 0}, {2048, 0, 0, 0}});
    EXPECT_NO_THROW(at_end->Initialize());
    auto beyond = make({{0, 10, 1, 0}, {2049, 0, 1, 0}});
    const sim::HostError e = testsupport::host_error([&] { beyond->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.line(), 188u);
    EXPECT_EQ(e.file(), kFile);
    EXPECT_EQ(e.message(), "Partition Address exceeds device size.");
}

TEST_F(Mtk99, ProgramListTakesCodeStartsAndPatternsAndDropsTheGapAndTheTable)
{
    bench.host().select_all(false);
    bench.host().set_image(image_with_placement(403, 402, rising(300)));
    auto s = make({{0, 30, 1, 0}, {30, 20, 1, 0}, {100, 600, 0, 300}});
    s->Initialize();
    EXPECT_EQ(bench.host().commits(), 1);
    auto sel = [&](u32 b) { return bench.host().SectorSelectGet(1, b); };
    EXPECT_EQ(sel(0) + sel(30), 2);
    EXPECT_EQ(sel(400) + sel(401), 2); // pattern blocks F + M + r
    EXPECT_EQ(sel(50) + sel(99) + sel(402) + sel(2047), 0);
}

TEST_F(Mtk99, FsAreaLimitIsPerSocketAndNamesTheHostsSocketNumber)
{
    // Size 600 and MFlag 300: two regions, 244 * 2 - 300 = 188 bad blocks allowed.
    bench.host().set_image(image_with_placement(403, 402, rising(300)));
    auto s = make({{0, 50, 1, 0}, {100, 600, 0, 300}}, small_blocks(200));
    s->Initialize();
    BadBlocks bad;
    for (u32 k = 1; k <= 94; ++k) {
        bad[0].push_back(100 + k);
        bad[1].push_back(100 + k);
        bad[0].push_back(356 + k);
        bad[1].push_back(356 + k);
    }
    bad[0].push_back(611); // F + 256 R - 1: inside the area
    bad[1].push_back(612); // F + 256 R: not counted
    SchemeBench::report(*s, bad);
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(bench.host().event_log(), "Found too many bad blocks in FS area: 189, on DUT4, max allowed is 188 \n");
    ASSERT_EQ(bench.host().failures().size(), 1u);
    EXPECT_EQ(bench.host().failures()[0], (sim::FailRecord{AlgorithmTypes::READ, 1, 0, 1}));
    // The passing socket's blocks: region 0 holds 150 behind its pattern block, region 1 the rest.
    EXPECT_EQ(translate(*s, 100)[1], 195u);
    EXPECT_EQ(translate(*s, 249)[1], 344u);
    EXPECT_EQ(translate(*s, 250)[1], 451u);
    EXPECT_EQ(translate(*s, 400)[1], 100u);
    EXPECT_EQ(translate(*s, 401)[1], 356u);
    EXPECT_EQ(translate(*s, 100)[2], 101u);
}

TEST_F(Mtk99, LayoutsTheMapsCannotServeAreRefused)
{
    struct Case {
        std::vector<Part> parts;
        u32 code;
        u16 line;
        const char* message;
    };
    const Case cases[] = {
        {{{0, 10, 1, 0}, {kNotUsed, 10, 1, 0}, {100, 512, 0, 10}}, 553, 214,
         "Partition 2 is not used but lies among the code partitions."},
        {{{0, 10, 1, 0}, {100, 512, 0, 489}}, 553, 217, "FS partition too small for its logical blocks."},
        {{{0, 10, 1, 0}, {100, 255, 0, 1}}, 553, 217, "FS partition too small for its logical blocks."},
        {{{0, 10, 1, 0}, {2000, 512, 0, 47}}, 553, 220, "Partition Address exceeds device size."},
        {{{0, 10, 1, 0}, {2040, 8, 1, 1}, {100, 256, 0, 10}}, 553, 220, "Partition Address exceeds device size."},
        // FS blocks and pattern blocks past the program loop (2048 - 40 blocks), regions past the
        // device, a placement value past the regions' 2 x 244 blocks (the table at block 111).
        {{{0, 10, 1, 0}, {1792, 256, 0, 216}}, 553, 223,
         "FS blocks and pattern blocks 1792 to 2008 reach past block 2007, the last one programmed (device blocks "
         "less BB: max allowed)."},
        {{{0, 10, 1, 0}, {1900, 512, 0, 10}}, 553, 220,
         "FS regions from block 1900 (2 regions of 256 blocks) exceed device size."},
        {{{0, 10, 1, 0}, {100, 512, 0, 9}}, 553, 217,
         "FS block 3 has the placement value 600, past the 488 blocks its 2 regions hold."},
    };
    bench.host().set_image(image_with_placement(112, 111, {0, 1, 2, 600, 4, 5, 6, 7, 8}));
    for (const Case& c : cases) {
        auto s = make(c.parts);
        const sim::HostError e = testsupport::host_error([&] { s->Initialize(); });
        EXPECT_EQ(e.code(), c.code) << c.message;
        EXPECT_EQ(e.line(), c.line) << c.message;
        EXPECT_EQ(e.message(), c.message);
    }
    // The neighbours pass: the device block table ends below the last block, the placement
    // values within the regions.
    bench.host().set_image(image_with_placement(112, 111, rising(10)));
    auto table = make({{0, 10, 1, 0}, {2040, 7, 1, 1}, {100, 256, 0, 10}});
    EXPECT_NO_THROW(table->Initialize());
    auto fits = make({{0, 10, 1, 0}, {100, 512, 0, 9}});
    EXPECT_NO_THROW(fits->Initialize());
}

TEST_F(Mtk99, ARefusedHostAllocationIs545)
{
    auto s = make({{0, 10, 1, 0}, {kNotUsed, 0, 0, 0}});
    bench.settings().set_number("sim.alloc_fail_at", bench.host().alloc_count() + 2);
    const sim::HostError e = testsupport::host_error([&] { s->Initialize(); });
    EXPECT_EQ(e.code(), 545u);
    EXPECT_EQ(e.line(), 233u);
    EXPECT_EQ(e.message(), "No enough memory allocated\n");
}

TEST_F(Mtk99, CodePushedIntoTheFsAreaOrPlacementsPastItsCapacityFailTheSocket)
{
    std::vector<u32> values = rising(10);
    values[9] = 243; // past the capacity of the region of socket index 3, with one bad block
    bench.host().set_image(image_with_placement(112, 111, values));
    auto s = make({{0, 100, 1, 0}, {100, 256, 0, 10}});
    s->Initialize();
    SchemeBench::report(*s, BadBlocks{{{}, {50}, {}, {300}}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(bench.host().event_log(),
              "Code area overlaps FS area on DUT3 \n"
              "FS block 9 (image block 109) has the placement value 243, past the 243 blocks the regions hold on "
              "DUT1 with 1 bad block there \n");
    EXPECT_EQ(bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 2, 0, 1},
                                                                     {AlgorithmTypes::READ, 8, 0, 1}}));
    EXPECT_EQ(translate(*s, 109)[0], 110u); // the passing sockets keep their whole map
    EXPECT_EQ(translate(*s, 109)[2], 110u);
}

// Region 1 (device blocks 356 to 611) holds 255 FS blocks after its pattern block on a good
// device. A placement table that puts 256 FS blocks into it in a row is refused at Initialize,
// naming the region, the first FS block past it and the table's image block (100 + M + 2); 250 in
// a row fit, but not in a socket whose 6 bad blocks there leave 249 places: that socket fails
// with the same names, though its bad blocks are far below the FS area's allowance.
TEST_F(Mtk99, ARegionTheTableOverfillsIsRefusedOrFailsTheSocketItsBadBlocksLeaveShort)
{
    bench.host().set_image(image_with_placement(359, 358, std::vector<u32>(256, 244)));
    auto over = make({{0, 100, 1, 0}, {100, 512, 0, 256}});
    const sim::HostError e = testsupport::host_error([&] { over->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.line(), 217u);
    EXPECT_EQ(e.message(), "Region 1 (device blocks 356 to 611) cannot hold FS block 255 (image block 355): the "
                           "placement table in image block 358 puts more FS blocks into it in a row than the 255 "
                           "blocks after its pattern block.");

    bench.host().set_image(image_with_placement(353, 352, std::vector<u32>(250, 244)));
    auto s = make({{0, 100, 1, 0}, {100, 512, 0, 250}});
    s->Initialize();
    SchemeBench::report(*s, BadBlocks{{{}, {}, {}, {400, 401, 402, 403, 404, 405}}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(bench.host().event_log(), "Region 1 (device blocks 356 to 611) cannot hold FS block 249 (image block "
                                        "349) on DUT1: 6 bad blocks there leave 249 blocks after the pattern block \n");
    EXPECT_EQ(bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 8, 0, 1}}));
    EXPECT_EQ(translate(*s, 100 + 249)[0], 356u + 250); // a good socket's last FS block: its region's last block
}

TEST_F(Mtk99, BuiltPagesFollowEachSocketsMap)
{
    // Partition 1 (blocks 0 .. 3) and 2 (4 .. 9) with block tables, the FS partition from 12:
    // one region, five FS blocks, pattern block 17, placement table in block 18.
    bench.host().set_image(image_with_placement(19, 18, rising(5)));
    auto s = make({{0, 4, 1, 1}, {4, 6, 1, 1}, {12, 256, 0, 5}});
    s->Initialize();
    SchemeBench::report(*s, BadBlocks{{{2}, {13}, {}, {}}});
    ASSERT_FALSE(s->BadBlocksReadNotify());
    const std::vector<u8>& image = bench.host().image();
    auto page_of = [&](u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode) { return this->page_of(*s, block, page, mode); };
    auto le32 = [](const std::vector<u8>& p, std::size_t at) { return load_le32(&p[at]); };
    auto le16 = [](const std::vector<u8>& p, std::size_t at) { return load_le16(&p[at]); };
    BadBlockMgr::DATA_MODE_E mode{};

    auto header = page_of(0, 0, mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ((std::array<u16, 4>{le16(header[0], 50), le16(header[0], 52), le16(header[0], 54), le16(header[0], 56)}),
              (std::array<u16, 4>{1, 3, 4, 0}));
    EXPECT_EQ(le16(header[0], 50 + 14 * 7 + 4), 4);
    EXPECT_EQ(le16(header[2], 52), 2);
    EXPECT_EQ(header[0][62], image[62]); // the two image bytes after each list

    auto table = page_of(4, 3, mode); // partition table on partition 2's last page
    EXPECT_EQ(le32(table[0], 8), 5u);
    EXPECT_EQ(le32(table[2], 8), 4u);
    EXPECT_EQ(std::string(table[0].begin() + 12, table[0].begin() + 16), "ENFB");
    EXPECT_EQ(le16(table[0], 88), 1);

    auto blocks = page_of(4, 0, mode); // block table of partition 2: blocks 5 .. 10
    EXPECT_EQ(le32(blocks[0], 0), 6u);
    EXPECT_EQ(le32(blocks[0], 20), 11u);
    EXPECT_EQ(le32(blocks[3], 20), 10u);
    EXPECT_EQ(blocks[0][24], image[4 * 4 * (2048 + 64) + 24]);

    auto pattern = page_of(17, 0, mode);
    EXPECT_EQ(le32(pattern[0], 64), 12u);
    EXPECT_EQ(le32(pattern[1], 320), 13u);
    EXPECT_EQ(le32(pattern[1], 2048 + 4), 13u);

    for (const auto& [block, page] : {std::pair<u32, u32>{17, 1}, {18, 0}, {5, 0}}) {
        const auto pages = page_of(block, page, mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG) << block << "/" << page;
        EXPECT_TRUE(std::equal(pages[0].begin(), pages[0].end(), image.begin() + (block * 4 + page) * kPage));
    }
}
