// The skip bases and the ids that register the plain skip scheme again.
#include <gtest/gtest.h>

#include <string>

#include "schemes/skip/BBMgr_Qualcomm.h"
#include "schemes/skip/BBMgr_Skip.h"
#include "support/SchemeBench.h"

using sim::HostError;
using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::SchemeBench;

namespace {
const u32 kSkipIds[] = {1, 6, 181, 278, 299, 315, 322, 329};
} // namespace

TEST(BBMgr_Skip, EveryIdMapsEachSocketAroundItsOwnBadBlocks)
{
    for (u32 id : kSkipIds) {
        SchemeBench bench;
        auto scheme = bench.construct(id);
        EXPECT_NE(dynamic_cast<BBMgr_Skip*>(scheme.get()), nullptr) << id;
        scheme->Initialize();
        // 2048 blocks, 40 bad blocks allowed.
        EXPECT_EQ(scheme->NumBlocksProgGet(), 2008u) << id;
        EXPECT_EQ(scheme->NumBlocksReadGet(), 2008u) << id;

        SchemeBench::report(*scheme, BadBlocks{{{2, 3}, {}, {1, 5, 6}, {2046}}});
        struct Row {
            u32 logical;
            u32 physical[4];
        };
        const Row rows[] = {
            {0, {0, 0, 0, 0}},
            {1, {1, 1, 2, 1}},
            {2, {4, 2, 3, 2}},
            {3, {5, 3, 4, 3}},
            {4, {6, 4, 7, 4}},
            {2007, {2009, 2007, 2010, 2007}},
        };
        for (const Row& r : rows) {
            u32 physical[4] = {};
            scheme->BlockNumTranslate(r.logical, physical);
            for (int s = 0; s < 4; ++s)
                EXPECT_EQ(physical[s], r.physical[s]) << "id " << id << " logical " << r.logical << " socket " << s;
        }
        EXPECT_FALSE(scheme->BadBlocksReadNotify()) << id;
    }
}

TEST(BBMgr_Skip, PastTheDeviceEndIsAnsweredInUseOrNot)
{
    // A block past the device end is no error of the map: the algorithm leaves a socket without
    // a device block out of the block, and fails it alone where the block holds data for it.
    sim::Settings s;
    s.set_number("sim.populated", 0x7); // socket index 3 is out of use
    SchemeBench bench(s);
    auto scheme = bench.make<BBMgr_Skip>();
    scheme->Initialize();
    SchemeBench::report(*scheme, BadBlocks{{{}, {2000}, {}, {2047}}});
    u32 physical[4] = {};
    scheme->BlockNumTranslate(2047, physical);
    EXPECT_EQ(physical[0], 2047u);
    EXPECT_EQ(physical[1], 2048u);
    EXPECT_EQ(physical[3], 2048u);
}

TEST(BBMgr_Skip, CountsAndTheThreeArgumentFormThroughTheTable)
{
    SchemeBench bench;
    Geometry g;
    g.img_blocks = 100;
    EXPECT_EQ(bench.make<BBMgr_Skip>(g)->NumBlocksProgGet(), 100u);
    g.img_blocks = 2048;
    g.blk_bad_max = 3000; // larger than the device: the difference wraps
    EXPECT_EQ(bench.make<BBMgr_Skip>(g)->NumBlocksReadGet(), 2048u);

    // A subclass's three-argument form is what the two-argument one asks.
    struct FromTen : BBMgr_Skip {
        using BBMgr_Skip::BBMgr_Skip;
        using BBMgr_Skip::BlockNumTranslate;
        void BlockNumTranslate(u32 logical, u32 physical[4], u32) override
        {
            BBMgr_Skip::BlockNumTranslate(logical, physical, 10);
        }
    };
    auto scheme = bench.make<FromTen>();
    scheme->Initialize();
    SchemeBench::report(*scheme, BadBlocks{{{3, 12}, {}, {}, {}}});
    u32 physical[4] = {};
    scheme->BlockNumTranslate(3, physical);
    EXPECT_EQ(physical[0], 3u); // below the first block: kept, even though bad
    scheme->BlockNumTranslate(12, physical);
    EXPECT_EQ(physical[0], 13u);
}

TEST(BBMgr_Skip, DestructorsNameTheirClasses)
{
    SchemeBench bench;
    auto skip = bench.construct(1);
    auto qualcomm = bench.construct(6);
    qualcomm->NewImageDataNotify();
    bench.dbg().clear();
    qualcomm.reset();
    skip.reset();
    EXPECT_EQ(bench.dbg().text(), "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"
                                  "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}
