// The skip scheme that writes BCH parity into the spare chunks of SNS partition pages (id 269).
// Expected parity comes from the check values of the layout and from the independent BCH model
// of the codec tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "schemes/skip/skip_checks.h"
#include "schemes/skip/sns_reference.h"
#include "support/SchemeBench.h"

using skiptest::ImageWindow;
using snsref::ExpectedPage;
using snsref::FromHex;
using snsref::Partitions;
using snsref::Parts;
using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::SchemeBench;

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_SNS";
constexpr u32 kUnused = 0xFFFFFFFF;
constexpr u32 kW = 2048;      // main-area words per page of this build's device
constexpr u32 kB = kW * 64;   // main-area words per block

// The pages of the first `blocks` blocks whose data the scheme recomputed.
std::vector<std::pair<u32, u32>> RecomputedPages(BadBlockMgr& scheme, ImageWindow& window, u32 blocks)
{
    std::vector<std::pair<u32, u32>> pages;
    for (u32 b = 0; b < blocks; ++b)
        for (u32 p = 0; p < scheme.m_pages_per_blk; ++p) {
            BadBlockMgr::DATA_MODE_E mode{};
            u8* data[4] = {};
            scheme.PageDataGet(b, p, mode, data, window.info());
            if (data[0] != window.page(b, p))
                pages.emplace_back(b, p);
        }
    return pages;
}
} // namespace

TEST(SkipSns, ParityAtItsChunkOffsetsMatchesTheCheckValues)
{
    const std::vector<u8> parity00 = FromHex(snsref::kParityOf00);
    const std::vector<u8> parityFF = FromHex(snsref::kParityOfFF);
    for (u8 width : {u8{8}, u8{16}}) {
        SchemeBench bench(Partitions({{0, 100}}));
        Geometry g;
        g.dev_width_bits = width;
        g.page_size = 2048 * 8 / width;
        g.spare_words = 128 * 8 / width;
        auto scheme = bench.construct(269, g);
        scheme->Initialize();
        ImageWindow window(*scheme, 1);
        // Unit 0 holds zeros, unit 1 0xFF; the image's spare chunks hold anything.
        u8* image = window.page(0, 0);
        std::fill_n(image, 1024, u8{0x00});
        std::fill_n(image + 1056, 1024, u8{0xFF});
        const std::vector<u8> before(image, image + window.page_bytes());

        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        u8* data[4] = {};
        scheme->PageDataGet(0, 0, mode, data, window.info());
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
        ASSERT_NE(data[0], image);
        const std::vector<u8> page(data[0], data[0] + window.page_bytes());
        for (std::size_t u : {0, 1}) {
            const std::size_t chunk = 1056 * u + 1024;
            EXPECT_EQ(std::vector<u8>(page.begin() + chunk, page.begin() + chunk + 9), std::vector<u8>(9, 0xFF));
            EXPECT_EQ(std::vector<u8>(page.begin() + chunk + 9, page.begin() + chunk + 30),
                      u == 0 ? parity00 : parityFF)
                << int{width} << "-bit bus, unit " << u;
            EXPECT_EQ(std::vector<u8>(page.begin() + chunk + 30, page.begin() + chunk + 32), std::vector<u8>(2, 0xFF));
        }
        // Everything else is the image's, which itself stays as it was.
        EXPECT_EQ(page, ExpectedPage(before.data(), before.size(), 2));
        EXPECT_EQ(std::vector<u8>(image, image + window.page_bytes()), before);
    }
}

TEST(SkipSns, ProgramAndVerifyGetTheRecomputedPage)
{
    SchemeBench bench(Partitions({{0, 100}}));
    auto scheme = bench.construct(269);
    scheme->Initialize();
    ImageWindow window(*scheme, 1);
    u8* image = window.page(0, 0);
    const std::vector<u8> expected = ExpectedPage(image, window.page_bytes(), 2);
    for (const char* pass : {"program", "verify"}) {
        bench.dbg().clear();
        BadBlockMgr::DATA_MODE_E mode{};
        u8* data[4] = {};
        scheme->PageDataGet(0, 0, mode, data, window.info());
        EXPECT_EQ(std::vector<u8>(data[0], data[0] + window.page_bytes()), expected) << pass;
        for (int s = 1; s < 4; ++s)
            EXPECT_EQ(data[s], image) << pass;
        EXPECT_EQ(bench.dbg().text(), "update ECC : block = 0, page = 0\n") << pass;
    }
    // One byte that is not 0xFF makes a page worth its parity.
    std::fill_n(image, window.page_bytes(), u8{0xFF});
    image[3000 - 1056] = 0x7F;
    BadBlockMgr::DATA_MODE_E mode{};
    u8* data[4] = {};
    scheme->PageDataGet(0, 0, mode, data, window.info());
    EXPECT_EQ(std::vector<u8>(data[0], data[0] + window.page_bytes()), ExpectedPage(image, window.page_bytes(), 2));
}

TEST(SkipSns, PartitionPages)
{
    struct Case {
        Parts parts;
        std::vector<std::pair<u32, u32>> pages; // (block, page) recomputed
        std::string sector_lines;
    };
    const Case cases[] = {
        {{{0, 100}}, {{0, 0}}, "PROGRAM_SECTOR_OP = 0\n"},
        {{{0, kW}}, {{0, 0}, {0, 1}}, "PROGRAM_SECTOR_OP = 0\n"},
        // A partition larger than one page's main area is not used.
        {{{0, kW + 1}}, {}, "PROGRAM_SECTOR_OP = 0\n"},
        // The last page of block 5 and the first of block 6, wherever Start lies in its page.
        {{{5 * kB + 63 * kW + 7, kW}}, {{5, 63}, {6, 0}}, "PROGRAM_SECTOR_OP = 5\nPROGRAM_SECTOR_OP = 6\n"},
        {{{kUnused, 100}, {kB + 3 * kW, 0}}, {{1, 3}}, "PROGRAM_SECTOR_OP = 1\n"},
        {{}, {}, ""},
    };
    for (const Case& c : cases) {
        SchemeBench bench(Partitions(c.parts));
        auto scheme = bench.construct(269);
        bench.dbg().clear();
        scheme->Initialize();
        EXPECT_EQ(bench.host().commits(), 1);
        const std::string dbg = bench.dbg().text();
        const std::size_t first = dbg.find("PROGRAM_SECTOR_OP");
        EXPECT_EQ(first == std::string::npos ? "" : dbg.substr(first), c.sector_lines);
        ImageWindow window(*scheme, 8);
        EXPECT_EQ(RecomputedPages(*scheme, window, 8), c.pages) << c.sector_lines;
    }
}

TEST(SkipSns, BlankPagesAreWrittenAsTheImageHoldsThem)
{
    // Partition 1 covers block 0 page 63 and block 1 page 0; partition 2 block 1 page 0 alone.
    const std::pair<Parts, std::string> cases[] = {
        {{{kB, 0}}, "SN Data is blank : block = 1, page = 0\n"},
        // The first partition holding the page decides: it spans two blocks, so no line.
        {{{63 * kW, kW}, {kB, 0}}, ""},
    };
    for (const auto& [parts, line] : cases) {
        SchemeBench bench(Partitions(parts));
        auto scheme = bench.construct(269);
        scheme->Initialize();
        ImageWindow window(*scheme, 2);
        std::fill_n(window.page(1, 0), window.page_bytes(), u8{0xFF});
        bench.dbg().clear();
        BadBlockMgr::DATA_MODE_E mode{};
        u8* data[4] = {};
        scheme->PageDataGet(1, 0, mode, data, window.info());
        EXPECT_EQ(data[0], window.page(1, 0));
        EXPECT_EQ(bench.dbg().text(), line);
    }
}

TEST(SkipSns, Errors)
{
    auto geometry = [](u32 page_size, u32 spare_words, u32 pages = 64) {
        Geometry g;
        g.page_size = page_size;
        g.spare_words = spare_words;
        g.pages_per_blk = pages;
        return g;
    };
    const std::string layout = "Page layout does not fit the SNS ECC units";
    const std::tuple<Geometry, sim::Settings, std::string> cases[] = {
        {geometry(512, 16), Partitions({}), layout},   // main area not a multiple of 1024 bytes
        {geometry(2048, 32), Partitions({}), layout},  // 16 spare bytes per unit
        {geometry(0, 128), Partitions({}), layout},
        {geometry(2048, 128, 0), Partitions({}), layout},
        {Geometry{}, [] { sim::Settings s = Partitions({}); s.erase("SNS Partition 3 Size"); return s; }(),
         "Missing parameter: SNS Partition 3 Size"},
    };
    for (const auto& [g, settings, message] : cases) {
        SchemeBench bench(settings);
        auto scheme = bench.construct(269, g);
        skiptest::ExpectHostError(skiptest::HostErrorOf([&] { scheme->Initialize(); }), 553, kFile, message, message);
    }
    // 64 spare bytes are enough for two units.
    SchemeBench fits(Partitions({}));
    fits.construct(269, geometry(2048, 64))->Initialize();
}

TEST(SkipSns, NoHostMemory)
{
    SchemeBench bench(Partitions({}));
    auto scheme = bench.construct(269);
    bench.settings().set_number("sim.alloc_fail_at", bench.host().alloc_count() + 1);
    skiptest::ExpectHostError(skiptest::HostErrorOf([&] { scheme->Initialize(); }), 553, kFile,
                              "Not Enough Available Memory.", "no host memory");
}

TEST(SkipSns, MapsAndCountsAsThePlainSkip)
{
    skiptest::ExpectPlacement({269, {}, BadBlocks{{{2, 3}, {}, {}, {}}}, 2008, {{2, {4, 2, 2, 2}}}}, Partitions({}));
    skiptest::ExpectUnit({269, "Skip SNS", kFile, "BBMgr_Skip: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"}, {},
                         Partitions({{0, 100}}));
}
