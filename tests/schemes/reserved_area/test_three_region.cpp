// The three-region schemes (ids 336 and 362): geometry checks, the socket evaluation, the
// block maps with their chains through the reserve, the table page with its two BCH codewords,
// and which sockets receive which pages.
#include <gtest/gtest.h>

#include "schemes/reserved_area/three_region_bench.h"
#include "schemes/reserved_area/three_region_core.h"

using namespace fixedtest;
using reservetest::ExpectError;
using reservetest::SchemeBench;
using sim::FailRecord;
using testsupport::host_error;

namespace {
// Source name expected in errors raised under id 336; id 362 reports its own name, which the
// geometry test picks by id.
constexpr const char* kFile = "..\\BBMgr_Three_Region_With_BBT_ECC";

// An initialized scheme on its own bench. The members' order matters: `s` is built from `bench`
// and `g`, so both must be declared before it, and it is destroyed before them.
struct ThreeRegion {
    explicit ThreeRegion(sim::Settings settings = {}, u32 id = 336, const Geometry& geometry = Fixed(128))
        : g(geometry), bench(std::move(settings)), s(bench.construct(id, g))
    {
        s->Initialize();
        // Drops what Initialize logged, so the exact comparisons of events and failures see the
        // evaluation alone.
        bench.host().clear_records();
    }
    // One bad-block scan in the order the scheme needs: clear the per-socket state, report the
    // lists, then build. The result is true only when the host asks to stop; a socket that fails
    // by itself still gives false.
    bool evaluate(const BadBlocks& bad)
    {
        s->ResetVariantBeforeBBScan();
        SchemeBench::report(*s, bad);
        return s->BadBlocksReadNotify();
    }
    u32 translate(u32 logical, int socket) { return Translate(*s, logical, socket); }
    // Reads the table from page 0 of block 1002 and copies it, so the bytes outlive the scheme, as
    // the comparison of the two ids needs.
    Page table(int socket)
    {
        const u8* p = PageAt(*s, g, 1002, 0).data[static_cast<std::size_t>(socket)];
        return Page(p, p + reservetest::PageBytes(g));
    }
    std::vector<u32> map(int socket)
    {
        std::vector<u32> m;
        for (u32 b = 0; b < 1024; ++b)
            m.push_back(translate(b, socket));
        return m;
    }

    Geometry g;
    SchemeBench bench;
    testsupport::SchemePtr<> s;
};

// Sets the length of the program region, which starts at block 32, behind the boot blocks: 10
// gives blocks 32 to 41, 971 gives 32 to 1002.
sim::Settings Region(u32 blocks)
{
    sim::Settings s;
    s.set_number("The Number Of Block in Program Region", blocks);
    return s;
}
} // namespace

TEST(ThreeRegion, GeometryChecksAndSelection)
{
    struct Case {
        const char* what;
        Geometry g;
        std::string message;
    };
    // The bad-block limit belongs to the block-count check: a limit of 40 draws the same text as a
    // device of the wrong size.
    const Case cases[] = {
        {"build's device", Geometry{}, "Current only support 1024 blocks device."},
        {"64 spare bytes", Fixed(64), "Current only support 2048+128 8bit."},
        {"40 bad blocks at most", Fixed(128, 4, 40), "Current only support 1024 blocks device."},
    };
    for (const Case& c : cases)
        for (u32 id : {336u, 362u}) {
            SchemeBench bench;
            auto s = bench.construct(id, c.g);
            const std::string file = id == 336 ? kFile : "..\\BBMgr_RBA_with_BBT_ECC";
            ExpectError(host_error([&] { s->Initialize(); }), 553, file, c.message, c.what);
        }

    SchemeBench bench;
    auto s = bench.construct(336, Fixed(128));
    s->Initialize();
    EXPECT_EQ(bench.host().commits(), 1);
    // The scheme selects its two table blocks itself, without the image asking for them.
    EXPECT_EQ(bench.host().SectorSelectGet(1, 1002), 1);
    EXPECT_EQ(bench.host().SectorSelectGet(1, 1003), 1);
    // With no setting the region is 943 blocks, 32 to 974, so block 975 is the first one past it.
    EXPECT_EQ(dynamic_cast<reserved_area::ThreeRegionCore&>(*s).m_prog_region_blocks, 943u);
    // 1024 blocks less the reserve of 20.
    EXPECT_EQ(s->NumBlocksProgGet(), 1004u);
    EXPECT_EQ(s->NumBlocksReadGet(), 1004u);
    EXPECT_EQ(s->BBMDisturbBlankCheck(), 1);
}

TEST(ThreeRegion, RefusedBufferAtTheScan)
{
    sim::Settings settings;
    // The count runs over the host's allocations from the start, so a new one in Initialize would
    // move the refusal to another buffer.
    settings.set_number("sim.alloc_fail_at", 4); // socket index 1's block map
    SchemeBench bench(settings);
    auto s = bench.construct(336, Fixed(128));
    s->Initialize();
    ExpectError(host_error([&] { s->ResetVariantBeforeBBScan(); }), 553, kFile, "Malloc is not successful.",
                "map");
}

TEST(ThreeRegion, EmptySocketTablePage)
{
    ThreeRegion t;
    ASSERT_FALSE(t.evaluate({}));
    const Page page = t.table(0);
    ASSERT_EQ(page.size(), 2176u);
    EXPECT_EQ(Page(page.begin(), page.begin() + 4), Hex("96 96 00 00"));
    // Each parity is 28 bytes long: the first lies in the main area at 1024, the second in the
    // spare area at byte 36 (2084 - 2048).
    EXPECT_EQ(Page(page.begin() + 1024, page.begin() + 1052), kEmptyParity);
    EXPECT_EQ(Page(page.begin() + 2084, page.begin() + 2112), kFFParity);
    EXPECT_EQ(page, TablePageModel(2176, {}, {}));
    const std::vector<u32> map = t.map(3);
    // Without bad blocks the map is the identity up to 1003; the reserve's own numbers, 1004 to
    // 1023, translate to nothing.
    for (u32 b = 0; b < 1024; ++b)
        EXPECT_EQ(map[b], b < 1004 ? b : 0xFFFFFFFF) << b;
    EXPECT_TRUE(t.bench.host().failures().empty());
}

TEST(ThreeRegion, ChainsThroughTheReserve)
{
    ThreeRegion t;
    // Four bad blocks give three replacements. 100 takes 1023, which is bad itself and takes 1022;
    // 200 then takes 1021. Boot block 5 is never replaced and goes to the model's separate list.
    ASSERT_FALSE(t.evaluate(BadBlocks{{{}, {5, 100, 200, 1023}, {}, {}}}));
    const Page page = t.table(1);
    EXPECT_EQ(Page(page.begin() + 16, page.begin() + 20), Hex("03 00 00 00"));
    EXPECT_EQ(Page(page.begin() + 28, page.begin() + 52),
              Hex("00 00 C8 A4 00 00 FE AB 00 00 FE AB 00 00 FC AB 00 00 90 A5 00 00 FA AB"));
    EXPECT_EQ(Page(page.begin() + 208, page.begin() + 212), Hex("AD DB BA 00"));
    EXPECT_EQ(page, TablePageModel(2176, {{100, 1023}, {1023, 1022}, {200, 1021}}, {5}));
    // Translation follows the chain to its end: 100 to 1023 to 1022.
    EXPECT_EQ(t.translate(100, 1), 1022u);
    EXPECT_EQ(t.translate(200, 1), 1021u);
    EXPECT_EQ(t.translate(100, 0), 100u);
    EXPECT_EQ(t.table(0), TablePageModel(2176, {}, {}));

    // Block 5 stays unwritten in socket index 1 only.
    const reservetest::Handed h = PageAt(*t.s, t.g, 5, 3);
    EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(h.data[1], nullptr);
    EXPECT_NE(h.data[0], nullptr);
    EXPECT_EQ(h.data[0], h.data[2]);
}

TEST(ThreeRegion, SocketEvaluation)
{
    struct Case {
        const char* what;
        BadBlocks bad;
        std::vector<std::string> events;
        std::vector<FailRecord> failures;
    };
    std::vector<u32> many;
    for (u32 b = 40; b < 61; ++b)
        many.push_back(b);
    // The boot rule needs one good block in eight: 1 to 7 leave block 0, but 24 to 31 leave none.
    // Failure masks have bit `index` set while the log counts sockets as 4 - index, so index 2 is
    // mask 0x4 and Skt2, and index 0 is mask 0x1 and Skt4.
    const Case cases[] = {
        {"run of 7", BadBlocks{{{1, 2, 3, 4, 5, 6, 7}, {}, {}, {}}}, {}, {}},
        {"eight apart", BadBlocks{{{}, {0, 2, 4, 6, 8, 10, 12, 14}, {}, {}}}, {}, {}},
        {"run of 8 at 24",
         BadBlocks{{{}, {}, {24, 25, 26, 27, 28, 29, 30, 31}, {}}},
         {"BOOT region haven't got 1 or more normal block in each 8 blocks on Skt2"},
         {{AlgorithmTypes::READ, 0x4, 0, 1}}},
        {"21 listed", BadBlocks{{many, {}, {}, {}}}, {"Too many bad blocks on Skt4, need:22 blocks"},
         {{AlgorithmTypes::READ, 0x1, 0, 1}}},
    };
    for (const Case& c : cases) {
        ThreeRegion t;
        EXPECT_FALSE(t.evaluate(c.bad)) << c.what;
        EXPECT_EQ(t.bench.host().events(), c.events) << c.what;
        EXPECT_EQ(t.bench.host().failures(), c.failures) << c.what;
    }

    // A failed socket keeps its cleared state; the others are built.
    {
        ThreeRegion t;
        ASSERT_FALSE(t.evaluate(BadBlocks{{many, {}, {}, {}}}));
        // The count stops at the limit of 20 although 21 blocks were reported.
        EXPECT_EQ(t.s->m_bad_blk_cnt[0], 20u);
        EXPECT_EQ(t.translate(50, 0), 0xFFFFFFFFu);
        const Page failed = t.table(0);
        EXPECT_EQ(Page(failed.begin() + 16, failed.begin() + 20), Hex("FF FF FF FF"));
        EXPECT_EQ(t.table(1), TablePageModel(2176, {}, {}));
    }

    // A host that asks to stop: nothing is built.
    sim::Settings stop;
    stop.set_number("sim.fail_policy", 1);
    ThreeRegion s(stop);
    EXPECT_TRUE(s.evaluate(BadBlocks{{many, {}, {}, {}}}));
    // Socket index 1 has no bad blocks, yet its map stays cleared too, because the stop comes
    // before any socket is built.
    EXPECT_EQ(s.translate(50, 1), 0xFFFFFFFFu);
}

TEST(ThreeRegion, TableBlocksAndRegions)
{
    {
        ThreeRegion t;
        // Bad table blocks move to the start of the reserve, 1002 to 1004 and 1003 to 1005, while
        // replacements come from its top. Neither move is recorded in the table, and 990, past the
        // program region, stays where it is.
        ASSERT_FALSE(t.evaluate(BadBlocks{{{990, 1002, 1003}, {}, {}, {}}}));
        EXPECT_EQ(t.translate(1002, 0), 1004u);
        EXPECT_EQ(t.translate(1003, 0), 1005u);
        EXPECT_EQ(t.translate(990, 0), 990u);
        EXPECT_EQ(t.table(0), TablePageModel(2176, {}, {}));
        // Pages 0 and 1 of both table blocks carry the same table, each socket its own.
        for (u32 page : {0u, 1u}) {
            const reservetest::Handed h = PageAt(*t.s, t.g, 1003, page);
            EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            for (std::size_t s = 0; s < 4; ++s)
                EXPECT_EQ(Page(h.data[s], h.data[s] + 2176), t.table(static_cast<int>(s))) << page;
        }
        // Later pages of a table block and blocks past the program region get null pointers for
        // all sockets: no image data goes there.
        for (const auto& [block, page] : {std::pair<u32, u32>{1002, 2}, {990, 0}, {975, 1}}) {
            const reservetest::Handed h = PageAt(*t.s, t.g, block, page);
            EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_GANG) << block;
            EXPECT_EQ(h.data, (std::array<u8*, 4>{})) << block;
        }
        ExpectError(host_error([&] { t.translate(1024, 0); }), 40, kFile, "", "past the device");
    }
    {
        ThreeRegion t(Region(10));
        // 35 lies inside the region 32 to 41 and is replaced; 45 lies outside and keeps its
        // number. Block 42 is the first without data.
        ASSERT_FALSE(t.evaluate(BadBlocks{{{35, 45}, {}, {}, {}}}));
        EXPECT_EQ(t.translate(35, 0), 1023u);
        EXPECT_EQ(t.translate(45, 0), 45u);
        EXPECT_EQ(t.table(0), TablePageModel(2176, {{35, 1023}}, {}));
        EXPECT_EQ(PageAt(*t.s, t.g, 42, 0).data[0], nullptr);
    }
    {
        // Block 1002 in the program region: image data, replaced from the reserve when listed.
        ThreeRegion t(Region(971));
        ASSERT_FALSE(t.evaluate(BadBlocks{{{1002}, {}, {}, {}}}));
        EXPECT_EQ(t.translate(1002, 0), 1023u);
        BlockWindow w(t.g, 1002);
        // Starts in the opposite mode, so the gang mode checked below must have been set by the
        // call.
        reservetest::Handed h{BadBlockMgr::DATA_MODE_PER_SOCKET, {}};
        t.s->PageDataGet(1002, 1, h.mode, h.data.data(), w.info());
        EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(h.data[3], w.page_p(t.g, 1));
        EXPECT_EQ(PageAt(*t.s, t.g, 1003, 1).mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    }
}

// Both names build the same maps and pages from the same lists and settings.
TEST(ThreeRegion, RbaWithTableIsTheSameLayout)
{
    // Lists out of order, with boot blocks, a table block and bad reserve blocks. For socket index
    // 1, 1023 and 1022 are both bad, so 600 ends on 1021.
    const BadBlocks bad{{{3, 100, 1023}, {1002, 1010, 1022, 1023, 600}, {}, {31, 30}}};
    // One bench at a time: each owns the module's host and pool.
    const auto build = [&bad](u32 id) {
        ThreeRegion t(Region(960), id);
        EXPECT_FALSE(t.evaluate(bad));
        EXPECT_EQ(t.translate(600, 1), 1021u);
        std::vector<Page> out;
        for (int s = 0; s < 4; ++s) {
            out.push_back(t.table(s));
            const std::vector<u32> m = t.map(s);
            // The map is appended as raw bytes, so one vector comparison covers tables and maps of
            // all four sockets.
            out.emplace_back(reinterpret_cast<const u8*>(m.data()), reinterpret_cast<const u8*>(m.data() + m.size()));
        }
        return out;
    };
    EXPECT_EQ(build(336), build(362));
}
