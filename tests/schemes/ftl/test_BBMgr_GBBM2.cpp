// Scheme 33, Samsung GBBM2: settings and area checks, the control blocks and replacements per
// socket, translation, and the pages of the control blocks on the test geometries.
#include <gtest/gtest.h>

#include <optional>

#include "schemes/ftl/gbbm_rig.h"

using namespace gbbmtest;
using testsupport::host_error;

namespace {
constexpr u32 kGbbm2 = 33;
// This build's device: 2048 blocks; UBA from 0, unlocked area from 1000, RBA 2000 to 2047.
constexpr Areas kBuildAreas{0, 1000, 2000, 48};

} // namespace

TEST(BBMgr_GBBM2, AreaChecksInOrderWithTheirTexts)
{
    struct Case {
        const char* text;
        Areas areas;
        u32 img_blocks = 2048;
    };
    const Case cases[] = {
        {"Image blks exceed device blks", kBuildAreas, 2049},
        {"UBA area exceeds device size.", {2048, 1000, 2001, 48}},
        {"RBA area exceeds device size.", {0, 1000, 2001, 48}},
        {"RBA area is not at the end of the device", {0, 1000, 1999, 48}},
        {"UBA start block is in RBA area.", {2000, 2000, 2000, 48}},
        {"Start of second partition is below UBA start", {100, 50, 2000, 48}},
        {"Start of second partition overlaps with RBA area", {0, 2000, 2000, 48}},
        {"RBA area is too small for the control blocks.", {0, 1000, 2046, 2}},
        {"Image blks too few for UBA and RBA area", kBuildAreas, 40},
    };
    for (const Case& c : cases) {
        Geometry g;
        g.img_blocks = c.img_blocks;
        GbbmRig rig(kGbbm2, g, gbbm_settings(c.areas), false);
        const sim::HostError e = host_error([&] { rig.initialize(); });
        EXPECT_EQ(e.code(), 553u) << c.text;
        EXPECT_EQ(e.message(), c.text);
        EXPECT_EQ(e.file(), "..\\BBMgr_GBBM2");
    }
    {
        // The RBA too small for the control blocks is refused before the lists are sized.
        GbbmRig rig(kGbbm2, Geometry{}, gbbm_settings({0, 1000, 2046, 2}), false);
        host_error([&] { rig.initialize(); });
        EXPECT_EQ(rig.scheme().m_bad_blk_table_p[0], nullptr);
    }
    // An empty locked area is accepted.
    GbbmRig empty_locked(kGbbm2, Geometry{}, gbbm_settings({10, 10, 2000, 48}), false);
    empty_locked.initialize();
    EXPECT_EQ(empty_locked.core().m_usLogBlkAmount, 2048u - 48 - 10);
}

TEST(BBMgr_GBBM2, SettingsLinesAndSelection)
{
    GbbmRig rig(kGbbm2, Geometry{}, gbbm_settings(kBuildAreas), false);
    rig.host().select_all(false);
    rig.initialize();
    EXPECT_NE(rig.host().event_log().find("m_usRBAStartNo=2000, m_usRBABlkAmount=48"), std::string::npos);
    EXPECT_NE(rig.host().event_log().find("m_usUBAStartNo=0"), std::string::npos);
    EXPECT_NE(rig.host().event_log().find("m_UnlockedAreaStartBlk=1000"), std::string::npos);
    EXPECT_EQ(rig.scheme().m_blk_bad_max, 45u);
    EXPECT_EQ(rig.scheme().NumBlocksProgGet(), 2003u);
    EXPECT_EQ(rig.scheme().NumBlocksReadGet(), 2000u);
    // The three control blocks are selected in both lists, whatever the job selected.
    for (u32 b : {2000u, 2001u, 2002u})
        for (int list : {0, 1})
            EXPECT_TRUE(rig.host().SectorSelectGet(list, b)) << b;
    EXPECT_FALSE(rig.host().SectorSelectGet(1, 1999));
    EXPECT_EQ(rig.host().commits(), 1);
}

TEST(BBMgr_GBBM2, MissingSettings)
{
    for (const char* key : {"UBA area: Start block", "OS: Start block", "OS: Number of blocks"}) {
        sim::Settings s = gbbm_settings(kBuildAreas);
        s.erase(key);
        GbbmRig missing(kGbbm2, Geometry{}, s, false);
        const sim::HostError e = host_error([&] { missing.initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), std::string("Missing parameter: ") + key);
    }
}

TEST(BBMgr_GBBM2, TranslationPerSocket)
{
    GbbmRig rig(kGbbm2, small_geometry(512, 16, 8), gbbm_settings(kSmallAreas));
    rig.power_up(BadBlocks{{{1, 5, 12, 25}, {}, {20, 31}, {3, 4, 5, 10, 11, 12, 24, 25, 26}}});
    struct Row {
        u32 logical;
        std::array<u32, 4> physical;
    };
    const Row rows[] = {
        {0, {2, 2, 2, 2}},
        {3, {29, 5, 5, 28}},     // block 5: locked, from the top
        {10, {22, 12, 12, 27}},  // block 12: unlocked, from the bottom
        {17, {19, 19, 19, 19}},  // the last image block
        {18, {20, 20, 21, 20}},  // first UPCB
        {19, {21, 21, 22, 21}},  // second UPCB
        {20, {31, 31, 30, 31}},  // LPCB
    };
    for (const Row& r : rows) {
        std::array<u32, 4> physical{};
        rig.scheme().BlockNumTranslate(r.logical, physical.data());
        EXPECT_EQ(physical, r.physical) << "logical " << r.logical;
    }
    u32 physical[4];
    EXPECT_EQ(host_error([&] { rig.scheme().BlockNumTranslate(21, physical); }).code(), 40u);
    EXPECT_EQ(host_error([&] { rig.scheme().BlockNumTranslate(22, physical); }).code(), 40u);
}

TEST(BBMgr_GBBM2, RbaOverflowStopsTheJob)
{
    GbbmRig rig(kGbbm2, small_geometry(512, 16, 8), gbbm_settings(kSmallAreas));
    rig.initialize();
    // Ten locked-area blocks are listed (the list holds one more than the maximum); with the
    // maximum raised the engine runs out of RBA blocks.
    testsupport::SchemeBench::report(rig.scheme(), BadBlocks{{{2, 3, 4, 5, 6, 7, 8, 9, 11, 12}, {}, {}, {}}});
    rig.scheme().m_blk_bad_max = 10;
    const sim::HostError e = host_error([&] { rig.core().CalculateReplacementBlks(); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.message(), "RBA table overflow");
}

TEST(BBMgr_GBBM2, SmallPagesOnAnEightBitBus)
{
    GbbmRig rig(kGbbm2, small_geometry(512, 16, 8), gbbm_settings(kSmallAreas));
    rig.power_up(BadBlocks{{{1, 5, 12, 25}, {}, {}, {}}});
    const Bytes upcb = control_main("ULOCKPCH", 21, 512);
    const Bytes lpcb = control_main("LOCKPCHD", 31, 512);
    const Bytes ubmp = map_main({{12, 2}}, 512);
    const Bytes lbmp = map_main({{1, 10}, {5, 9}}, 512);
    const Bytes blank(528, 0xFF);
    // RBA start 20 x 32 pages = 640: 80 02 00; the last block's page 31 x 32 = 992.
    EXPECT_EQ(rig.page(18, 0, 0)[512], 0x80);
    EXPECT_EQ(rig.page(18, 0, 0)[513], 0x02);
    EXPECT_EQ(rig.page(18, 0, 0)[514], 0x00);
    for (u32 p = 0; p < 32; ++p) {
        const Bytes want0 = p < 2 ? concat(upcb, spare512(upcb, 640)) : p < 4 ? blank : concat(ubmp, spare512(ubmp, 642));
        EXPECT_EQ(rig.page(18, p, 0), want0) << "UPCB page " << p;
        EXPECT_EQ(rig.page(19, p, 0), blank) << "second UPCB page " << p;
        if (p >= 2 && p < 4) {
            const Got g = rig.get(20, p);
            EXPECT_EQ(g.mode, BadBlockMgr::DATA_MODE_GANG);
            EXPECT_EQ(rig.bytes(g.data[0]), rig.image_page(20, p)) << "LPCB page " << p;
            continue;
        }
        const Bytes want2 = p < 2 ? concat(lpcb, spare512(lpcb, 992)) : concat(lbmp, spare512(lbmp, std::nullopt));
        EXPECT_EQ(rig.page(20, p, 0), want2) << "LPCB page " << p;
    }
    EXPECT_EQ(rig.page(20, 4, 0)[512], 0xFE); // the LBMP's spare starts without a page number
    // A socket without bad blocks: both maps are the header alone.
    EXPECT_EQ(rig.page(18, 4, 1), concat(map_main({}, 512), spare512(map_main({}, 512), 642)));
    EXPECT_EQ(rig.page(20, 4, 1), concat(map_main({}, 512), spare512(map_main({}, 512), std::nullopt)));
    // Image blocks are the image's, for all sockets at once.
    const Got image = rig.get(17, 5);
    EXPECT_EQ(image.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(rig.bytes(image.data[0]), rig.image_page(17, 5));
    EXPECT_EQ(host_error([&] { rig.get(21, 0); }).code(), 40u);
    EXPECT_EQ(host_error([&] { rig.get(18, 33); }).code(), 40u);
}

TEST(BBMgr_GBBM2, SmallPagesOnASixteenBitBus)
{
    for (u32 option : {0u, 1u}) {
        sim::Settings s = gbbm_settings(kSmallAreas);
        s.set_number("sim.host_option_8", option);
        GbbmRig rig(kGbbm2, small_geometry(512, 16, 16), s);
        rig.power_up();
        // 1024 main bytes; no spare values on a 16-bit bus.
        const Bytes upcb = concat(control_main("ULOCKPCH", 21, 1024), Bytes(32, 0xFF));
        const Bytes got = rig.page(18, 0, 2);
        EXPECT_EQ(got, option == 0 ? swapped_pairs(upcb) : upcb) << "option " << option;
        EXPECT_EQ(std::string(got.begin(), got.begin() + 8), option == 0 ? "LUCOPKHC" : "ULOCKPCH");
    }
}

TEST(BBMgr_GBBM2, PagesOf1024WordsPutTogetherFromSectors)
{
    for (u32 option : {0u, 1u}) {
        sim::Settings s = gbbm_settings(kSmallAreas);
        s.set_number("sim.host_option_8", option);
        GbbmRig rig(kGbbm2, small_geometry(1024, 32, 16), s);
        rig.power_up(BadBlocks{{{}, {5, 12}, {}, {}}});
        auto order = [option](Bytes b) { return option == 0 ? swapped_pairs(b) : b; };
        // The large-page spare values: FF FF FF FF FF FE FF FF, then 0xFF.
        Bytes group(16, 0xFF);
        group[5] = 0xFE;
        const Bytes sector_upcb = order(control_main("ULOCKPCH", 21, 512));
        const Bytes g = order(group);
        const Bytes blank512(512, 0xFF), blank16(16, 0xFF);

        Bytes want = sector_upcb;
        for (const Bytes* part : {&sector_upcb, &blank512, &blank512, &g, &g, &blank16, &blank16})
            want = concat(want, *part);
        want.resize(rig.page_bytes(), 0xFF);
        EXPECT_EQ(rig.page(18, 0, 1), want) << "UPCB page 0, option " << option;

        const Bytes ubmp = order(map_main({{12, 2}}, 512));
        Bytes with_header = blank512;
        std::copy_n(ubmp.begin(), 4, with_header.begin());
        const Bytes& headed = with_header;
        want = ubmp;
        for (const Bytes* part : {&ubmp, &headed, &headed, &g, &g, &g, &g})
            want = concat(want, *part);
        EXPECT_EQ(rig.page(18, 1, 1), want) << "UPCB page 1, option " << option;

        // The LPCB's page 0 is its own image page under the control page.
        const Bytes sector_lpcb = order(control_main("LOCKPCHD", 31, 512));
        want = rig.image_page(20, 0);
        std::copy(sector_lpcb.begin(), sector_lpcb.end(), want.begin());
        std::copy(sector_lpcb.begin(), sector_lpcb.end(), want.begin() + 512);
        std::copy(g.begin(), g.end(), want.begin() + 2048);
        std::copy(g.begin(), g.end(), want.begin() + 2064);
        EXPECT_EQ(rig.page(20, 0, 1), want) << "LPCB page 0, option " << option;

        EXPECT_EQ(rig.page(19, 0, 1), Bytes(rig.page_bytes(), 0xFF));
        EXPECT_EQ(rig.page(18, 2, 1), Bytes(rig.page_bytes(), 0xFF));
    }
}

TEST(BBMgr_GBBM2, BuildsDevicePagesButRefusesToHandThemOut)
{
    // This build's page geometry on 64 blocks of 8 pages, the RBA from block 48.
    GbbmRig rig(kGbbm2, Geometry{64, 64, 8, 40, 2048, 128, 8}, gbbm_settings({4, 20, 48, 16}));
    rig.power_up();
    EXPECT_EQ(rig.core().m_SpecialPage_p[0][0][2048 + 5], 0xFE);
    const Got image = rig.get(43, 7);
    EXPECT_EQ(rig.bytes(image.data[0]), rig.image_page(43, 7));
    const sim::HostError e = host_error([&] { rig.get(44, 0); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.message(), "Under development.");
}

TEST(BBMgr_GBBM2, GeometriesWhoseLayoutsPassThePageAreRefused)
{
    struct Case {
        const char* what;
        Geometry g;
    };
    const Case cases[] = {
        {"1024 words on an 8-bit bus", small_geometry(1024, 32, 8)},
        {"1024 words with 32 spare bytes", small_geometry(1024, 16, 16)},
        {"512 bytes with 8 spare bytes", small_geometry(512, 8, 8)},
    };
    for (const Case& c : cases) {
        GbbmRig rig(kGbbm2, c.g, gbbm_settings(kSmallAreas));
        const sim::HostError e = host_error([&] { rig.initialize(); });
        EXPECT_EQ(e.code(), 552u) << c.what;
        EXPECT_EQ(e.message(), "Not defined spare area.") << c.what;
    }
}

TEST(BBMgr_GBBM2, MapOf127BlocksBuildsAnd128FailsTheSocket)
{
    // 512 blocks of 2 pages: RBA 300 to 511; locked-area bad blocks from 100 on.
    GbbmRig rig(kGbbm2, Geometry{512, 512, 2, 40, 2048, 128, 8}, gbbm_settings({0, 250, 300, 212}));
    rig.initialize();
    BadBlocks bad;
    for (u32 b = 100; b < 227; ++b)
        bad[0].push_back(b);
    bad[1] = bad[0];
    bad[1].push_back(500);
    testsupport::SchemeBench::report(rig.scheme(), bad);
    EXPECT_FALSE(rig.scheme().BadBlocksReadNotify()); // the host goes on without socket index 1
    EXPECT_NE(rig.host().event_log().find("Map table is too small for 128 blocks on DUT3 \n"), std::string::npos);
    ASSERT_EQ(rig.host().failures().size(), 1u);
    EXPECT_EQ(rig.host().failures()[0].mask, 0x2);
    const Bytes lbmp = rig.bytes(rig.core().m_SpecialPage_p[4][0].data());
    EXPECT_EQ(lbmp[4 + 126 * 4], 226 & 0xFF); // the 127th entry ends the sector
    EXPECT_EQ(lbmp[512], 0xFF);
    // The failed socket's maps stay blank.
    EXPECT_EQ(rig.bytes(rig.core().m_SpecialPage_p[4][1].data()), Bytes(rig.page_bytes(), 0xFF));
}

TEST(BBMgr_GBBM2, DestructorLine)
{
    GbbmRig rig(kGbbm2, Geometry{}, gbbm_settings(kBuildAreas), false);
    rig.initialize();
    rig.bench().dbg().clear();
    testsupport::SchemePtr<> gone = rig.bench().construct(kGbbm2);
    gone.reset();
    EXPECT_EQ(rig.bench().dbg().text(), "BBMgr_GBBM2: dtor\nBadBlockMgr: dtor\n");
}
