// The scheme "RBA BBT BCH16" (id 350): geometry checks, the block maps with their cursors, the
// BB-info page with its relocation pairs and parity, the boot-group check and page routing.
#include <gtest/gtest.h>

#include "schemes/reserved_area/three_region_bench.h"

using namespace fixedtest;
using reservetest::ExpectError;
using reservetest::SchemeBench;
using sim::FailRecord;
using testsupport::host_error;

namespace {
constexpr const char* kFile = "..\\BBMgr_RBA_BBT_BCH16";
constexpr u32 kPageBytes = 2112;

struct RbaBch16 {
    explicit RbaBch16(const Geometry& geometry = Fixed(64)) : g(geometry), s(bench.construct(350, g))
    {
        s->Initialize();
        bench.host().clear_records();
    }
    bool evaluate(const BadBlocks& bad)
    {
        SchemeBench::report(*s, bad);
        return s->BadBlocksReadNotify();
    }
    u32 translate(u32 logical, int socket) { return Translate(*s, logical, socket); }
    Page info(int socket, u32 block = 1002)
    {
        const u8* p = PageAt(*s, g, block, 1).data[static_cast<std::size_t>(socket)];
        return Page(p, p + kPageBytes);
    }

    Geometry g;
    SchemeBench bench;
    testsupport::SchemePtr<> s;
};

// The BB-info page: the record in sector 0 with its parity at 1024, sector 1 (all 0xFF) around
// the spare bytes FF FF AA AA FF FF FF FF at 2048, and sector 1's parity at 2084.
Page InfoPageModel(const std::vector<std::pair<u32, u32>>& pairs, const std::vector<u32>& bad_boot)
{
    const Page table = TablePageModel(2176, pairs, bad_boot);
    Page p(kPageBytes, 0xFF);
    std::copy(table.begin(), table.begin() + 1052, p.begin());
    const Page mark = Hex("FF FF AA AA FF FF FF FF");
    std::copy(mark.begin(), mark.end(), p.begin() + 2048);
    std::copy(kFFParity.begin(), kFFParity.end(), p.begin() + 2084);
    return p;
}

std::vector<u32> Range(u32 first, u32 count)
{
    std::vector<u32> v;
    for (u32 i = 0; i < count; ++i)
        v.push_back(first + i);
    return v;
}
} // namespace

TEST(RbaBch16, GeometryRefusals)
{
    {
        SchemeBench bench;
        ExpectError(host_error([&] { bench.construct(350, Geometry{}); }), 553, kFile,
                    "Obly Support device block = 1024\r\n", "2048 blocks");
    }
    SchemeBench bench;
    auto s = bench.construct(350, Fixed(128));
    ExpectError(host_error([&] { s->Initialize(); }), 553, kFile, "This BBM only (2048+64)*1024, 8bit.",
                "128 spare bytes");
    // The selection is committed before the check.
    EXPECT_EQ(bench.host().commits(), 1);
    EXPECT_EQ(bench.host().SectorSelectGet(1, 1002), 1);
    EXPECT_EQ(bench.host().SectorSelectGet(1, 1003), 1);
}

TEST(RbaBch16, EmptySocketsAndPageRouting)
{
    RbaBch16 t;
    ASSERT_FALSE(t.evaluate(BadBlocks{{{}, {5}, {}, {}}}));
    EXPECT_EQ(t.s->NumBlocksProgGet(), 1004u);
    EXPECT_EQ(t.s->NumBlocksReadGet(), 1024u);
    for (u32 b = 0; b < 1024; ++b)
        ASSERT_EQ(t.translate(b, 0), b) << b;
    const Page page = t.info(0);
    EXPECT_EQ(Page(page.begin(), page.begin() + 28),
              Hex("96 96 00 00 FF FF FF FF FF FF FF FF FF FF FF FF 00 00 00 00 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(Page(page.begin() + 1024, page.begin() + 1052), kEmptyParity);
    EXPECT_EQ(page, InfoPageModel({}, {}));
    EXPECT_EQ(t.info(1, 1003), InfoPageModel({}, {5}));
    EXPECT_TRUE(t.bench.host().failures().empty());
    EXPECT_TRUE(t.bench.host().events().empty());

    // Boot block 5 is withheld from socket index 1 only; block 0 never.
    const reservetest::Handed boot = PageAt(*t.s, t.g, 5, 2);
    EXPECT_EQ(boot.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(boot.data[1], nullptr);
    EXPECT_NE(boot.data[0], nullptr);
    EXPECT_EQ(PageAt(*t.s, t.g, 6, 2).mode, BadBlockMgr::DATA_MODE_GANG);
    // Pages 2 on of the BB-info blocks get nothing; other blocks the image.
    const reservetest::Handed rest = PageAt(*t.s, t.g, 1003, 2);
    EXPECT_EQ(rest.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(rest.data[0], nullptr);
    EXPECT_NE(PageAt(*t.s, t.g, 1001, 0).data[0], nullptr);
}

TEST(RbaBch16, ReplacementsAndPairs)
{
    RbaBch16 t;
    ASSERT_FALSE(t.evaluate(BadBlocks{{{40, 41, 1023}, {1002}, {1000, 1002, 1003, 1010}, {0, 1, 2, 3, 4, 5, 6, 7, 31}}}));
    EXPECT_EQ(t.translate(40, 0), 1022u);
    EXPECT_EQ(t.translate(41, 0), 1021u);
    const Page p0 = t.info(0);
    EXPECT_EQ(Page(p0.begin() + 16, p0.begin() + 20), Hex("03 00 00 00"));
    EXPECT_EQ(Page(p0.begin() + 28, p0.begin() + 36), Hex("00 00 50 A4 00 00 FE AB"));
    EXPECT_EQ(p0, InfoPageModel({{40, 1023}, {1023, 1022}, {41, 1021}}, {}));

    // BB-info blocks moved up past a bad 1002.
    EXPECT_EQ(t.translate(1002, 1), 1003u);
    EXPECT_EQ(t.translate(1003, 1), 1004u);
    EXPECT_EQ(t.info(1), InfoPageModel({}, {}));
    // 1000 is a user block; the BB-info candidates and a reserve block never given out make
    // no pair.
    EXPECT_EQ(t.translate(1000, 2), 1023u);
    EXPECT_EQ(t.translate(1002, 2), 1004u);
    EXPECT_EQ(t.translate(1003, 2), 1005u);
    EXPECT_EQ(t.info(2), InfoPageModel({{1000, 1023}}, {}));
    EXPECT_EQ(t.info(3), InfoPageModel({}, {0, 1, 2, 3, 4, 5, 6, 7, 31}));
    // Boot group 0-7 bad in socket index 3: one report.
    EXPECT_EQ(t.bench.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x8, 0, 1}}));
}

TEST(RbaBch16, SocketFailures)
{
    struct Case {
        const char* what;
        Geometry g;
        BadBlocks bad;
        std::vector<FailRecord> failures;
    };
    std::vector<u32> twenty = Range(40, 20), twenty_one = Range(40, 21), span3 = Range(40, 19);
    span3.push_back(1002);
    std::vector<u32> span3_over = Range(40, 20);
    span3_over.push_back(1002);
    const Case cases[] = {
        {"20 user blocks", Fixed(64), BadBlocks{{twenty, {}, {}, {}}}, {}},
        {"21 user blocks", Fixed(64), BadBlocks{{{}, twenty_one, {}, {}}},
         {{AlgorithmTypes::READ, 0x2, 0, 0xDEAD}, {AlgorithmTypes::READ, 0x2, 0, 1}}},
        {"span 3, 19 user blocks", Fixed(64), BadBlocks{{span3, {}, {}, {}}}, {}},
        {"span 3, 20 user blocks", Fixed(64), BadBlocks{{span3_over, {}, {}, {}}},
         {{AlgorithmTypes::READ, 0x1, 0, 0xDEAD}}},
        {"no two BB-info blocks", Fixed(64), BadBlocks{{{}, {}, Range(1002, 21), {}}},
         {{AlgorithmTypes::READ, 0x4, 0, 0x1030}, {AlgorithmTypes::READ, 0x4, 0, 0xDEAD}}},
        {"boot blocks 8-15", Fixed(64), BadBlocks{{{}, {}, Range(8, 8), Range(8, 7)}},
         {{AlgorithmTypes::READ, 0x4, 0, 1}}},
        {"more bad blocks than listed", Fixed(64, 4, 5), BadBlocks{{{}, {}, {}, Range(100, 8)}},
         {{AlgorithmTypes::READ, 0x8, 0, 1}}},
    };
    for (const Case& c : cases) {
        RbaBch16 t(c.g);
        EXPECT_FALSE(t.evaluate(c.bad)) << c.what;
        EXPECT_EQ(t.bench.host().failures(), c.failures) << c.what;
        EXPECT_TRUE(t.bench.host().events().empty()) << c.what;
        // Whatever failed, every map entry stays within the device.
        for (int s = 0; s < 4; ++s)
            for (u32 b = 0; b < 1024; ++b)
                ASSERT_LT(t.translate(b, s), 1024u) << c.what;
    }

    // The 21st user block is mapped in place and the pair list stops at 20.
    {
        RbaBch16 t;
        ASSERT_FALSE(t.evaluate(BadBlocks{{twenty_one, {}, {}, {}}}));
        EXPECT_EQ(t.translate(59, 0), 1004u);
        EXPECT_EQ(t.translate(60, 0), 60u);
        const Page p = t.info(0);
        EXPECT_EQ(Page(p.begin() + 16, p.begin() + 20), Hex("14 00 00 00"));
    }

    // A host that asks to stop ends the evaluation with true.
    sim::Settings stop;
    stop.set_number("sim.fail_policy", 1);
    SchemeBench bench(stop);
    auto s = bench.construct(350, Fixed(64));
    s->Initialize();
    SchemeBench::report(*s, BadBlocks{{{}, Range(0, 8), {}, {}}});
    EXPECT_TRUE(s->BadBlocksReadNotify());
}

TEST(RbaBch16, SmallerAndLargerImages)
{
    Geometry small = Fixed(64);
    small.img_blocks = 900;
    RbaBch16 t(small);
    ASSERT_FALSE(t.evaluate(BadBlocks{{{40, 898}, {}, {}, {}}}));
    EXPECT_EQ(t.s->NumBlocksProgGet(), 900u);
    EXPECT_EQ(t.translate(40, 0), 1023u);
    EXPECT_EQ(t.translate(898, 0), 899u);
    EXPECT_EQ(t.translate(899, 0), 900u);
    EXPECT_EQ(t.translate(899, 1), 899u);
    EXPECT_EQ(t.info(0, 898), InfoPageModel({{40, 1023}}, {}));

}

TEST(RbaBch16, ImageLargerThanTheMaps)
{
    Geometry large = Fixed(64);
    large.img_blocks = 2048;
    RbaBch16 l(large);
    ASSERT_FALSE(l.evaluate({}));
    EXPECT_EQ(l.s->NumBlocksReadGet(), 2048u);
    ExpectError(host_error([&] { l.translate(1024, 0); }), 40, kFile, "", "past the maps");
}
