// What the iMX DBBT schemes hand out for a page: the decision tables of schemes 338, 359, 342,
// 349 and 372 (and 374 by 342's rules) over the FCB, DBBT and image areas (F = 0, F >= W, W = 0
// among them), the FCB check of block 0, page 0, and the J5 schemes' last partition: the ETFS
// erased start from its setting, from the scan setting or by the erased-block page, and sockets
// without a block left out.
#include <gtest/gtest.h>

#include <memory>

#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH4_iMX6.h"
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5.h"
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B.h"
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS.h"
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B.h"
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_iMX6_J5.h"
#include "schemes/imx_boot/imx_rig.h"
#include "support/BlockWindow.h"
#include "tests/schemes/imx_boot/c8_rig.h"
#include "tests/schemes/imx_boot/dbbt_model.h"

using namespace imxtest;
using testsupport::BadBlocks;
using testsupport::BlockWindow;
using testsupport::host_error;
using Bch4 = BBMgr_Skip_DBBT_MPF_BCH4_iMX6;
using J5 = BBMgr_Skip_DBBT_MPF_iMX6_J5;
using B8 = BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B;
using B4 = BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B;

namespace {

enum Slot4 : char { I = 'I', D = 'D', L = 'L', N = 'N' }; // image, DBBT page, list page, none
constexpr auto G = BadBlockMgr::DATA_MODE_GANG;
constexpr auto P = BadBlockMgr::DATA_MODE_PER_SOCKET;

struct Ask {
    u32 block, page;
    BadBlockMgr::DATA_MODE_E mode;
    std::array<Slot4, 4> slots;
};

// What the scheme answers for (block, page), slot by slot as I, D, L or N.
template <class S> std::string answer(S& scheme, u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, BlockWindow* own = nullptr)
{
    const testsupport::Geometry g;
    BlockWindow window(g, block);
    BlockWindow& w = own ? *own : window;
    u8* data[4] = {};
    scheme.PageDataGet(block, page, mode, data, w.info());
    std::string out;
    for (std::size_t s = 0; s < 4; ++s) {
        if (!data[s])
            out += 'N';
        else if (data[s] == w.page_p(g, page))
            out += 'I';
        else if (data[s] == scheme.m_DBBT_page[s].get())
            out += 'D';
        else if (data[s] == scheme.m_DBBT_BB_page[s].get())
            out += 'L';
        else
            out += '?';
    }
    return out;
}

template <class S> void expect_table(S& scheme, const std::vector<Ask>& asks)
{
    for (const Ask& a : asks) {
        BadBlockMgr::DATA_MODE_E mode{};
        const std::string got = answer(scheme, a.block, a.page, mode);
        EXPECT_EQ(got, std::string(a.slots.begin(), a.slots.end())) << "block " << a.block << " page " << a.page;
        EXPECT_EQ(mode, a.mode) << "block " << a.block << " page " << a.page;
        // The sockets that get nothing are those the scheme tells the job it leaves out.
        u8 none = 0;
        for (std::size_t s = 0; s < 4; ++s)
            if (a.slots[s] == N)
                none = static_cast<u8>(none | (1u << s));
        EXPECT_EQ(scheme.ImagePageReplacement(a.block, a.page).left_out, none)
            << "block " << a.block << " page " << a.page;
    }
}

const std::vector<Slot> kTwo = {{0, 39, 30}, {40, 99, 50}};
// Socket index 2: FCB block 2, DBBT block 5 and image block 9 bad.
const BadBlocks kBad2 = {{{}, {}, {2, 5, 9}, {}}};

// A window of block 0 whose page 0 is an FCB with a wrong parity byte.
BlockWindow damaged_fcb()
{
    const testsupport::Geometry g;
    BlockWindow w(g, 0);
    imxmodel::Page fcb = imxmodel::fcb_page(kPageBytes, 2018, 2018);
    fcb[600] ^= 0x01;
    std::copy(fcb.begin(), fcb.end(), w.page_p(g, 0));
    return w;
}
} // namespace

// 338 and 359 alike but for the unit named in the FCB error and its line.
template <class S> void expect_bch4_decision_table(const char* file, u16 fcb_line)
{
    Rig<S> rig(kTwo);
    rig.scheme->Initialize();
    ASSERT_FALSE(rig.power_up(kBad2));
    expect_table(*rig.scheme, {{5, 0, P, {D, D, N, D}},
                               {5, 4, P, {L, L, N, L}},
                               {5, 1, P, {I, I, N, I}},
                               {6, 0, P, {D, D, D, D}},
                               {7, 4, P, {L, L, L, L}},
                               {6, 1, G, {I, I, I, I}},
                               {2, 3, P, {I, I, N, I}},
                               {1, 0, G, {I, I, I, I}},
                               {0, 0, G, {I, I, I, I}},
                               {8, 0, G, {I, I, I, I}},
                               // Image block 9 is laid on itself where it is bad: nothing for
                               // that socket (its image would have failed it at power-up).
                               {9, 4, P, {I, I, N, I}}});
    // Block 0, page 0 is checked as an FCB; other FCB copies are not.
    BlockWindow fcb = damaged_fcb();
    BadBlockMgr::DATA_MODE_E mode{};
    const sim::HostError e = host_error([&] { answer(*rig.scheme, 0, 0, mode, &fcb); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.message(), "FCB ECC error in Image!");
    EXPECT_EQ(e.file(), file);
    EXPECT_EQ(e.line(), fcb_line);
}

TEST(ImxPageData, Bch4DecisionTable)
{
    expect_bch4_decision_table<Bch4>("..\\BBMgr_Skip_DBBT_MPF_BCH4_iMX6", 628);
    expect_bch4_decision_table<B4>("..\\BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B", 701);
    expect_bch4_decision_table<BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS>("..\\BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS", 628);
}

TEST(ImxPageData, Bch4AreaBounds)
{
    struct Case {
        const char* name;
        u32 fcb_copies, fw_start;
        std::vector<Ask> asks;
        bool fcb_checked;
    };
    const Case cases[] = {
        // F = 0: block 0 is a DBBT block and no FCB check runs.
        {"F = 0", 0, 8, {{0, 0, P, {D, D, D, D}}, {2, 4, P, {L, L, N, L}}, {0, 1, G, {I, I, I, I}}}, false},
        // F >= W: no DBBT area.
        {"F >= W", 8, 6, {{5, 0, P, {I, I, N, I}}, {4, 4, G, {I, I, I, I}}, {6, 0, G, {I, I, I, I}}}, true},
        // W = 0: every block is an image block, no DBBT page; a socket left out only where its
        // bad block receives the block laid on itself.
        {"W = 0", 4, 0, {{0, 0, G, {I, I, I, I}}, {5, 0, P, {I, I, N, I}}, {2, 4, P, {I, I, N, I}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig<Bch4> rig(kTwo);
        rig.bench.settings().set_number("iMX FCB Copies", c.fcb_copies);
        rig.bench.settings().set_number("iMX FW Starting Block #", c.fw_start);
        rig.scheme->Initialize();
        ASSERT_FALSE(rig.power_up(kBad2));
        expect_table(*rig.scheme, c.asks);
        BlockWindow fcb = damaged_fcb();
        BadBlockMgr::DATA_MODE_E mode{};
        if (c.fcb_checked)
            EXPECT_EQ(host_error([&] { answer(*rig.scheme, 0, 0, mode, &fcb); }).code(), 552u);
        else
            answer(*rig.scheme, 0, 0, mode, &fcb); // no FCB check: no error
    }
}

// The J5 schemes 342 and 374 hand out their pages by the same rules.
template <class S> class ImxJ5PageData : public ::testing::Test {};
using J5Schemes = ::testing::Types<J5, BBMgr_Skip_DBBT_MPF_BCH16_iMX6_J5>;
TYPED_TEST_SUITE(ImxJ5PageData, J5Schemes);

TYPED_TEST(ImxJ5PageData, DbbtOnlyWhenCreated)
{
    using J5 = TypeParam;
    const std::vector<Slot> slots = {{0, 99, 90}, {100, 199, 90}, {200, 399, 180}};
    const BadBlocks bad = {{{}, {9}, {3}, {}}};
    {
        Rig<J5> rig(slots, j5_image());
        rig.scheme->Initialize();
        ASSERT_FALSE(rig.power_up(bad));
        expect_table(*rig.scheme, {{9, 0, P, {I, N, I, I}},
                                   {10, 4, G, {I, I, I, I}},
                                   {3, 0, P, {I, I, N, I}},
                                   {16, 0, G, {I, I, I, I}}});
    }
    Rig<J5> rig(slots, j5_image());
    rig.bench.settings().set_number("iMX DBBT Create?", 1);
    rig.scheme->Initialize();
    ASSERT_FALSE(rig.power_up(bad));
    expect_table(*rig.scheme, {{9, 0, P, {D, N, D, D}},
                               {10, 4, P, {L, L, L, L}},
                               {10, 5, G, {I, I, I, I}},
                               {3, 0, P, {I, I, N, I}},
                               {16, 0, G, {I, I, I, I}},
                               {199, 1, G, {I, I, I, I}}});
    // The FCB check, also with the scheme's own file.
    BlockWindow fcb = damaged_fcb();
    BadBlockMgr::DATA_MODE_E mode{};
    const sim::HostError e = host_error([&] { answer(*rig.scheme, 0, 0, mode, &fcb); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.file(), rig.scheme->variant().file);
}

// L = 200; the erased start from its setting, from the scan setting, or by the erased page.
TYPED_TEST(ImxJ5PageData, EtfsErasedStart)
{
    using J5 = TypeParam;
    const std::vector<Slot> slots = {{0, 99, 90}, {100, 199, 90}, {200, 399, 180}};
    {
        Rig<J5> rig(slots);
        rig.bench.settings().set_number("iMX ETFS Partition - Erased Block Start #", 230);
        rig.scheme->Initialize();
        ASSERT_FALSE(rig.power_up({}));
        expect_table(*rig.scheme, {{230, 0, G, {I, I, I, I}},
                                   {230, 1, G, {N, N, N, N}},
                                   {229, 1, G, {I, I, I, I}},
                                   {150, 3, G, {I, I, I, I}}});
    }
    {
        // The scan setting names a block of the device: taken at the first last-partition call.
        Rig<J5> rig(slots);
        rig.bench.settings().set_number("iMX ETFS Partition - Scan", 300);
        rig.scheme->Initialize();
        ASSERT_FALSE(rig.power_up({}));
        expect_table(*rig.scheme, {{150, 1, G, {I, I, I, I}}});
        EXPECT_EQ(rig.scheme->m_ETFS_Erased_Block_Start, kNone);
        expect_table(*rig.scheme, {{205, 1, G, {I, I, I, I}}});
        EXPECT_EQ(rig.scheme->m_ETFS_Erased_Block_Start, 300u);
        expect_table(*rig.scheme, {{300, 0, G, {I, I, I, I}}, {300, 1, G, {N, N, N, N}}});
        EXPECT_EQ(rig.bench.dbg().text().find("m_ETFS_Erased_Block_Start"), std::string::npos);
    }
    // Scanning: block 230's page 0 is the erased-block page.
    Rig<J5> rig(slots);
    rig.scheme->Initialize();
    ASSERT_FALSE(rig.power_up({}));
    const testsupport::Geometry g;
    expect_table(*rig.scheme, {{200, 0, G, {I, I, I, I}}, {200, 5, G, {I, I, I, I}}, {229, 0, G, {I, I, I, I}}});
    EXPECT_EQ(rig.scheme->m_ETFS_Erased_Block_Start, kNone);
    const auto erased = [&g](u32 block) {
        auto w = std::make_unique<BlockWindow>(g, block);
        std::fill_n(w->page_p(g, 0), kPageBytes, u8{0xFF});
        std::copy_n("iwlufmbp", 8, w->page_p(g, 0) + 8);
        return w;
    };
    BadBlockMgr::DATA_MODE_E mode{};
    EXPECT_EQ(answer(*rig.scheme, 230, 0, mode, erased(230).get()), "IIII");
    EXPECT_EQ(rig.scheme->m_ETFS_Erased_Block_Start, 230u);
    expect_table(*rig.scheme, {{230, 1, G, {N, N, N, N}}, {231, 0, G, {I, I, I, I}}, {231, 7, G, {N, N, N, N}}});
    EXPECT_EQ(answer(*rig.scheme, 240, 0, mode, erased(240).get()), "IIII"); // settled: no second match
    EXPECT_EQ(rig.scheme->m_ETFS_Erased_Block_Start, 230u);
    const std::string dbg = rig.bench.dbg().text();
    EXPECT_NE(dbg.find("m_ETFS_Erased_Block_Start = 230\n"), std::string::npos);
    EXPECT_EQ(dbg.find("m_ETFS_Erased_Block_Start", dbg.find("= 230") + 1), std::string::npos);
}

// A last-partition block without a device block in socket index 1.
TYPED_TEST(ImxJ5PageData, UnmappedSockets)
{
    using J5 = TypeParam;
    Rig<J5> rig({{0, 99, 90}, {100, 199, 90}, {2000, 2047, 48}}, blank_image());
    rig.bench.settings().set_number("iMX ETFS Partition - Erased Block Start #", 2047);
    rig.scheme->Initialize();
    ASSERT_FALSE(rig.power_up({{{}, {2040}, {}, {}}}));
    ASSERT_EQ(rig.map(1, 2047), kNone);
    expect_table(*rig.scheme, {{2046, 3, G, {I, I, I, I}},
                               {2047, 0, P, {I, N, I, I}},
                               {2047, 1, P, {N, N, N, N}},
                               {2039, 1, G, {I, I, I, I}}});
}

// 349: the DBBT area per socket with "iMX DBBT Create?"; boot block 2, bad in socket index 1, left
// out of every page with a line at page 0 from level 1 on; the FCB check's lines (S 880), the
// FCB seen, and a wrong parity byte on the unit's line 839.
TEST(ImxPageData, B8DecisionTableAndFcb)
{
    for (const u32 level : {0u, 1u}) {
        SCOPED_TRACE(level);
        Rig<B8> rig(kTwo, b8_image());
        rig.bench.settings().set_number("iMX DBBT Create?", 1);
        rig.bench.settings().set_number("Debug Messages in Eventlog", level);
        rig.scheme->Initialize();
        ASSERT_FALSE(rig.power_up({{{}, {2}, {}, {}}}));
        rig.host().clear_records();
        expect_table(*rig.scheme, {{4, 0, P, {D, D, D, D}},
                                   {7, 4, P, {L, L, L, L}},
                                   {4, 1, G, {I, I, I, I}},
                                   {2, 0, P, {I, N, I, I}},
                                   {2, 3, P, {I, N, I, I}},
                                   {8, 0, G, {I, I, I, I}}});
        std::vector<std::string> lines;
        if (level != 0)
            lines.push_back("PageDataGet-Device bad block igored DUT 3 block:\t2");
        EXPECT_EQ(rig.host().events(), lines);

        rig.host().clear_records();
        const testsupport::Geometry g;
        BlockWindow w(g, 0);
        const imxmodel::Page fcb = imxmodel::fcb_page(kPageBytes, 2018, 2018);
        std::copy(fcb.begin(), fcb.end(), w.page_p(g, 0));
        EXPECT_EQ(rig.scheme->m_FCB_Verified, 0u);
        BadBlockMgr::DATA_MODE_E mode{};
        EXPECT_EQ(answer(*rig.scheme, 0, 0, mode, &w), "IIII");
        EXPECT_EQ(mode, G);
        EXPECT_EQ(rig.scheme->m_FCB_Verified, 1u);
        EXPECT_EQ(rig.host().events(),
                  (std::vector<std::string>{strprintf("FCB\tBlk:0 P:0\tS:880 ChkSum32: %X%X%X%X\trecalculated & "
                                                      "matched image.",
                                                      fcb[12], fcb[13], fcb[14], fcb[15]),
                                            "FCB\tBlk:0 P:0\tS:880 ECC-SED: recalculated & Verified with image."}));

        rig.host().clear_records();
        BlockWindow bad = damaged_fcb();
        const sim::HostError e = host_error([&] { answer(*rig.scheme, 0, 0, mode, &bad); });
        EXPECT_EQ(e.code(), 552u);
        EXPECT_EQ(e.line(), 839u);
        EXPECT_EQ(e.file(), "..\\BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B");
        EXPECT_EQ(e.message(), "FCB ECC error in Image!");
        EXPECT_EQ(rig.host().events().back(),
                  strprintf("FCB\t Blk:0\tP:0 S:880 ECC: %X <-> %X does not match\timage!", fcb[600] ^ 1,
                            imxmodel::fcb_parity(fcb[88])));
    }
}

// 372: the DBBT pages at pages 0 and 4 of blocks 4 to 7, a DBBT block bad in socket index 1 left
// out with its plain line at page 0; the FCB check of block 0 only, with its plain lines, on
// the unit's line 1384.
TEST(ImxPageData, C8DecisionTableAndFcb)
{
    C8Rig rig(kTwo, b8_image());
    rig.created(1);
    ASSERT_FALSE(rig.power_up({{{}, {5}, {}, {}}}));
    rig.host().clear_records();
    expect_table(*rig.scheme, {{4, 0, P, {D, D, D, D}},
                               {7, 4, P, {L, L, L, L}},
                               {5, 0, P, {D, N, D, D}},
                               {5, 4, P, {L, N, L, L}},
                               {5, 1, P, {I, N, I, I}},
                               {6, 1, G, {I, I, I, I}},
                               {3, 0, G, {I, I, I, I}},
                               {8, 0, G, {I, I, I, I}},
                               {8, 4, G, {I, I, I, I}}});
    EXPECT_EQ(rig.host().events(), std::vector<std::string>{"PageDataGet-Device bad block igored DUT 3 block: 5"});

    rig.host().clear_records();
    const testsupport::Geometry g;
    const imxmodel::Page fcb = imxmodel::fcb_page(kPageBytes, 2018, 2018);
    BlockWindow copy(g, 1);
    imxmodel::Page damaged = fcb;
    damaged[600] ^= 0x01;
    std::copy(damaged.begin(), damaged.end(), copy.page_p(g, 0));
    BadBlockMgr::DATA_MODE_E mode{};
    EXPECT_EQ(answer(*rig.scheme, 1, 0, mode, &copy), "IIII"); // another FCB copy is not checked
    EXPECT_TRUE(rig.host().events().empty());
    BlockWindow w(g, 0);
    std::copy(fcb.begin(), fcb.end(), w.page_p(g, 0));
    EXPECT_EQ(answer(*rig.scheme, 0, 0, mode, &w), "IIII");
    EXPECT_EQ(rig.scheme->m_Programming, 1u);
    EXPECT_EQ(rig.host().events(),
              (std::vector<std::string>{strprintf("FCB  Blk:0 P:0 S:880 ChkSum32: %X%X%X%X recalculated & matched image.",
                                                  fcb[12], fcb[13], fcb[14], fcb[15]),
                                        "FCB  Blk:0 P:0 S:880 ECC-SED: recalculated & Verified with image."}));
    BlockWindow bad = damaged_fcb();
    const sim::HostError e = host_error([&] { answer(*rig.scheme, 0, 0, mode, &bad); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.line(), 1384u);
    EXPECT_EQ(e.file(), "..\\BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C");
    EXPECT_EQ(e.message(), "FCB ECC error in Image!");
}
