// The bad-block lines in the event log and the base evaluation after a power-up scan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "support/PureScheme.h"
#include "support/SchemeBench.h"

using sim::FailRecord;
using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::PureScheme;
using testsupport::SchemeBench;

namespace {
constexpr auto READ = AlgorithmTypes::READ;

} // namespace

TEST(PostBadBlockInfo, OneLinePerSocketWithFoundCountAndList)
{
    sim::Settings s;
    s.set_number("sim.populated", 0x7); // socket index 3 (number 1) is not in use
    SchemeBench bench(s);
    auto scheme = bench.make<PureScheme>(testsupport::WithMaxBad(2));
    scheme->Initialize();
    SchemeBench::report(*scheme, BadBlocks{{{100, 2047}, {1, 2, 3, 4}, {}, {6}}});
    bench.host().clear_records();
    scheme->PostBadBlockInfo();
    const std::vector<std::string> expected = {
        "Skt4 bad blocks= < 2> 100, 2047,",
        "Skt3 bad blocks= < 4> found(only  3 listed) 1, 2, 3,",
        "Skt2 bad blocks= < 0>",
        "Skt1 bad blocks= <disabled>  6,",
    };
    EXPECT_EQ(bench.host().events(), expected);
}

TEST(PostBadBlockInfo, WrapsSoThatNoLinePassesEightyFiveCharacters)
{
    // "Skt4 bad blocks= <12>" is 21 characters, ten items " 1000," to " 1009," bring it to 81.
    const std::string head = "Skt4 bad blocks= <12> 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009,";
    ASSERT_EQ(head.size(), 81u);
    struct Case {
        u32 eleventh;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // " 10," reaches exactly 85: it stays on the line; " 2000," then starts a new one.
        {10, {head + " 10,", " 2000,"}},
        // " 100," would make 86: the line is posted first.
        {100, {head, " 100, 2000,"}},
    };
    for (const Case& c : cases) {
        SchemeBench bench;
        auto scheme = bench.make<PureScheme>();
        scheme->Initialize();
        scheme->NewDevicesNotify();
        for (u32 b = 1000; b < 1010; ++b)
            scheme->ReportBadBlock(0x1, b);
        scheme->ReportBadBlock(0x1, c.eleventh);
        scheme->ReportBadBlock(0x1, 2000);
        scheme->PostBadBlockInfo();
        const auto& events = bench.host().events();
        ASSERT_EQ(events.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 2), c.lines);
        EXPECT_EQ(events[0].size(), c.eleventh == 10 ? 85u : 81u);
    }
}

TEST(BadBlocksReadNotify, RejectsTooManyBlock0AndRequiredAreaInSocketOrder)
{
    struct Case {
        const char* what;
        BadBlocks bad;
        u32 area_start, area_size;
        std::vector<std::string> messages;
        std::vector<FailRecord> failures;
    };
    const Case cases[] = {
        {"exactly the maximum passes", {{{5, 6, 7}, {}, {}, {}}}, 0, 0, {}, {}},
        {"one more than the maximum",
         {{{}, {5, 6, 7, 8}, {}, {}}},
         0,
         0,
         {"To many bad blocks on Skt3, need:5 blocks"},
         {{READ, 0x2, 0, 1}}},
        {"block 0 first hides the required area",
         {{{}, {}, {0, 101}, {}}},
         100,
         10,
         {"Block 0 is bad on Skt2"},
         {{READ, 0x4, 0, 1}}},
        {"required area", {{{99, 110, 105}, {}, {}, {}}}, 100, 10, {"Bad block in Required good block area on Skt4"}, {{READ, 0x1, 0, 1}}},
        {"required area of size 0 holds nothing", {{{100}, {}, {}, {}}}, 100, 0, {}, {}},
        {"two sockets, index order",
         {{{0}, {}, {}, {1, 2, 3, 4, 5}}},
         0,
         0,
         {"Block 0 is bad on Skt4", "To many bad blocks on Skt1, need:5 blocks"},
         {{READ, 0x1, 0, 1}, {READ, 0x8, 0, 1}}},
    };
    for (const Case& c : cases) {
        SchemeBench bench;
        bench.settings().set_number("Required good block area: Start block", c.area_start);
        bench.settings().set_number("Required good block area: Number of blocks", c.area_size);
        auto scheme = bench.make<PureScheme>(testsupport::WithMaxBad(3));
        scheme->Initialize();
        SchemeBench::report(*scheme, c.bad);
        bench.host().clear_records();
        // The host goes on while a socket is active: no stop.
        EXPECT_FALSE(scheme->BadBlocksReadNotify()) << c.what;
        EXPECT_EQ(bench.host().events(), c.messages) << c.what;
        EXPECT_EQ(bench.host().failures(), c.failures) << c.what;
    }
}

TEST(BadBlocksReadNotify, CutsAnOverfullListToTheMaximumAndStopsWhenTheHostSaysSo)
{
    sim::Settings s;
    s.set_number("sim.fail_policy", 1); // the host answers 0: stop
    SchemeBench bench(s);
    auto scheme = bench.make<PureScheme>(testsupport::WithMaxBad(3));
    scheme->Initialize();
    SchemeBench::report(*scheme, BadBlocks{{{}, {}, {}, {10, 11, 12, 13, 14}}});
    EXPECT_TRUE(scheme->BadBlocksReadNotify());
    EXPECT_EQ(scheme->m_bad_blk_cnt[3], 3u);
    EXPECT_EQ(scheme->m_bad_blk_found[3], 5u);
    EXPECT_EQ(scheme->m_bad_blk_table_p[3][2].dwBadBlock, 12u);
}

TEST(BadBlocksReadNotify, ListLoopsStayInsideTheListsWhenASchemeSetsALargerCount)
{
    // A scheme that reads its table from the device may set a count beyond the list's size.
    SchemeBench bench;
    auto scheme = bench.make<PureScheme>(testsupport::WithMaxBad(3));
    scheme->Initialize();
    SchemeBench::report(*scheme, BadBlocks{{{2, 3, 9, 10}, {}, {}, {}}});
    scheme->m_bad_blk_cnt[0] = 1000;
    bench.host().clear_records();

    EXPECT_EQ(scheme->BadBlockList(0).size(), 4u);
    u32 physical[4];
    scheme->BlockNumTranslate_Skip(2, physical, 0);
    EXPECT_EQ(physical[0], 4u);
    scheme->PostBadBlockInfo();
    EXPECT_EQ(bench.host().events()[0], "Skt4 bad blocks= < 4> 2, 3, 9, 10,");
    bench.host().clear_records();
    scheme->BadBlocksReadNotify();
    EXPECT_EQ(bench.host().events(), std::vector<std::string>{"To many bad blocks on Skt4, need:1001 blocks"});
    EXPECT_EQ(scheme->m_bad_blk_cnt[0], 3u);
}
