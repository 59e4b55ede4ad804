// Skips that limit what is programmed: to the blocks of a private area (id 107), to block 0 of
// the program list (id 209), or without the trailing blank pages of the last selected block
// (id 341).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "schemes/skip/skip_checks.h"
#include "support/SchemeBench.h"

using skiptest::Blocks;
using skiptest::ImageWindow;
using skiptest::PagesWithoutData;
using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::SchemeBench;

namespace {
constexpr const char* kFile107 = "..\\BBMgr_Skip_PrivateArea";
constexpr int kProgramList = 1;

Geometry Page2k64()
{
    Geometry g;
    g.spare_words = 64;
    return g;
}

sim::Settings PrivateBlocks(u32 blocks)
{
    sim::Settings s;
    s.set_number("Blocks of Private Area", blocks);
    return s;
}

// Pages first .. last of a block: main area all 0xFF, spare area left as the image has it.
void BlankMainAreas(ImageWindow& window, const BadBlockMgr& scheme, u32 block, u32 first, u32 last)
{
    for (u32 p = first; p <= last; ++p)
        std::fill_n(window.page(block, p), scheme.m_mainarea_sz_bytes, u8{0xFF});
}

std::vector<u32> PageRange(u32 first, u32 last)
{
    std::vector<u32> pages;
    for (u32 p = first; p <= last; ++p)
        pages.push_back(p);
    return pages;
}
} // namespace

TEST(LimitedProgramSkips, Id107CountsTheBlocksOfThePrivateArea)
{
    skiptest::ExpectPlacement({107, Page2k64(), BadBlocks{{{}, {5, 50}, {}, {}}}, 100,
                               {{4, {4, 4, 4, 4}}, {5, {5, 6, 5, 5}}, {99, {99, 101, 99, 99}}}},
                              PrivateBlocks(100));
    // The image can be the smaller bound.
    Geometry g = Page2k64();
    g.img_blocks = 60;
    skiptest::ExpectPlacement({107, g, {}, 60, {}}, PrivateBlocks(100));
    // The largest value: every block the count of the plain skip allows.
    skiptest::ExpectPlacement({107, Page2k64(), {}, 2008, {}}, PrivateBlocks(2008));

    SchemeBench bench(PrivateBlocks(100));
    auto scheme = bench.construct(107, Page2k64());
    bench.dbg().clear();
    scheme->Initialize();
    EXPECT_EQ(bench.dbg().text(),
              "BBMgr_Skip_PRA::Initialize ()\n"
              "BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n"
              "Blocks of Private Area=#100\n");
}

TEST(LimitedProgramSkips, Id107Errors)
{
    const std::tuple<Geometry, sim::Settings, std::string> cases[] = {
        {Page2k64(), {}, "Missed Special Feature 'Blocks of Private Area'"},
        {Page2k64(), PrivateBlocks(2009), "the value of 'Blocks of Private Area' is over range!"},
        // This build's device has 128 spare bytes.
        {Geometry{}, PrivateBlocks(100), "Only Large page devices supportted by this BBM now"},
    };
    for (const auto& [g, settings, message] : cases) {
        SchemeBench bench(settings);
        auto scheme = bench.construct(107, g);
        skiptest::ExpectHostError(skiptest::HostErrorOf([&] { scheme->Initialize(); }), 553, kFile107, message,
                                  message);
    }
    SchemeBench bench(PrivateBlocks(100));
    auto scheme = bench.construct(107, Page2k64());
    scheme->Initialize();
    SchemeBench::report(*scheme, BadBlocks{{{}, Blocks(50, 41), {}, {}}});
    skiptest::ExpectPastDevice(*scheme, 2007, 1, "past the device end");
}

TEST(LimitedProgramSkips, Id209SelectsBlock0AndKeepsTheLastBlocksSelection)
{
    for (bool last_selected : {true, false}) {
        SchemeBench bench;
        bench.host().select_all(false);
        bench.host().SectorSelectSet(kProgramList, 2047, last_selected);
        for (u32 b = 1; b < 2047; ++b)
            bench.host().SectorSelectSet(kProgramList, b, true);
        auto scheme = bench.construct(209);
        scheme->Initialize();
        EXPECT_EQ(bench.host().commits(), 1);
        std::vector<u32> selected;
        for (u32 b = 0; b < 2048; ++b)
            if (bench.host().SectorSelectGet(kProgramList, b))
                selected.push_back(b);
        EXPECT_EQ(selected, last_selected ? (std::vector<u32>{0, 2047}) : (std::vector<u32>{0}));
        // The erase list is not touched.
        EXPECT_EQ(bench.host().SectorSelectGet(0, 5), 0);

        // Every block of the device counts; the last one has no spare block left behind it.
        EXPECT_EQ(scheme->NumBlocksProgGet(), 2048u);
        EXPECT_EQ(scheme->NumBlocksReadGet(), 2048u);
        SchemeBench::report(*scheme, BadBlocks{{{}, {}, {7}, {}}});
        skiptest::ExpectTranslations(*scheme, {{0, {0, 0, 0, 0}}}, "id 209");
        skiptest::ExpectPastDevice(*scheme, 2047, 2, "last block past the device end");
    }
    // The smallest devices: nothing lies between block 0 and the last block.
    for (u32 blocks : {1u, 2u}) {
        SchemeBench bench;
        bench.host().select_all(false);
        auto scheme = bench.construct(209, Geometry{.dev_blocks = blocks, .img_blocks = blocks, .blk_bad_max = 0});
        scheme->Initialize();
        EXPECT_EQ(bench.host().SectorSelectGet(kProgramList, 0), 1);
        EXPECT_EQ(bench.host().SectorSelectGet(kProgramList, blocks - 1), blocks == 1 ? 1 : 0);
    }
}

TEST(LimitedProgramSkips, Id341LeavesOutTheTrailingFreePagesOfTheLastSelectedBlock)
{
    SchemeBench bench;
    bench.host().select_all(false);
    for (u32 b = 0; b < 4; ++b)
        bench.host().SectorSelectSet(kProgramList, b, true);
    auto scheme = bench.construct(341);
    scheme->Initialize();
    ImageWindow window(*scheme, 4);
    // Earlier blocks are written whole, blank pages included.
    BlankMainAreas(window, *scheme, 1, 30, 63);
    // The last selected block carries data in pages 0 to 9; the main areas after them are
    // blank while their spare areas are not.
    BlankMainAreas(window, *scheme, 3, 10, 63);

    for (u32 b = 0; b < 3; ++b)
        EXPECT_EQ(PagesWithoutData(*scheme, window, b), std::vector<u32>{}) << "block " << b;
    bench.dbg().clear();
    EXPECT_EQ(PagesWithoutData(*scheme, window, 3), PageRange(10, 63));
    EXPECT_EQ(bench.dbg().text(), "m_lastprogblk = 3, m_lastprogpage = 9\n");
    // The block is found once: a verify of the same job leaves out the same pages.
    EXPECT_EQ(PagesWithoutData(*scheme, window, 3), PageRange(10, 63));
    EXPECT_EQ(bench.dbg().text(), "m_lastprogblk = 3, m_lastprogpage = 9\n");
}

TEST(LimitedProgramSkips, Id341LastBlockCases)
{
    struct Case {
        const char* what;
        u8 width;
        std::vector<std::pair<u32, u32>> blank; // main areas made blank: first .. last page
        std::vector<std::size_t> data_page_20;  // bytes of page 20's main area set to 0x00
        std::vector<u32> left_out;
    };
    const Case cases[] = {
        {"the last page carries data", 8, {{10, 62}}, {}, {}},
        {"every page is blank", 8, {{0, 63}}, {}, {}},
        {"only page 0 carries data", 8, {{1, 63}}, {}, PageRange(1, 63)},
        // On the 16-bit bus a page's main area is twice its word count in bytes: data in the
        // second half keeps the page.
        {"16-bit bus, data in the second half of page 20", 16, {{10, 63}}, {1500}, PageRange(21, 63)},
    };
    for (const Case& c : cases) {
        SchemeBench bench;
        bench.host().select_all(false);
        bench.host().SectorSelectSet(kProgramList, 6, true);
        Geometry g;
        g.dev_width_bits = c.width;
        g.page_size = 2048 * 8 / c.width;
        g.spare_words = 128 * 8 / c.width;
        auto scheme = bench.construct(341, g);
        scheme->Initialize();
        ImageWindow window(*scheme, 7);
        for (auto [first, last] : c.blank)
            BlankMainAreas(window, *scheme, 6, first, last);
        for (std::size_t k : c.data_page_20)
            window.page(6, 20)[k] = 0x00;
        EXPECT_EQ(PagesWithoutData(*scheme, window, 6), c.left_out) << c.what;
    }
}

TEST(LimitedProgramSkips, Id341LastPageOutsideTheWindowIsError40)
{
    SchemeBench bench;
    bench.host().select_all(false);
    bench.host().SectorSelectSet(kProgramList, 1, true);
    auto scheme = bench.construct(341);
    scheme->Initialize();
    ImageWindow window(*scheme, 2);
    window.info().buf_last -= window.page_bytes(); // the window ends before the block's last page
    BadBlockMgr::DATA_MODE_E mode{};
    u8* data[4] = {};
    skiptest::ExpectHostError(skiptest::HostErrorOf([&] { scheme->PageDataGet(1, 0, mode, data, window.info()); }), 40,
                              "..\\BadBlockMgr", std::nullopt, "page outside the window");
}

TEST(LimitedProgramSkips, RegistrationAndDestructorTexts)
{
    skiptest::ExpectUnit(
        {107, "Skip Bad Blocks within PrivateArea", kFile107, "BBMgr_Skip_PRA: dtor\nBadBlockMgr: dtor\n"},
        Page2k64(), PrivateBlocks(40));
    skiptest::ExpectUnit({209, "Block 0 Only", "..\\BBMgr_Block0Only",
                          "BBMgr_Block0OnlyType: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"});
    skiptest::ExpectUnit({341, "Skip End Free Pages", "..\\BBMgr_Skip_EndFreePages",
                          "BBMgr_SkipEndFreePages: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"});
}
