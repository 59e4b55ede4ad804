// The QMP partition schemes with a main-area mark check (id 219) and with debug lines (id 231):
// the four settings of 219 with their bounds and event-log lines, the words its page check
// compares on both bus widths, the bad blocks it collects; 231 as id 26 but for its lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "schemes/skip/mark_checks.h"
#include "schemes/skip/skip_checks.h"
#include "support/SchemeBench.h"

using skiptest::ErasedAreas;
using skiptest::SocketAreas;
using slottest::set_slots;
using testsupport::Geometry;
using testsupport::SchemeBench;

namespace {
constexpr u16 kOut = 0xFFFF, kLow = 0xFF00, kWhole = 0x0000;

// A 16-bit device of 1024 + 64-word pages.
Geometry Wide()
{
    Geometry g;
    g.dev_width_bits = 16;
    g.page_size = 1024;
    g.spare_words = 64;
    return g;
}

struct Query {
    int page;
    std::vector<u16> expected, mask;
};

// Page n of block 7 as the scheme names it; the arrays start with values the scheme must
// overwrite.
Query query(BadBlockMgr& scheme, int n)
{
    Query q{-1, std::vector<u16>(scheme.m_page_words, 0x1234), std::vector<u16>(scheme.m_page_words, 0x1234)};
    EXPECT_EQ(scheme.BB_MarkQueryPage(n, 7, q.page, q.expected.data(), q.mask.data()), 1);
    return q;
}

// The mask a query should give: every word left out but these.
std::vector<u16> mask_with(u32 words, const std::vector<std::pair<u32, u16>>& compared)
{
    std::vector<u16> m(words, kOut);
    for (auto [w, v] : compared)
        m[w] = v;
    return m;
}

std::vector<std::string> lines(u32 pos, u32 bytes, u32 first, u32 last)
{
    return {"If use the BBM specified BBM detection, then:\n",
            "BB location in Main Area: #" + std::to_string(pos) +
                "(byte or word, depends on device, 0 based), takes #" + std::to_string(bytes) + " bytes\n",
            "In page #" + std::to_string(first) + " to #" + std::to_string(last) + ", (0 based) of each block\n",
            std::string(46, '-') + "\n"};
}
} // namespace

// Each case: the settings of the job, what the scheme settles (position, bytes, first page,
// pages) and the mask of its page check.
TEST(QmpMarkCheck, SettingsOf219)
{
    struct Case {
        const char* what;
        Geometry g;
        std::vector<std::pair<const char*, u32>> settings;
        u32 pos, bytes, first, pages;
        std::vector<std::pair<u32, u16>> compared;
    };
    const Case cases[] = {
        {"defaults, 8-bit", Geometry{}, {}, 0, 1, 0, 2, {{0, kLow}}},
        {"defaults, 16-bit", Wide(), {}, 0, 2, 0, 2, {{0, kWhole}}},
        {"three bytes at word 10, 16-bit",
         Wide(),
         {{"BBM location in Main Area", 10}, {"BBM bytes in Main Area", 3}},
         10,
         3,
         0,
         2,
         {{10, kWhole}, {11, kLow}}},
        {"three bytes at byte 10, 8-bit",
         Geometry{},
         {{"BBM location in Main Area", 10}, {"BBM bytes in Main Area", 3}},
         10,
         3,
         0,
         2,
         {{10, kLow}, {11, kLow}, {12, kLow}}},
        {"pages 5 to 7", Geometry{}, {{"BBM location Page within Block", 5}, {"BBM location Pages", 3}}, 0, 1, 5, 3,
         {{0, kLow}}},
        {"out of range: all ignored",
         Geometry{},
         {{"BBM location Page within Block", 64},
          {"BBM location Pages", 65},
          {"BBM location in Main Area", 2048},
          {"BBM bytes in Main Area", 2049}},
         0,
         1,
         0,
         2,
         {{0, kLow}}},
        {"bytes bounded by the position",
         Geometry{},
         {{"BBM location in Main Area", 2040}, {"BBM bytes in Main Area", 9}},
         2040,
         1,
         0,
         2,
         {{2040, kLow}}},
        {"pages bounded by the first page", Geometry{}, {{"BBM location Page within Block", 60}, {"BBM location Pages", 5}},
         0, 1, 60, 2, {{0, kLow}}},
        // The default two pages would reach past the block's last page.
        {"last page alone", Geometry{}, {{"BBM location Page within Block", 63}}, 0, 1, 63, 1, {{0, kLow}}},
        {"no bytes", Geometry{}, {{"BBM bytes in Main Area", 0}}, 0, 0, 0, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeBench bench;
        set_slots(bench.settings(), {{0, 99, 90}});
        for (auto [key, value] : c.settings)
            bench.settings().set_number(key, value);
        auto scheme = bench.construct(219, c.g);
        bench.host().clear_records();
        scheme->Initialize();
        EXPECT_EQ(bench.host().events(), lines(c.pos, c.bytes, c.first, c.first + c.pages - 1));
        EXPECT_EQ(scheme->BB_QueryStyle(), BadBlockMgr::BBMARK_PAGECHECK);
        ASSERT_EQ(scheme->BB_MarkGetNumPages(7), static_cast<int>(c.pages));
        for (u32 n = 0; n < c.pages; ++n) {
            const Query q = query(*scheme, static_cast<int>(n));
            EXPECT_EQ(q.page, static_cast<int>(c.first + n));
            EXPECT_EQ(q.expected, std::vector<u16>(scheme->m_page_words, kOut));
            EXPECT_EQ(q.mask, mask_with(scheme->m_page_words, c.compared));
        }
    }
}

// A page scan as the algorithm runs it, the mark bytes changed in some sockets: the sockets
// with a byte other than 0xFF in any mark page have the block bad; bytes outside the marks and
// pages outside the mark pages do not count. A new scan starts afresh.
TEST(QmpMarkCheck, BadBlocksOf219)
{
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16-bit" : "8-bit");
        Geometry g = wide ? Wide() : Geometry{};
        g.dev_blocks = g.img_blocks = 8;
        g.blk_bad_max = 4;
        SchemeBench bench;
        set_slots(bench.settings(), {{0, 7, 6}});
        bench.settings().set_number("BBM location in Main Area", 10);
        bench.settings().set_number("BBM bytes in Main Area", 3);
        auto scheme = bench.construct(219, g);
        scheme->Initialize();
        const unsigned word_bytes = wide ? 2 : 1;
        const u32 page_bytes = scheme->m_page_words * word_bytes;
        struct Mark {
            u32 block;
            int page;
            std::size_t byte;
            std::size_t socket;
        };
        // Marks at bytes 10..12 (8-bit) or in words 10 and 11's low byte (16-bit: bytes 20, 21, 23).
        const std::size_t in1 = wide ? 21 : 11, in2 = wide ? 23 : 12, out = wide ? 22 : 13;
        const Mark marks[] = {
            {1, 0, in1, 0},  {2, 1, in2, 2}, {2, 1, in2, 3}, // page 0 or 1
            {3, 2, in1, 1},                                  // page 2 is not a mark page
            {4, 0, out, 1},                                  // outside the mark bytes
        };
        std::vector<u8> want(g.dev_blocks, 0);
        want[1] = 0x01;
        want[2] = 0x0C;
        for (int scan = 0; scan < 2; ++scan) {
            EXPECT_EQ(scheme->BB_InitialHandleBBMark(), 1);
            for (u32 block = 0; block < g.dev_blocks; ++block)
                for (int n = 0; n < scheme->BB_MarkGetNumPages(static_cast<int>(block)); ++n) {
                    Query q{};
                    q.expected.assign(scheme->m_page_words, 0);
                    q.mask.assign(scheme->m_page_words, 0);
                    scheme->BB_MarkQueryPage(n, static_cast<int>(block), q.page, q.expected.data(), q.mask.data());
                    SocketAreas pages = ErasedAreas(page_bytes);
                    for (const Mark& m : marks)
                        if (m.block == block && m.page == q.page)
                            pages[m.socket][m.byte] = 0x00;
                    std::vector<u16> result = skiptest::PageCheckResult(pages, q.expected, q.mask, word_bytes);
                    const u16 r = scheme->BB_MarkAnalyzePageResult(n, static_cast<int>(block), result.data());
                    EXPECT_EQ(r & 0xFFF0, 0);
                }
            std::vector<u8> info(g.dev_blocks, 0xAA);
            EXPECT_TRUE(scheme->BB_GetBadBlockInfo(info.data()));
            EXPECT_EQ(info, want);
        }
    }
}

// No mark byte: nothing is compared and nothing found bad, whatever the compare says.
TEST(QmpMarkCheck, NoMarkBytesOf219)
{
    SchemeBench bench;
    set_slots(bench.settings(), {{0, 99, 90}});
    bench.settings().set_number("BBM bytes in Main Area", 0);
    auto scheme = bench.construct(219);
    scheme->Initialize();
    scheme->BB_InitialHandleBBMark();
    std::vector<u16> all_differ(scheme->m_page_words, 0x0F);
    EXPECT_EQ(scheme->BB_MarkAnalyzePageResult(0, 3, all_differ.data()), 0);
    std::vector<u8> info(2048, 0xAA);
    scheme->BB_GetBadBlockInfo(info.data());
    EXPECT_EQ(info, std::vector<u8>(2048, 0));
}

// 219 and 231 lay the partitions out as id 26: the same program-list calls, keys, events (219's
// own lines aside), maps and descriptor on the same job.
TEST(QmpMarkCheck, PartitionsAsId26)
{
    const testsupport::BadBlocks bad{{{3, 4, 150}, {}, {12}, {99}}};
    struct Run {
        std::vector<sim::ListCall> calls;
        std::vector<std::string> keys, events;
        std::vector<std::vector<u32>> maps;
        std::vector<u16> marks;
        std::vector<sim::FailRecord> failures;
    };
    auto run = [&](u32 id) {
        SchemeBench bench;
        set_slots(bench.settings(), {{0, 99, 90}, {100, 199, 95}});
        auto scheme = bench.construct(id);
        scheme->Initialize();
        SchemeBench::report(*scheme, bad);
        EXPECT_FALSE(scheme->BadBlocksReadNotify());
        Run r{bench.host().list_calls(), {}, {}, {}, {}, bench.host().failures()};
        for (const std::string& k : bench.host().keys_asked())
            if (k.rfind("BBM ", 0) != 0)
                r.keys.push_back(k);
        for (const std::string& e : bench.host().events())
            if (e.find("Not enough") != std::string::npos)
                r.events.push_back(e);
        for (u32 l = 0; l < 2048; ++l) {
            u32 p[4];
            scheme->BlockNumTranslate(l, p);
            r.maps.push_back({p[0], p[1], p[2], p[3]});
        }
        EXPECT_TRUE(scheme->HasSpecialBBmark());
        r.marks.assign(scheme->GetSpecialBBmark(), scheme->GetSpecialBBmark() + 128);
        return r;
    };
    const Run base = run(26);
    for (u32 id : {219u, 231u}) {
        SCOPED_TRACE(id);
        const Run r = run(id);
        EXPECT_EQ(r.calls, base.calls);
        EXPECT_EQ(r.keys, base.keys);
        EXPECT_EQ(r.events, base.events);
        EXPECT_EQ(r.maps, base.maps);
        EXPECT_EQ(r.marks, base.marks);
        EXPECT_EQ(r.failures, base.failures);
    }
}

TEST(QmpMarkCheck, DebugLinesOf231)
{
    SchemeBench bench;
    set_slots(bench.settings(), {{0, 99, 90}});
    auto scheme = bench.construct(231);
    EXPECT_EQ(bench.dbg().text(), "BBMgr_QMP_BRCM_ECC construct\n");
    bench.dbg().clear();
    scheme->Initialize();
    EXPECT_EQ(bench.dbg().text().rfind("BBMgr_QMP_BRCM_ECC Initialize()\nBadBlockMgr: ", 0), 0u) << bench.dbg().text();
}

TEST(QmpMarkCheck, Registrations)
{
    sim::Settings settings;
    set_slots(settings, {{0, 99, 90}});
    const std::string chain = "BBMgr_QualcommMPF: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";
    skiptest::ExpectUnit({219, "QMP with Special BB Mark", "..\\BBMgr_QMPwithSpecialBBM",
                          "BBMgr_QMP_spBBM Destruct()\n" + chain},
                         {}, settings);
    skiptest::ExpectUnit({231, "QMP with BRCM ECC", "..\\BBMgr_QMPBRCMECC", "BBMgr_QMP_BRCM_ECC Destruct()\n" + chain},
                         {}, settings);
}
