// "Skip with BB list" (id 101): the count's low byte at byte 41 of the image's page 0, the
// 16-bit big-endian list in page 1, and the errors in the unit's own name.
#include "schemes/bbt/bbt_bench.h"

using namespace bbttest;

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_BBList";

Geometry MaxBad(u32 max_bad, u32 blocks = 2048)
{
    Geometry g;
    g.dev_blocks = blocks;
    g.img_blocks = blocks;
    g.blk_bad_max = max_bad;
    return g;
}
} // namespace

TEST(SkipBBList, NoBadBlocks)
{
    Scheme f(101, MaxBad(40));
    ASSERT_FALSE(Evaluate(*f.s, BadBlocks{}));
    ImageBlock image(f.g, 0);
    Page page0 = image.page(0);
    ASSERT_NE(page0[41], 0);
    page0[41] = 0;
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(f.socket_page(0, 0, s), page0) << s;
        EXPECT_EQ(f.socket_page(0, 1, s), Page(PageBytes(f.g), 0xFF)) << s;
    }
    const Handed other = PageOf(*f.s, image, 0, 2);
    EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(other.data[1], image.page_p(2));
}

// 300 bad blocks: byte 41 holds 300 mod 256 = 44, page 1 all 300 entries.
TEST(SkipBBList, ThreeHundredBadBlocks)
{
    Scheme f(101, MaxBad(300));
    BadBlocks bad;
    for (u32 b = 10; b < 310; ++b)
        bad[1].push_back(b * 3);
    bad[2] = {0x102, 7};
    ASSERT_FALSE(Evaluate(*f.s, bad));
    EXPECT_EQ(f.socket_page(0, 0, 1)[41], 44);
    EXPECT_EQ(f.socket_page(0, 0, 2)[41], 2);
    Page list;
    for (const u32 b : bad[1]) {
        list.push_back(static_cast<u8>(b >> 8));
        list.push_back(static_cast<u8>(b));
    }
    EXPECT_EQ(f.socket_page(0, 1, 1), Padded(list, PageBytes(f.g)));
    EXPECT_EQ(f.socket_page(0, 1, 2), Padded(Hex("00 07 01 02"), PageBytes(f.g)));
    EXPECT_EQ(PhysicalOf(*f.s, 0, 2), 0u);
    EXPECT_EQ(PhysicalOf(*f.s, 7, 2), 8u);
    EXPECT_EQ(f.s->NumBlocksProgGet(), 1748u);
}

TEST(SkipBBList, Errors)
{
    // 2 x maximum must fit the 2048-byte main area.
    { Scheme ok(101, MaxBad(1024)); }
    ExpectInitRefused(101, MaxBad(1025), kFile, "Too many Bad Block Number locations needed!!");

    {
        Scheme f(101, MaxBad(4, 32));
        ASSERT_FALSE(Evaluate(*f.s, BadBlocks{{{}, {}, {}, {9}}}));
        // Past the device end: a number the algorithm leaves out, not an error.
        EXPECT_GE(PhysicalOf(*f.s, 31, 3), f.g.dev_blocks);
        ImageBlock image(f.g, 0);
        const sim::HostError page = host_error([&] { PageOf(*f.s, image, 0, 65); });
        EXPECT_EQ(page.code(), 40u);
        EXPECT_EQ(page.file(), kFile);
        const sim::HostError window = host_error([&] { PageOf(*f.s, image, 1, 0); });
        EXPECT_EQ(window.code(), 40u);
        EXPECT_EQ(window.file(), kFile);
    }

    {
        SchemeBench lines;
        auto t = lines.construct(101, MaxBad(40));
        EXPECT_NE(lines.dbg().text().find("BBMgr_Skip_BBL: ctor\n"), std::string::npos);
    }
    EXPECT_EQ(DestructorText(101, MaxBad(40)), "BBMgr_Skip_BBL: dtor\nBadBlockMgr: dtor\n");
}
