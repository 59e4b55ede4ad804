// "MTK_MTD_MP" (id 214): replacements from the device's top, the two map blocks at the bottom of
// the reserve, and the map pages with their checksums.
#include <gtest/gtest.h>

#include "schemes/reserved_area/reserve_bench.h"

using namespace reservetest;
using testsupport::host_error;

namespace {
constexpr const char* kFile = "..\\BBMgr_QY_ZOFFS";
constexpr u32 D = 2048;

struct Zoffs {
    explicit Zoffs(u32 max_bad, u32 img_blocks = D) : g(WithMax(max_bad, img_blocks)), s(bench.construct(214, g)), image(g)
    {
        s->Initialize();
    }
    static Geometry WithMax(u32 max_bad, u32 img_blocks)
    {
        Geometry g = testsupport::WithMaxBad(max_bad);
        g.img_blocks = img_blocks;
        return g;
    }
    bool evaluate(const BadBlocks& bad) { return Evaluate(*s, bad); }
    u32 translate(u32 logical, int socket) { return PhysicalOf(*s, logical, socket); }
    // Page 0 of logical map block `copy` (1 or 2) of one socket, its first 512 bytes.
    Page map(int copy, int socket)
    {
        const u32 block = s->NumBlocksProgGet() - g.blk_bad_max - static_cast<u32>(copy);
        image.info().set_img_offset(u64{block} * g.pages_per_blk * PageBytes(g)); // the window holds that block
        const Handed h = PageOf(*s, image, block, 0);
        EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        Page whole = Bytes(h.data[socket], g);
        for (std::size_t i = 512; i < whole.size(); ++i)
            EXPECT_EQ(whole[i], 0xFF) << "byte " << i;
        return Page(whole.begin(), whole.begin() + 512);
    }

    Geometry g;
    SchemeBench bench;
    testsupport::SchemePtr<> s;
    Block0 image;
};

Page Slot(const Page& map, u32 k) { return Page(map.begin() + 12 + 4 * k, map.begin() + 16 + 4 * k); }
Page Tail(const Page& map) { return Page(map.begin() + 508, map.end()); }
const Page kFree = {0xFF, 0xFF, 0xFF, 0x00};
const Page kMap = {0xFC, 0xFF, 0xFF, 0x00};
const Page kBad = {0xF9, 0xFF, 0xFF, 0x00};
} // namespace

TEST(Zoffs, NoBadBlocksPinsBothPages)
{
    Zoffs z(0);
    EXPECT_EQ(z.bench.host().SectorSelectGet(1, 2046), 1);
    EXPECT_EQ(z.bench.host().SectorSelectGet(1, 2047), 1);
    ASSERT_FALSE(z.evaluate(BadBlocks{}));
    for (int s = 0; s < 4; ++s) {
        const Page two = z.map(2, s);
        const Page one = z.map(1, s);
        EXPECT_EQ(Page(two.begin(), two.begin() + 12), (Page{0x0E, 0xC7, 0xB3, 0x5D, 1, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(Slot(two, 0), kMap);
        EXPECT_EQ(Slot(two, 1), kMap);
        for (u32 k = 2; k < 120; ++k)
            EXPECT_EQ(Slot(two, k), (Page{0xFF, 0xFF, 0xFF, 0xFF})) << k;
        EXPECT_EQ(Page(two.begin() + 492, two.begin() + 508), Page(16, 0x00));
        EXPECT_EQ(Tail(two), (Page{0x91, 0xC6, 0xB3, 0x5F}));
        EXPECT_EQ(Tail(one), (Page{0x90, 0xC6, 0xB3, 0x5F}));
        EXPECT_EQ(one[4], 0);
        EXPECT_TRUE(std::equal(one.begin() + 5, one.begin() + 508, two.begin() + 5));
    }
    EXPECT_EQ(z.translate(2046, 0), 2046u);
    EXPECT_EQ(z.translate(2047, 3), 2047u);
    // Other pages of the map blocks are the image's.
    const Handed other = PageOf(*z.s, z.image, 2047, 1);
    EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(other.data[2], z.image.page_p(1));
}

TEST(Zoffs, ReplacementsAndMapBlocks)
{
    Zoffs z(10); // reserve 2036..2047
    const u32 rsv = 2036;
    ASSERT_FALSE(z.evaluate(BadBlocks{{{5, 9}, {rsv}, {5, 2047}, {5, 9, 2046, 2047}}}));
    // Socket 0: 5 and 9 take the top two blocks.
    EXPECT_EQ(z.translate(5, 0), D - 1);
    EXPECT_EQ(z.translate(9, 0), D - 2);
    Page m = z.map(2, 0);
    EXPECT_EQ(Slot(m, 11), (Page{0x05, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Slot(m, 10), (Page{0x09, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Slot(m, 0), kMap);
    EXPECT_EQ(Slot(m, 1), kMap);
    EXPECT_EQ(Slot(m, 2), kFree);
    // Socket 1: the first reserve block bad moves both map blocks up.
    EXPECT_EQ(z.translate(2036, 1), 2037u); // logical map block 2 = 2048 - 10 - 2
    EXPECT_EQ(z.translate(2037, 1), 2038u); // logical map block 1
    m = z.map(2, 1);
    EXPECT_EQ(Slot(m, 0), kBad);
    EXPECT_EQ(Slot(m, 1), kMap);
    EXPECT_EQ(Slot(m, 2), kMap);
    // Socket 2: the top block bad: block 5 takes D - 2.
    EXPECT_EQ(z.translate(5, 2), D - 2);
    m = z.map(2, 2);
    EXPECT_EQ(Slot(m, 11), kBad);
    EXPECT_EQ(Slot(m, 10), (Page{0x05, 0x00, 0x00, 0x00}));
    // Socket 3: a run of two bad blocks at the top is stepped over.
    EXPECT_EQ(z.translate(5, 3), D - 3);
    EXPECT_EQ(z.translate(9, 3), D - 4);
    // The checksum is the sum of the page's own words in both copies.
    for (int copy = 1; copy <= 2; ++copy) {
        const Page p = z.map(copy, 3);
        u32 sum = 0;
        for (std::size_t i = 0; i < 508; i += 4)
            sum += u32{p[i]} | u32{p[i + 1]} << 8 | u32{p[i + 2]} << 16 | u32{p[i + 3]} << 24;
        EXPECT_EQ(Tail(p), (Page{static_cast<u8>(sum), static_cast<u8>(sum >> 8), static_cast<u8>(sum >> 16),
                                 static_cast<u8>(sum >> 24)}));
    }
}

TEST(Zoffs, SmallImageKeepsTheMapBlocksAtTheDeviceEnd)
{
    Zoffs z(4, 1000);
    ASSERT_FALSE(z.evaluate(BadBlocks{}));
    EXPECT_EQ(z.translate(995, 0), 2043u); // logical map block 1 = 1000 - 4 - 1
    EXPECT_EQ(z.translate(994, 0), 2042u); // map block 2: the reserve's first block
    EXPECT_EQ(z.translate(2045, 0), 2045u);
    EXPECT_EQ(z.bench.host().SectorSelectGet(1, 995), 1);
    EXPECT_EQ(z.bench.host().SectorSelectGet(1, 994), 1);
}

TEST(Zoffs, TooManyBadBlocksAllowed)
{
    struct Case {
        u32 max_bad;
        u32 dev_blocks;
        bool refused;
    };
    const Case cases[] = {{118, D, false}, {119, D, true}, {121, D, true}, {10, 13, false}, {10, 12, true}};
    for (const Case& c : cases) {
        SchemeBench bench;
        Geometry g = testsupport::WithMaxBad(c.max_bad);
        g.dev_blocks = g.img_blocks = c.dev_blocks;
        auto s = bench.construct(214, g);
        if (!c.refused) {
            s->Initialize();
            continue;
        }
        ExpectError(host_error([&] { s->Initialize(); }), 553, kFile, "Too many bad block allowed",
                    std::to_string(c.max_bad));
    }
    SchemeBench bench;
    auto s = bench.construct(214, testsupport::WithMaxBad(119));
    EXPECT_THROW(s->Initialize(), sim::HostError);
    EXPECT_EQ(bench.host().events().back(),
              "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #119\n");
}
