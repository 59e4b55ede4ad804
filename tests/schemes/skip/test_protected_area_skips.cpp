// Skips that reject bad blocks in a protected range of device blocks at the moment the power-up
// reports them: device blocks 0 to 9 (id 88) or the required-good-block area (id 94).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes/skip/skip_checks.h"
#include "support/SchemeBench.h"

using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::SchemeBench;

namespace {
constexpr auto READ = AlgorithmTypes::READ;
// The file name that host errors raised under id 88 must carry; kFile94 does the same for id 94.
constexpr const char* kFile88 = "..\\BBMgr_Skip_Obrulan";
constexpr const char* kFile94 = "..\\BBMgr_Skip_RGB";

// The large-page device these schemes serve: 2048 + 64 bytes per page.
Geometry Page2k64(u8 width_bits = 8)
{
    Geometry g;
    // The page size counts bus words, not bytes: 2048 on an 8-bit bus, 1024 on a 16-bit one.
    g.page_size = 2048 * 8 / width_bits;
    g.spare_words = 64;
    g.dev_width_bits = width_bits;
    return g;
}

// The range runs from `start` to `start + size - 1`, so Area(100, 20) covers blocks 100 to 119. A
// size of 0 protects nothing.
sim::Settings Area(u32 start, u32 size)
{
    sim::Settings s;
    s.set_number("Required good block area: Start block", start);
    s.set_number("Required good block area: Number of blocks", size);
    return s;
}

// Leaves the other of the two area settings missing, so that Initialize has to name it in its
// error.
sim::Settings OneSetting(const char* key)
{
    sim::Settings s;
    s.set_number(key, 4);
    return s;
}

std::vector<u32> ListOf(BadBlockMgr& scheme, int s)
{
    std::vector<u32> list;
    // Only the first m_bad_blk_cnt[s] entries are read, in the order the scheme stored them; the
    // comparisons rely on that order.
    for (u32 i = 0; i < scheme.m_bad_blk_cnt[s]; ++i)
        list.push_back(scheme.m_bad_blk_table_p[s][i].dwBadBlock);
    return list;
}

// A report as the power-up makes it, block by block: (block, socket mask).
struct Report {
    u32 block;
    // Bit s stands for socket index s, so 0x3 reports the block for indexes 0 and 1 in one call.
    u16 mask;
};
} // namespace

TEST(ProtectedAreaSkips, BadBlockInTheRangeFailsItsSocketAtTheReport)
{
    struct Case {
        u32 id;
        sim::Settings settings;
        std::vector<Report> reports;
        // Block 3 gives 3 * 4096 + 2048 = 14336. A report for several sockets is expected as one
        // record per socket, lowest bit first: block 4 with mask 0x3 gives 0x1, then 0x2.
        std::vector<sim::FailRecord> failures; // address: block * 4096 + 2048, data 0
        testsupport::BadBlocks lists;
    };
    // The reports sit on both sides of each edge: 9 and 10 for id 88; 99, 100, 119 and 120 for id
    // 94. A block inside the range must show up as a failure and stay out of the list, one outside
    // the reverse.
    const Case cases[] = {
        {88, {}, {{0, 0x2}, {3, 0x4}, {4, 0x3}, {9, 0x1}, {10, 0x1}, {12, 0x6}},
         {{READ, 0x2, 2048, 0}, {READ, 0x4, 14336, 0}, {READ, 0x1, 18432, 0}, {READ, 0x2, 18432, 0},
          {READ, 0x1, 38912, 0}},
         BadBlocks{{{10}, {12}, {12}, {}}}},
        {94, Area(100, 20), {{0, 0x1}, {99, 0x1}, {100, 0x2}, {119, 0x4}, {120, 0x8}},
         {{READ, 0x2, 411648, 0}, {READ, 0x4, 489472, 0}},
         BadBlocks{{{0, 99}, {}, {}, {120}}}},
        // No range: every bad block is listed.
        {94, Area(100, 0), {{100, 0x1}, {119, 0x1}}, {}, BadBlocks{{{100, 119}, {}, {}, {}}}},
    };
    for (const Case& c : cases) {
        SchemeBench bench(c.settings);
        auto scheme = bench.construct(c.id, Page2k64());
        scheme->Initialize();
        scheme->NewDevicesNotify();
        // Drops whatever the set-up recorded, so that the comparisons below see the reports alone.
        bench.host().clear_records();
        for (const Report& r : c.reports)
            EXPECT_EQ(scheme->ReportBadBlock(r.mask, r.block), 0) << c.id << " block " << r.block;
        EXPECT_EQ(bench.host().failures(), c.failures) << c.id;
        EXPECT_EQ(bench.host().events(), std::vector<std::string>{}) << c.id;
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(ListOf(*scheme, s), c.lists[static_cast<std::size_t>(s)]) << c.id << " socket index " << s;
    }
}

// The nonzero return comes from the host's answer to the posted failure: the test above gets 0 for
// the same kind of block when the policy is left alone.
TEST(ProtectedAreaSkips, ReportAnswersTheHostsStop)
{
    SchemeBench bench;
    auto scheme = bench.construct(88, Page2k64());
    scheme->Initialize();
    scheme->NewDevicesNotify();
    bench.host().set_fail_policy(sim::FailPolicy::Stop);
    bench.dbg().clear();
    EXPECT_NE(scheme->ReportBadBlock(0x4, 3), 0);
    EXPECT_EQ(bench.dbg().text(),
              "BBMgr_Skip_Obrulan::ReportBadBlock() ERROR:  badblk#3 found within the block#0~#9 is not allowed\n");
    // Still under the Stop policy: block 11 is outside 0 to 9, posts no failure and so has nothing
    // to stop on. The earlier refusal does not stick.
    EXPECT_EQ(scheme->ReportBadBlock(0x4, 11), 0);
}

TEST(ProtectedAreaSkips, TheBaseEvaluationSeesOnlyListedBlocks)
{
    // Id 88: a bad block 0 never reaches the list, so the base evaluation does not post it; a
    // bad block 10 is skipped as usual.
    {
        SchemeBench bench;
        auto scheme = bench.construct(88, Page2k64());
        scheme->Initialize();
        SchemeBench::report(*scheme, BadBlocks{{{0}, {10}, {}, {}}});
        // The report of block 0 has already posted its own failure; without this the evaluation's
        // silence could not be told from it.
        bench.host().clear_records();
        EXPECT_FALSE(scheme->BadBlocksReadNotify());
        EXPECT_EQ(bench.host().events(), std::vector<std::string>{});
        // Logical block 3 stays on 3 in socket index 0, where a listed block 0 would have pushed
        // it to 4. In socket index 1 the listed block 10 moves logical block 10 to 11.
        skiptest::ExpectTranslations(*scheme, {{3, {3, 3, 3, 3}}, {10, {10, 11, 10, 10}}}, "id 88");
    }
    // Id 94 with a range that leaves block 0 out: block 0 is listed and the base fails it.
    SchemeBench bench(Area(100, 20));
    auto scheme = bench.construct(94, Page2k64());
    scheme->Initialize();
    SchemeBench::report(*scheme, BadBlocks{{{}, {}, {0}, {}}});
    bench.host().clear_records();
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    EXPECT_EQ(bench.host().events(), std::vector<std::string>{"Block 0 is bad on Skt2"});
    // The base evaluation posts data 1, whereas a refusal at the report posts data 0. Socket index
    // 2 is mask 0x4 and is named Skt2 (4 - 2).
    EXPECT_EQ(bench.host().failures(), (std::vector<sim::FailRecord>{{READ, 0x4, 0, 1}}));
}

TEST(ProtectedAreaSkips, AFullListKeepsCounting)
{
    Geometry g = Page2k64();
    // With 2 bad blocks allowed the list takes one more, 3 entries.
    g.blk_bad_max = 2;
    SchemeBench bench;
    auto scheme = bench.construct(88, g);
    scheme->Initialize();
    SchemeBench::report(*scheme, BadBlocks{{{5, 20, 21, 22, 23}, {}, {}, {}}});
    // Block 5 is refused and takes no entry; 20, 21 and 22 fill the list, and 23 finds no room.
    EXPECT_EQ(ListOf(*scheme, 0), (std::vector<u32>{20, 21, 22}));
    // Blocks 20 to 23 are counted, the unlisted 23 included; the protected block 5 is not.
    EXPECT_EQ(scheme->m_bad_blk_found[0], 4u);
}

TEST(ProtectedAreaSkips, SettingsDevicesAndOrder)
{
    struct Case {
        u32 id;
        Geometry g;
        sim::Settings settings;
        std::string message;
    };
    const Case cases[] = {
        // This build's device has 128 spare bytes.
        {88, Geometry{}, {}, "Only Large page devices supportted by this BBM now"},
        {94, Geometry{}, Area(0, 4), "Only Large page devices supportted by this BBM now"},
        {94, Page2k64(), OneSetting("Required good block area: Number of blocks"),
         "Missed Special Feature 'Required good block area: Start block'"},
        {94, Page2k64(), OneSetting("Required good block area: Start block"),
         "Missed Special Feature 'Required good block area: Number of blocks'"},
        {88, [] { Geometry g = Page2k64(); g.dev_width_bits = 32; return g; }(), {},
         "device data width specified niether 16 nor 8!?"},
    };
    for (const Case& c : cases) {
        SchemeBench bench(c.settings);
        auto scheme = bench.construct(c.id, c.g);
        skiptest::ExpectHostError(skiptest::HostErrorOf([&] { scheme->Initialize(); }), 553,
                                  c.id == 88 ? kFile88 : kFile94, c.message, c.message);
    }
    for (u32 id : {88u, 94u}) {
        SchemeBench bench(Area(100, 20));
        auto scheme = bench.construct(id, Page2k64());
        // A report before Initialize must raise an error, and the same object must still
        // initialize normally afterwards.
        skiptest::ExpectHostError(skiptest::HostErrorOf([&] { scheme->ReportBadBlock(0x1, 5); }), 32,
                                  id == 88 ? kFile88 : kFile94, "not intialized", "before Initialize");
        bench.dbg().clear();
        scheme->Initialize();
        if (id == 94) {
            EXPECT_NE(bench.dbg().text().find("RequiredGood Block start=#100, Number of Required good block=#20\n"),
                      std::string::npos);
        }
    }
}

TEST(ProtectedAreaSkips, MarkListsAreHandedOutButNotUsed)
{
    struct Case {
        u32 id;
        u8 width;
        // Pairs of list index and value; entries not named here are expected to be 0, except the
        // last, which is 15 in each case.
        std::vector<std::pair<u32, u16>> codes;
    };
    const Case cases[] = {
        {88, 8, {{5, 4}, {21, 4}, {37, 4}, {53, 4}}},
        {94, 8, {{5, 3}}},
        {88, 16, {{0, 1}}},
        {94, 16, {{0, 1}}},
    };
    for (const Case& c : cases) {
        SchemeBench bench(Area(100, 20));
        auto scheme = bench.construct(c.id, Page2k64(c.width));
        scheme->Initialize();
        EXPECT_FALSE(scheme->HasSpecialBBmark());
        std::vector<u16> list(64, 0);
        for (auto [entry, code] : c.codes)
            list[entry] = code;
        list[63] = 15;
        const u16* got = scheme->GetSpecialBBmark();
        // A null pointer has to end the test here, since the next line reads 64 entries through
        // it.
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::vector<u16>(got, got + 64), list) << c.id << ", " << int{c.width} << "-bit bus";
    }
}

TEST(ProtectedAreaSkips, MapAndCountAsThePlainSkip)
{
    const BadBlocks bad{{{12, 13}, {}, {17}, {}}};
    // Socket index 0 has 12 and 13 bad, so logical 12 lands on 14 and 17 on 19; socket index 2 has
    // only 17 bad and puts logical 17 on 18.
    const std::vector<skiptest::Translation> rows = {{12, {14, 12, 12, 12}}, {17, {19, 17, 18, 17}}};
    skiptest::ExpectPlacement({88, Page2k64(), bad, 2008, rows});
    skiptest::ExpectPlacement({94, Page2k64(), bad, 2008, rows}, Area(0, 4));

    for (u32 id : {88u, 94u}) {
        SchemeBench bench(Area(0, 4));
        auto scheme = bench.construct(id, Page2k64());
        scheme->Initialize();
        // Bad blocks 2000 to 2040 leave 2048 - 41 = 2007 good ones, enough for logical blocks 0 to
        // 2006; 2007 is the first without a place in socket index 3.
        SchemeBench::report(*scheme, BadBlocks{{{}, {}, {}, skiptest::Blocks(2000, 41)}});
        skiptest::ExpectPastDevice(*scheme, 2007, 3, id == 88 ? kFile88 : kFile94);
    }
}

// The texts also pin the class chain: the scheme's own line is followed directly by the
// BadBlockMgr one, with no BBMgr_Skip line between.
TEST(ProtectedAreaSkips, RegistrationAndDestructorTexts)
{
    skiptest::ExpectUnit({88, "Skip_Obrulan", kFile88, "BBMgr_Skip_Obrulan: dtor\nBadBlockMgr: dtor\n"}, Page2k64());
    skiptest::ExpectUnit({94, "Skip with Required Good Blocks", kFile94, "BBMgr_Skip_RGB: dtor\nBadBlockMgr: dtor\n"},
                         Page2k64(), Area(0, 4));
}
