// The Boot Rom scheme (id 225): its reserve settings and checks, replacements top-down or
// bottom-up, and the table page with the boot ROM's parity on both bus widths.
#include <gtest/gtest.h>

#include "ecc/BootRomEcc.h"
#include "schemes/reserved_area/relocation_core.h"
#include "schemes/reserved_area/reserve_bench.h"

using namespace reservetest;
using sim::FailRecord;
using testsupport::host_error;

namespace {
constexpr const char* kFile = "..\\BBMgr_BootRom";

// Only the listed keys are set, so a key left out counts as missing, which the "reserve missing"
// and "no direction" cases rely on.
sim::Settings Rba(std::initializer_list<std::pair<const char*, u32>> values)
{
    sim::Settings s;
    for (const auto& [k, v] : values)
        s.set_number(k, v);
    return s;
}

// Holds a scheme that has already passed Initialize, for tests of what follows. Settings that
// Initialize refuses can't go through here, because the error would leave the constructor.
struct BootRom {
    BootRom(sim::Settings settings, const Geometry& geometry = LargePage())
        : g(geometry), bench(std::move(settings)), s(bench.construct(225, g)), image(g)
    {
        s->Initialize();
        // Drops what Initialize recorded, so that later checks of events and failures see the
        // bad-block evaluation alone.
        bench.host().clear_records();
    }
    // Reports the bad blocks of all four sockets before the notify call that evaluates them. False
    // means the job goes on, even when a single socket has failed with too many bad blocks.
    bool evaluate(const BadBlocks& bad)
    {
        SchemeBench::report(*s, bad);
        return s->BadBlocksReadNotify();
    }
    // The scheme translates for four sockets in one call; this picks one. The socket is an index
    // from 0, while messages count the other way: index 2 is DUT2 and index 3 is DUT1.
    u32 translate(u32 logical, int socket)
    {
        std::array<u32, 4> p{};
        s->BlockNumTranslate(logical, p.data());
        return p[static_cast<std::size_t>(socket)];
    }
    // The table sits in the last page of block 0, page 63 of 64.
    Page table(int socket) { return Bytes(PageOf(*s, image, 0, g.pages_per_blk - 1).data[socket], g); }

    // The order of these members matters: the scheme is constructed from the bench and the
    // geometry, so both must be declared before it, and it is destroyed before them.
    Geometry g;
    SchemeBench bench;
    testsupport::SchemePtr<> s;
    Block0 image;
};

// The table page: the table head, 0xFF to the reserve's end, the image, and the parity of the
// page buffer as it stands, reversed (pairs exchanged on 16-bit).
Page Expected(const Page& head, const Page& image_page, u32 reserve, u32 main, bool wide)
{
    Page p = TablePage(head, image_page, reserve);
    u8 parity[30];
    // The parity is taken before any of it is stored, so head, fill and image must already be in
    // place.
    CalBootRomEcc(p.data(), parity);
    // The 30 bytes fill main + 32 to main + 61. On 8 bits parity[29] lands at main + 32; on 16
    // bits k ^ 1 puts it at main + 33 and parity[28] at main + 32.
    for (u32 k = 0; k < 30; ++k)
        p[main + 32 + (wide ? k ^ 1 : k)] = parity[29 - k];
    return p;
}
} // namespace

TEST(BootRom, SettingsAndTheirChecks)
{
    struct Case {
        const char* what;
        sim::Settings settings;
        Geometry g;
        std::string message; // empty: passes
    };
    Geometry short_page = LargePage();
    short_page.page_size = 2000;
    Geometry small_image = LargePage();
    small_image.img_blocks = 1000;
    // The limits in numbers: 511 entries of 4 bytes after a 4-byte head take 4 + 2044 = 2048
    // bytes, the whole main area. A start of 2009 with 40 blocks ends at 2049, past the 2048
    // blocks. Start 1000 passes once the image is cut to 1000 blocks.
    const Case cases[] = {
        {"build's device", Rba({{"RBA area: Number of blocks", 40}}), Geometry{},
         "Only Large page devices supportted by this BBM now"},
        {"page under 2080 bytes", Rba({{"RBA area: Number of blocks", 40}}), short_page,
         "Only Large page devices supportted by this BBM now"},
        {"reserve missing", {}, LargePage(), "Missed Special Feature 'RBA area: Number of blocks'"},
        {"reserve above the device", Rba({{"RBA area: Number of blocks", 2049}}), LargePage(),
         "the value of 'RBA area: Number of blocks' is over range!"},
        {"table fills the main area", Rba({{"RBA area: Number of blocks", 511}}), LargePage(),
         "No Enough space for the BB table\n"},
        {"start past the device", Rba({{"RBA area: Number of blocks", 40}, {"RBA area: Start block", 2009}}),
         LargePage(), "the value of 'RBA area: Start block' is over range!"},
        {"start below the image", Rba({{"RBA area: Number of blocks", 40}, {"RBA area: Start block", 2007}}),
         LargePage(), "the value of 'RBA area: Start block' is over range!"},
        {"start above a small image", Rba({{"RBA area: Number of blocks", 40}, {"RBA area: Start block", 1000}}),
         small_image, ""},
    };
    for (const Case& c : cases) {
        SchemeBench bench(c.settings);
        auto s = bench.construct(225, c.g);
        if (c.message.empty()) {
            // No expectation is needed, since an error raised here fails the test by itself.
            s->Initialize();
            continue;
        }
        ExpectError(host_error([&] { s->Initialize(); }), 553, kFile, c.message, c.what);
    }

    SchemeBench bench(Rba({{"RBA area: Number of blocks", 40}}));
    auto s = bench.construct(225, LargePage());
    bench.host().clear_records();
    // Read ahead of Initialize, so construction alone must have set it; 2% of 2048 is 40.96, cut
    // to 40.
    EXPECT_EQ(dynamic_cast<reserved_area::RelocationCore&>(*s).m_rba_blocks, 40u); // 2% of the device
    s->Initialize();
    EXPECT_EQ(bench.host().commits(), 1);
    // 2048 - 40 = 2008, so block 2007 is the last one selected and 2008, the first of the reserve,
    // is not.
    EXPECT_EQ(bench.host().SectorSelectGet(1, 2007), 1);
    EXPECT_EQ(bench.host().SectorSelectGet(1, 2008), 0);
    EXPECT_EQ(s->NumBlocksProgGet(), 2008u);
}

TEST(BootRom, DirectionOfTheReplacements)
{
    struct Case {
        const char* what;
        sim::Settings settings;
        u32 for5, for2047;
    };
    // Top-down, 2047 is itself bad, so block 5 takes 2046 and the entry for 2047 gets 2045.
    // Bottom-up starts at 2048 - 40 = 2008. A missing direction or 1 goes down; 0 and 2 go up.
    const Case cases[] = {
        {"top-down (no direction)", Rba({{"RBA area: Number of blocks", 40}}), 2046, 2045},
        {"direction 1", Rba({{"RBA area: Number of blocks", 40}, {"Reserved block direction", 1}}), 2046, 2045},
        {"direction 0", Rba({{"RBA area: Number of blocks", 40}, {"Reserved block direction", 0}}), 2008, 2009},
        {"direction 2", Rba({{"RBA area: Number of blocks", 40}, {"Reserved block direction", 2}}), 2008, 2009},
        {"bottom-up from 2008",
         Rba({{"RBA area: Number of blocks", 40}, {"Reserved block direction", 0}, {"RBA area: Start block", 2008}}),
         2008, 2009},
    };
    for (const Case& c : cases) {
        BootRom b(c.settings);
        ASSERT_FALSE(b.evaluate(BadBlocks{{{}, {5, 2047}, {}, {}}})) << c.what;
        EXPECT_EQ(b.translate(5, 1), c.for5) << c.what;
        EXPECT_EQ(b.translate(5, 0), 5u) << c.what;
        // Little-endian words: mark, count 2, then the pairs. 2046 is 0x07FE, stored FE 07. The
        // bad reserve block 2047 is listed with 0xFFFF, although the core holds a replacement for
        // it, checked below.
        const Page head = {0x4E, 0x52, 0x02, 0x00, 0x05, 0x00, static_cast<u8>(c.for5 & 0xFF),
                           static_cast<u8>(c.for5 >> 8), 0xFF, 0x07, 0xFF, 0xFF};
        EXPECT_EQ(b.table(1), Expected(head, b.image.page(63), 40, 2048, false)) << c.what;
        auto& core = dynamic_cast<reserved_area::RelocationCore&>(*b.s);
        EXPECT_EQ(core.m_replace_blk_p[1][1], c.for2047) << c.what;
    }
}

TEST(BootRom, SixteenBitTablePage)
{
    BootRom b(Rba({{"RBA area: Number of blocks", 40}}), LargePage(16));
    ASSERT_FALSE(b.evaluate(BadBlocks{{{5, 2047}, {}, {}, {}}}));
    // The same words as on 8 bits, but with the high byte first: 2046 is 07 FE.
    const Page head = {0x52, 0x4E, 0x00, 0x02, 0x00, 0x05, 0x07, 0xFE, 0x07, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(b.table(0), Expected(head, b.image.page(63), 40, 2048, true));
    // A socket without bad blocks still gets a table, with count 0.
    EXPECT_EQ(b.table(3), Expected({0x52, 0x4E, 0x00, 0x00}, b.image.page(63), 40, 2048, true));
}

TEST(BootRom, CountsAndReads)
{
    // R listed blocks pass, one more fails that socket only.
    {
        BootRom b(Rba({{"RBA area: Number of blocks", 2}}));
        ASSERT_FALSE(b.evaluate(BadBlocks{{{3, 4}, {}, {7, 8, 9}, {}}}));
        EXPECT_EQ(b.bench.host().events(),
                  std::vector<std::string>{"Found too many bad blocks: 3, on DUT2, max allowed is 2 \n"});
        EXPECT_EQ(b.bench.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x4, 0, 1}}));
        // Top-down from 2047: block 3 takes 2047 and block 4 takes 2046, which uses up the reserve
        // of two.
        EXPECT_EQ(b.translate(4, 0), 2046u);
        // The failed socket keeps its blocks unmoved and, below, is handed no page data.
        EXPECT_EQ(b.translate(7, 2), 7u);
        const Handed h = PageOf(*b.s, b.image, 0, 63);
        EXPECT_EQ(h.data[2], nullptr);
        // For a read the table page is not built: page 63 comes straight from the image.
        u8* dest = nullptr;
        b.s->PageDataGetRead(0, 63, dest, b.image.info());
        EXPECT_EQ(dest, b.image.page_p(63));
        // 2048 - 2 = 2046 is the first reserve block, and asking for its page data is an error.
        ExpectError(host_error([&] { PageOf(*b.s, b.image, 2046, 0); }), 40, kFile, "", "block 2046");
    }

    // Bottom-up past the device's end: the count line.
    BootRom up(Rba({{"RBA area: Number of blocks", 2}, {"Reserved block direction", 0}}));
    // The reserve is 2046 and 2047. Block 5 skips the bad 2046 and takes 2047, so the entry for
    // 2046 would need block 2048. The socket fails although its count of 2 is within the maximum.
    ASSERT_FALSE(up.evaluate(BadBlocks{{{}, {}, {}, {5, 2046}}}));
    EXPECT_EQ(up.bench.host().events(),
              std::vector<std::string>{"Found too many bad blocks: 2, on DUT1, max allowed is 2 \n"});
}

TEST(BootRom, TableOnlyForEightAndSixteenBitBuses)
{
    Geometry g = LargePage();
    // 512 + 16 words of 4 bytes make 2112 bytes, enough for the page-size check in Initialize, so
    // the bus width is refused only when the bad blocks are evaluated.
    g.page_size = 512;
    g.spare_words = 16;
    g.dev_width_bits = 32;
    BootRom b(Rba({{"RBA area: Number of blocks", 40}}), g);
    SchemeBench::report(*b.s, BadBlocks{});
    ExpectError(host_error([&] { b.s->BadBlocksReadNotify(); }), 553, kFile, "Not Supportted A\n", "32-bit bus");
}
