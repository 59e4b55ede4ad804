// "USTRANI" (id 218): replacements from the top of the reserve downwards, the block maps, the map
// page with its complemented SmartMedia code, the socket failures and the layout checks.
#include <utility>

#include <gtest/gtest.h>

#include "schemes/reserved_area/reserve_bench.h"
#include "support/HexBytes.h"

using namespace reservetest;
using sim::FailRecord;
using testsupport::Hex;
using testsupport::host_error;

namespace {
constexpr const char* kFile = "..\\BBMgr_UstraniTelecom";

Geometry Ustrani(u32 blocks, u32 max_bad = 40)
{
    Geometry g = testsupport::WithMaxBad(max_bad);
    g.dev_blocks = g.img_blocks = blocks;
    return g;
}

struct Bench {
    explicit Bench(const Geometry& geometry) : g(geometry), s(bench.construct(218, g)), image(g) { s->Initialize(); }
    // The page handed out for page 0 of a map block in one socket.
    Page map(u32 block, int socket)
    {
        image.info().set_img_offset(u64{block} * g.pages_per_blk * PageBytes(g)); // the window holds that block
        const Handed h = PageOf(*s, image, block, 0);
        EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        return Bytes(h.data[socket], g);
    }
    // A map page: `head`, then 0xFF, with `code` at spare bytes 6 to 8.
    Page expected(const std::string& head, const std::string& code) const
    {
        Page p(PageBytes(g), 0xFF);
        const Page h = Hex(head);
        std::copy(h.begin(), h.end(), p.begin());
        const Page c = Hex(code);
        std::copy(c.begin(), c.end(), p.begin() + MainBytes(g) + 6);
        return p;
    }

    Geometry g;
    SchemeBench bench;
    testsupport::SchemePtr<> s;
    Block0 image;
};
} // namespace

TEST(Ustrani, MapPagesAndReplacements)
{
    Bench b(Ustrani(1024));
    ASSERT_FALSE(Evaluate(*b.s, BadBlocks{{{7, 300}, {7, 300, 1021}, {}, {1002}}}));
    // Socket 0: 7 takes 1021 and 300 takes 1020.
    const Page zero = b.expected("81 7E 02 00 07 00 FD 03 2C 01 FC 03", "A9 AA 5A");
    EXPECT_EQ(b.map(1022, 0), zero);
    EXPECT_EQ(b.map(1023, 0), zero);
    EXPECT_EQ(PhysicalOf(*b.s, 7, 0), 1021u);
    EXPECT_EQ(PhysicalOf(*b.s, 300, 0), 1020u);
    EXPECT_EQ(PhysicalOf(*b.s, 7, 2), 7u); // that socket only
    // Socket 1: the bad reserve block 1021 is stepped over and counted; it gets no replacement.
    EXPECT_EQ(b.map(1023, 1), b.expected("81 7E 03 00 07 00 FC 03 2C 01 FB 03 FD 03 00 00", "A5 AA 66"));
    EXPECT_EQ(PhysicalOf(*b.s, 7, 1), 1020u);
    EXPECT_EQ(PhysicalOf(*b.s, 300, 1), 1019u);
    EXPECT_EQ(PhysicalOf(*b.s, 1021, 1), 1021u);
    // Socket 2: no bad blocks.
    EXPECT_EQ(b.map(1022, 2), b.expected("81 7E 00 00", "FF FF FF"));
    // Socket 3: the reserve's first block counts as a user block.
    EXPECT_EQ(b.map(1022, 3), b.expected("81 7E 01 00 EA 03 FD 03", "AA AA 56"));
    EXPECT_EQ(PhysicalOf(*b.s, 1002, 3), 1021u);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(PhysicalOf(*b.s, 1022, s), 1022u);
        EXPECT_EQ(PhysicalOf(*b.s, 1023, s), 1023u);
    }
    // Other pages of the map blocks are the image's, for all sockets at once.
    b.image.info().set_img_offset(u64{1023} * b.g.pages_per_blk * PageBytes(b.g));
    const Handed other = PageOf(*b.s, b.image, 1023, 1);
    EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(other.data[0], b.image.page_p(1));
    EXPECT_TRUE(b.bench.host().failures().empty());
}

TEST(Ustrani, ProgramListAndLayout)
{
    {
        Bench b(Ustrani(1024));
        sim::SimHost& host = b.bench.host();
        EXPECT_EQ(host.SectorSelectGet(1, 1001), 1);
        for (u32 block = 1002; block <= 1021; ++block)
            EXPECT_EQ(host.SectorSelectGet(1, block), 0) << block;
        EXPECT_EQ(host.SectorSelectGet(1, 1022), 1);
        EXPECT_EQ(host.SectorSelectGet(1, 1023), 1);
        EXPECT_EQ(b.s->NumBlocksProgGet(), 1024u);
        EXPECT_EQ(b.s->m_blk_bad_max, 20u); // lowered to the reserve's size
        const auto& events = host.events();
        EXPECT_NE(std::find(events.begin(), events.end(), "Device Total Blocks=1024, Reserved Area Blocks = 20"),
                  events.end());
        EXPECT_NE(std::find(events.begin(), events.end(), "User Block Start=0"), events.end());
    }

    // The map blocks are the last two blocks on every device size.
    for (const u32 blocks : {2048u, 1500u}) {
        Bench other(Ustrani(blocks));
        ASSERT_FALSE(Evaluate(*other.s, BadBlocks{{{9}, {}, {}, {}}}));
        EXPECT_EQ(PhysicalOf(*other.s, blocks - 2, 0), blocks - 2) << blocks;
        EXPECT_EQ(PhysicalOf(*other.s, blocks - 1, 0), blocks - 1) << blocks;
        EXPECT_EQ(PhysicalOf(*other.s, 9, 0), blocks - 3) << blocks;
        EXPECT_EQ(other.map(blocks - 1, 0)[2], 1) << blocks;
        // The map page replaces the image's page 0 of both map blocks, and no other image page.
        EXPECT_TRUE(other.s->ImagePageReplaced(blocks - 2, 0)) << blocks;
        EXPECT_TRUE(other.s->ImagePageReplaced(blocks - 1, 0)) << blocks;
        const std::pair<u32, u32> kept[] = {{blocks - 2, 1}, {blocks - 1, other.g.pages_per_blk - 1}, {blocks - 3, 0}, {9, 0}, {0, 0}};
        for (const auto& [block, page] : kept)
            EXPECT_FALSE(other.s->ImagePageReplaced(block, page)) << blocks << " " << block << " " << page;
    }
}

TEST(Ustrani, SocketFailures)
{
    // A bad map block fails that socket only; the power-up goes on.
    {
        Bench b(Ustrani(1024));
        b.bench.host().clear_records();
        ASSERT_FALSE(Evaluate(*b.s, BadBlocks{{{5}, {1022}, {}, {1023}}}));
        const auto& events = b.bench.host().events();
        EXPECT_NE(std::find(events.begin(), events.end(), "Map block 1022 is bad on Skt3"), events.end());
        EXPECT_NE(std::find(events.begin(), events.end(), "Map block 1023 is bad on Skt1"), events.end());
        EXPECT_EQ(b.bench.host().failures(),
                  (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}, {AlgorithmTypes::READ, 0x8, 0, 1}}));
        EXPECT_EQ(PhysicalOf(*b.s, 5, 0), 1021u);
        EXPECT_EQ(PhysicalOf(*b.s, 1022, 1), 1022u);
    }
    // 21 bad blocks: more than the lowered maximum, the base evaluation fails the socket.
    {
        Bench b(Ustrani(1024));
        b.bench.host().clear_records();
        BadBlocks bad;
        for (u32 k = 0; k < 21; ++k)
            bad[0].push_back(10 + k);
        ASSERT_FALSE(Evaluate(*b.s, bad));
        EXPECT_EQ(b.bench.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x1, 0, 1}}));
        EXPECT_EQ(b.bench.host().events().back().rfind("To many bad blocks on Skt4", 0), 0u);
    }
    // 20 bad user blocks and 19 candidates (1003 to 1021): the last one is left without a
    // replacement, keeps its own number, and its socket fails with the base evaluation's line.
    {
        Bench b(Ustrani(1024));
        b.bench.host().clear_records();
        BadBlocks bad;
        for (u32 k = 0; k < 20; ++k)
            bad[2].push_back(100 + k);
        ASSERT_FALSE(Evaluate(*b.s, bad));
        EXPECT_EQ(b.bench.host().events().back(), "To many bad blocks on Skt2, need:21 blocks");
        EXPECT_EQ(b.bench.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x4, 0, 1}}));
        EXPECT_EQ(PhysicalOf(*b.s, 100, 2), 1021u);
        EXPECT_EQ(PhysicalOf(*b.s, 118, 2), 1003u);
        EXPECT_EQ(PhysicalOf(*b.s, 119, 2), 119u);
        EXPECT_EQ(b.map(1022, 2)[2], 19); // the 19 candidates consumed
    }
    // With the host asking to stop, the evaluation answers true.
    {
        sim::Settings settings;
        settings.set_number("sim.fail_policy", 1);
        SchemeBench bench(settings);
        auto s = bench.construct(218, Ustrani(1024));
        s->Initialize();
        BadBlocks bad;
        for (u32 k = 0; k < 20; ++k)
            bad[1].push_back(100 + k);
        EXPECT_TRUE(Evaluate(*s, bad));
    }
}

TEST(Ustrani, InitializeRefusals)
{
    Geometry wide = Ustrani(1024);
    wide.page_size = 1024;
    wide.spare_words = 64;
    wide.dev_width_bits = 16;
    Geometry small_spare = Ustrani(1024);
    small_spare.page_size = 512;
    small_spare.spare_words = 16;
    Geometry over = Ustrani(1024);
    over.img_blocks = 1025;
    const std::string bus = "Only 8bit devices with 64 spare bytes supportted by this BBM";
    struct Case {
        const char* what;
        Geometry g;
        std::string message;
    };
    const Case cases[] = {
        {"image above the device", over, "Image blks exceed device blks"},
        {"one block", Ustrani(1), "RBA area exceeds device size."},
        {"two blocks", Ustrani(2), "UBA start block is in RBA area."},
        {"16-bit bus", wide, bus},
        {"16 spare bytes", small_spare, bus},
    };
    for (const Case& c : cases) {
        SchemeBench bench;
        auto s = bench.construct(218, c.g);
        ExpectError(host_error([&] { s->Initialize(); }), 553, kFile, c.message, c.what);
    }

    // A refused allocation, here the last one of Initialize.
    u32 allocations = 0;
    {
        SchemeBench bench;
        auto s = bench.construct(218, Ustrani(1024));
        const u32 before = bench.host().alloc_count();
        s->Initialize();
        allocations = bench.host().alloc_count() - before;
    }
    SchemeBench bench;
    auto s = bench.construct(218, Ustrani(1024));
    bench.settings().set_number("sim.alloc_fail_at", bench.host().alloc_count() + allocations);
    ExpectError(host_error([&] { s->Initialize(); }), 553, kFile, "No Enough memory allocated\n", "allocation");
}
