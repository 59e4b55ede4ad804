// The MLC skip schemes (ids 98, 138, 139, 176, 186, 192): the plain skip mapping, and the
// pages that get no data when the algorithm programs or verifies.
#include <gtest/gtest.h>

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
constexpr int kCurOpProgram = 3;
constexpr int kCurOpProgramVerify = 10;
constexpr int kCurOpVerify = 13;

// An MLC device: 128 pages per block, small pages to keep the image window small.
Geometry Mlc(u8 width_bits = 8)
{
    Geometry g;
    g.pages_per_blk = 128;
    g.page_size = width_bits == 8 ? 512 : 256;
    g.spare_words = width_bits == 8 ? 16 : 8;
    g.dev_width_bits = width_bits;
    return g;
}

const u32 kMlcIds[] = {98, 138, 139, 176, 186, 192};
} // namespace

TEST(MlcSkip, MapAndCountAsThePlainSkip)
{
    for (u32 id : kMlcIds) {
        SchemeBench bench;
        auto scheme = bench.construct(id, Mlc());
        scheme->Initialize();
        EXPECT_EQ(scheme->NumBlocksProgGet(), 2008u) << id;
        EXPECT_EQ(scheme->NumBlocksReadGet(), 2008u) << id;
        // Socket index 3 has as many bad blocks as allowed, all before the last logical block.
        SchemeBench::report(*scheme, BadBlocks{{{2, 3}, {}, {7}, Blocks(1, 40)}});
        skiptest::ExpectTranslations(*scheme,
                                     {{1, {1, 1, 1, 41}},
                                      {2, {4, 2, 2, 42}},
                                      {3, {5, 3, 3, 43}},
                                      {7, {9, 7, 8, 47}},
                                      {2007, {2009, 2007, 2008, 2047}}},
                                     "id " + std::to_string(id));
    }
}

TEST(MlcSkip, ListLongerThanTheCountBoundLandsPastTheDevice)
{
    const std::pair<u32, const char*> units[] = {
        {98, "..\\BBMgr_Skip_MLC"},    {138, "..\\BBMgr_Skip_MLC2"}, {139, "..\\BBMgr_Skip_MLC3"},
        {176, "..\\BBMgr_Skip_MLC4"},  {186, "..\\BBMgr_Skip_MLC5"}, {192, "..\\BBMgr_Skip_Monahans_ECC"},
    };
    for (const auto& [id, file] : units) {
        SchemeBench bench;
        auto scheme = bench.construct(id, Mlc());
        scheme->Initialize();
        // 41 entries (the list's capacity) put the last block past the device end.
        SchemeBench::report(*scheme, BadBlocks{{{}, {}, {}, Blocks(1, 41)}});
        skiptest::ExpectPastDevice(*scheme, 2007, 3, std::string(file));
    }
}

TEST(MlcSkip, PagesOfLogicalBlock0WithoutData)
{
    struct Case {
        u32 id;
        std::vector<u32> block0;
    };
    const std::vector<u32> mlc2 = {4, 5, 6, 7, 8, 9, 126, 127};
    const Case cases[] = {
        {98, {2, 3, 4, 5, 126, 127}}, {138, mlc2}, {176, mlc2}, {186, mlc2}, {192, {}},
    };
    for (const Case& c : cases) {
        SchemeBench bench;
        auto scheme = bench.construct(c.id, Mlc());
        scheme->Initialize();
        ImageWindow window(*scheme, 2);
        // Every operation alike: the rule does not ask for the host's operation.
        for (int op : {kCurOpProgram, kCurOpProgramVerify, kCurOpVerify}) {
            bench.host().set_operation(op);
            EXPECT_EQ(PagesWithoutData(*scheme, window, 0), c.block0) << c.id << " operation " << op;
            EXPECT_EQ(PagesWithoutData(*scheme, window, 1), std::vector<u32>{}) << c.id;
        }
        // A read stores every page of block 0.
        for (u32 p = 0; p < 128; ++p) {
            u8* dest = nullptr;
            scheme->PageDataGetRead(0, p, dest, window.info());
            EXPECT_EQ(dest, window.page(0, p)) << c.id << " page " << p;
        }
    }
}

TEST(MlcSkip, Id139LeavesBlankPagesUnwrittenOnlyWhileProgramming)
{
    for (u8 width : {u8{8}, u8{16}}) {
        SchemeBench bench;
        auto scheme = bench.construct(139, Mlc(width));
        scheme->Initialize();
        ImageWindow window(*scheme, 6);
        const std::size_t page_bytes = window.page_bytes(); // 528 on either bus width
        std::fill_n(window.page(5, 3), page_bytes, u8{0xFF});
        std::fill_n(window.page(5, 4), page_bytes, u8{0xFF});
        window.page(5, 4)[page_bytes - 1] = 0xFE; // the last spare byte is not blank
        // Blank in the first half only: on the 16-bit bus the page's words cover all 528 bytes.
        std::fill_n(window.page(0, 9), page_bytes / 2, u8{0xFF});
        const std::string what = std::to_string(width) + "-bit bus";

        struct Case {
            int op;
            std::vector<u32> block5;
        };
        for (const Case& c : {Case{kCurOpProgram, {3}}, Case{kCurOpProgramVerify, {}}, Case{kCurOpVerify, {}}}) {
            bench.host().set_operation(c.op);
            bench.dbg().clear();
            EXPECT_EQ(PagesWithoutData(*scheme, window, 5), c.block5) << what << ", operation " << c.op;
            EXPECT_EQ(PagesWithoutData(*scheme, window, 0), std::vector<u32>{}) << what << ", operation " << c.op;
            EXPECT_EQ(bench.dbg().text(), c.block5.empty() ? "" : "Page Skip on Blk = 5, Page = 3\n") << what;
        }
        bench.host().set_operation(kCurOpProgram);
        u8* dest = nullptr;
        scheme->PageDataGetRead(5, 3, dest, window.info());
        EXPECT_EQ(dest, window.page(5, 3)) << what;
    }
}

TEST(MlcSkip, RegistrationAndDestructorTexts)
{
    const skiptest::UnitText units[] = {
        {98, "Skip Bad Blocks for MLC", "..\\BBMgr_Skip_MLC", "BBMgr_Skip_MLC: dtor\nBadBlockMgr: dtor\n"},
        {138, "Skip bad blocks MLC2", "..\\BBMgr_Skip_MLC2", "BBMgr_Skip_MLC2: dtor\nBadBlockMgr: dtor\n"},
        {139, "Skip bad blocks MLC3", "..\\BBMgr_Skip_MLC3", "BBMgr_Skip_MLC3: dtor\nBadBlockMgr: dtor\n"},
        {176, "Skip bad blocks MLC4", "..\\BBMgr_Skip_MLC4", "BBMgr_Skip_MLC4: dtor\nBadBlockMgr: dtor\n"},
        {186, "Skip bad blocks MLC5", "..\\BBMgr_Skip_MLC5", "BBMgr_Skip_MLC5: dtor\nBadBlockMgr: dtor\n"},
        {192, "Skip With Monahans ECC", "..\\BBMgr_Skip_Monahans_ECC",
         "BBMgr_Skip_Monahans_ECC: dtor\nBadBlockMgr: dtor\n"},
    };
    for (const auto& unit : units)
        skiptest::ExpectUnit(unit);
}
