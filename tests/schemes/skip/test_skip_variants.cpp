// Skip variants with a fixed bad-block mark (id 146), a block-0 rule (ids 228, 254) or one
// block more (id 242), and the plain skip under another name (id 251).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes/skip/skip_checks.h"
#include "support/SchemeBench.h"

using skiptest::Blocks;
using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::SchemeBench;

namespace {
constexpr auto READ = AlgorithmTypes::READ;

} // namespace

TEST(SkipVariants, TranslationsAndBlockCounts)
{
    const BadBlocks block0_bad{{{}, {}, {0}, {0, 5}}};
    const skiptest::Placement cases[] = {
        {146, {}, BadBlocks{{{2, 3}, {}, {}, {}}}, 2008, {{0, {0, 0, 0, 0}}, {2, {4, 2, 2, 2}}, {3, {5, 3, 3, 3}}}},
        // Logical block 0 stays on device block 0; the walk still counts a bad block 0, so
        // device block 1 is left out where block 0 is bad.
        {228, {}, block0_bad, 2008, {{0, {0, 0, 0, 0}}, {1, {1, 1, 2, 2}}, {4, {4, 4, 5, 6}}}},
        {254, {}, block0_bad, 2008, {{0, {0, 0, 0, 0}}, {1, {1, 1, 2, 2}}, {4, {4, 4, 5, 6}}}},
        // One block more than the plain skip.
        {242, {}, BadBlocks{{{2, 3}, {}, {}, {}}}, 2009, {{2, {4, 2, 2, 2}}, {2008, {2010, 2008, 2008, 2008}}}},
        {242, [] { Geometry g; g.img_blocks = 100; return g; }(), {}, 101, {}},
        {251, {}, BadBlocks{{{2, 3}, {}, {}, {}}}, 2008, {{2, {4, 2, 2, 2}}}},
    };
    for (const auto& c : cases)
        skiptest::ExpectPlacement(c);
}

TEST(SkipVariants, BlockPastTheDeviceEnd)
{
    struct Case {
        u32 id;
        u32 logical;
        const char* file;
    };
    // As many bad blocks as allowed at the start of socket index 1.
    const Case cases[] = {
        // Id 242 counts the last of its blocks where no good block is left for it.
        {242, 2008, "..\\BBMgr_Skip_With_ReedSolomonECC"},
        {146, 2008, "..\\BBMgr_VHU_TBLW5C"},
        {228, 2008, "..\\BBMgr_SKIP_OMAP4TN3380"},
        {254, 2008, "..\\BBMgr_Skip_with_Check_image_ECC"},
    };
    for (const Case& c : cases) {
        SchemeBench bench;
        auto scheme = bench.construct(c.id);
        scheme->Initialize();
        SchemeBench::report(*scheme, BadBlocks{{{}, Blocks(1, 40), {}, {}}});
        EXPECT_FALSE(scheme->BadBlocksReadNotify());
        u32 physical[4] = {};
        scheme->BlockNumTranslate(2007, physical);
        EXPECT_EQ(physical[1], 2047u) << c.id;
        skiptest::ExpectPastDevice(*scheme, c.logical, 1, c.file);
    }
    // Logical block 0 of the block-0 rule never is, whatever the lists hold.
    SchemeBench bench;
    auto scheme = bench.construct(254, Geometry{.dev_blocks = 4, .img_blocks = 4, .blk_bad_max = 8});
    scheme->Initialize();
    SchemeBench::report(*scheme, BadBlocks{{{0, 1, 2, 3}, {}, {}, {}}});
    u32 physical[4] = {9, 9, 9, 9};
    scheme->BlockNumTranslate(0, physical);
    EXPECT_EQ(physical[0], 0u);
}

TEST(SkipVariants, SocketsFailedByTheEvaluation)
{
    const skiptest::Evaluation cases[] = {
        // The base evaluation's texts.
        {228, testsupport::WithMaxBad(2), BadBlocks{{{5, 6, 7}, {}, {0}, {}}}, false, false,
         {"To many bad blocks on Skt4, need:4 blocks", "Block 0 is bad on Skt2"},
         {{READ, 0x1, 0, 1}, {READ, 0x4, 0, 1}}},
        // Id 254 accepts a bad block 0, even inside the required-good-block area (0 to 3).
        {254, testsupport::WithMaxBad(2), BadBlocks{{{5, 6, 7}, {0}, {0, 3}, {4}}}, false, false,
         {"To many bad blocks on Skt4, need:4 blocks", "Bad block in Required good block area on Skt2"},
         {{READ, 0x1, 0, 1}, {READ, 0x4, 0, 1}}},
        {254, testsupport::WithMaxBad(2), BadBlocks{{{5, 6, 7}, {}, {0, 3}, {}}}, true, true,
         {"To many bad blocks on Skt4, need:4 blocks", "Bad block in Required good block area on Skt2"},
         {{READ, 0x1, 0, 1}, {READ, 0x4, 0, 1}}},
        // Id 146: block 1 bad fails a socket with data 0 and names its host number (index 0: 4).
        {146, {}, BadBlocks{{{1, 9}, {}, {}, {}}}, false, false, {"\tIFBS block of DUT4\tis bad\n"},
         {{READ, 0x1, 0, 0}}},
        // Block 0 bad: the base evaluation first; the scheme's own line only while the host goes on.
        {146, {}, BadBlocks{{{}, {}, {}, {0, 1}}}, false, false,
         {"Block 0 is bad on Skt1", "\tMBBS block of DUT1\tis bad\n", "\tIFBS block of DUT1\tis bad\n"},
         {{READ, 0x8, 0, 1}, {READ, 0x8, 0, 0}, {READ, 0x8, 0, 0}}},
        {146, {}, BadBlocks{{{}, {}, {}, {0}}}, true, true, {"Block 0 is bad on Skt1"}, {{READ, 0x8, 0, 1}}},
        {146, {}, BadBlocks{{{}, {1}, {}, {}}}, true, true, {"\tIFBS block of DUT3\tis bad\n"}, {{READ, 0x2, 0, 0}}},
    };
    for (const auto& c : cases) {
        sim::Settings s;
        if (c.id == 254) { // required-good-block area: blocks 0 to 3
            s.set_number("Required good block area: Start block", 0);
            s.set_number("Required good block area: Number of blocks", 4);
        }
        skiptest::ExpectEvaluation(c, s);
    }
}

TEST(SkipVariants, Id242DebugLinesAndId254EraseByMap)
{
    SchemeBench bench;
    auto rs = bench.construct(242);
    bench.dbg().clear();
    rs->Initialize();
    EXPECT_NE(bench.dbg().text().find("BBMgr_Skip_With_Hamming_ECC::Initialize\n"), std::string::npos);
    bench.dbg().clear();
    SchemeBench::report(*rs, {});
    EXPECT_FALSE(rs->BadBlocksReadNotify());
    EXPECT_EQ(bench.dbg().text(), "m_bSetBBTable = 1\n");

    for (u32 id : {146u, 228u, 242u, 251u, 254u})
        EXPECT_EQ(bench.construct(id)->NeedBBMStyleErase(), id == 254 ? 1 : 0) << id;
}

TEST(SkipVariants, Id146HandsOutItsMarkDescriptor)
{
    for (u8 width : {u8{8}, u8{16}}) {
        SchemeBench bench;
        Geometry g;
        g.dev_width_bits = width;
        g.page_size = 2048 * 8 / width;
        g.spare_words = 128 * 8 / width;
        auto scheme = bench.construct(146, g);
        scheme->Initialize();
        EXPECT_TRUE(scheme->HasSpecialBBmark());
        const u16* mark = scheme->GetSpecialBBmark();
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ((std::vector<u16>(mark, mark + 7)), (std::vector<u16>{3, 3, 0, 0, 0, 3, 15})) << int{width};
        // A second Initialize keeps the descriptor; the host memory goes with the scheme.
        scheme->Initialize();
        EXPECT_EQ(scheme->GetSpecialBBmark(), mark);
        EXPECT_EQ(bench.host().live_allocations(), 1u);
        scheme.reset();
        EXPECT_EQ(bench.host().live_allocations(), 0u);
    }

    {
        SchemeBench bench;
        Geometry g;
        g.dev_width_bits = 32;
        auto scheme = bench.construct(146, g);
        skiptest::ExpectHostError(skiptest::HostErrorOf([&] { scheme->Initialize(); }), 553, "..\\BBMgr_VHU_TBLW5C",
                                  "device\tdata width specified niether 16\tnor\t8!?", "32-bit bus");
    }
    SchemeBench bench;
    auto scheme = bench.construct(146);
    bench.settings().set_number("sim.alloc_fail_at", bench.host().alloc_count() + 1);
    skiptest::ExpectHostError(skiptest::HostErrorOf([&] { scheme->Initialize(); }), 553, "..\\BBMgr_VHU_TBLW5C",
                              "No enough memory allocated\n", "no host memory");
}

TEST(SkipVariants, RegistrationAndDestructorTexts)
{
    const skiptest::UnitText units[] = {
        {146, "VHU File System for TBLW5C", "..\\BBMgr_VHU_TBLW5C", "BBMgr_VHU_TBLW5C:\tdtor\nBadBlockMgr: dtor\n"},
        {228, "SKIP OMAP4TN3380", "..\\BBMgr_SKIP_OMAP4TN3380",
         "BBMgr_SKIP_OMAP4TN3380: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        {242, "Skip With ReedSolomonECC", "..\\BBMgr_Skip_With_ReedSolomonECC",
         "BBMgr_MTK6516: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        {251, "Skip BCH24-EC", "..\\BBMgr_Skip_BCH24EC",
         "BBMgr_Skip_BCH24EC: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        {254, "Skip with Check image ECC", "..\\BBMgr_Skip_with_Check_image_ECC",
         "BBMgr_Skip_with_Check_image_ECC: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
    };
    for (const auto& unit : units)
        skiptest::ExpectUnit(unit);
}
