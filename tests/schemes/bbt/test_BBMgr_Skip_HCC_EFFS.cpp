// "Skip HCC EFFS" (id 166): the EFFS bad-block page in the last page of block 0, pinned by the
// golden CRC and check values, and the layouts it refuses.
#include "schemes/bbt/bbt_bench.h"

using namespace bbttest;

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_HCC_EFFS";

// 2048 + 64 bytes.
Geometry Effs(u32 max_bad = 40)
{
    Geometry g = reservetest::LargePage(8);
    g.blk_bad_max = max_bad;
    return g;
}

// The page: magic, CRC, count and list, 0xFF to byte 2051, check value, magic, 0xFF.
Page EffsPage(const Geometry& g, const std::string& crc, const std::string& list, const std::string& check)
{
    Page p = Padded(Hex("42 23 1A BB " + crc + " " + list), PageBytes(g));
    const Page tail = Hex(check + " 53 74 98 78");
    std::copy(tail.begin(), tail.end(), p.begin() + 2052);
    return p;
}
} // namespace

TEST(SkipHccEffs, GoldenPages)
{
    Scheme f(166, Effs());
    ASSERT_FALSE(Evaluate(*f.s, BadBlocks{{{}, {5, 100}, {}, {}}}));
    EXPECT_EQ(f.socket_page(0, 63, 0), EffsPage(f.g, "7C 8C 68 81", "00 00", "D9 FF 26 00"));
    EXPECT_EQ(f.socket_page(0, 63, 1), EffsPage(f.g, "91 D8 08 1C", "02 00 05 00 64 00", "EF FF 10 00"));
    // Every other page of block 0 is the image's, for all sockets at once.
    ImageBlock image(f.g, 0);
    for (const u32 p : {0u, 62u}) {
        const Handed h = PageOf(*f.s, image, 0, p);
        EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(h.data[1], image.page_p(p));
    }
    EXPECT_EQ(PhysicalOf(*f.s, 5, 1), 6u);
    EXPECT_EQ(f.s->NumBlocksProgGet(), 2008u);
}

// The fixed offsets need 2060 bytes a page; the list must end by byte 2047 (1019 entries).
TEST(SkipHccEffs, RefusedLayouts)
{
    { Scheme ok(166, Effs(1019)); }
    ExpectInitRefused(166, Effs(1020), kFile, "Too many bad blocks for the EFFS bad block page.");
    Geometry short_spare = Effs();
    short_spare.spare_words = 11;
    ExpectInitRefused(166, short_spare, kFile, "Page too small for the EFFS bad block page.");
    Geometry small = Effs();
    small.page_size = 512;
    small.spare_words = 16;
    ExpectInitRefused(166, small, kFile, "Page too small for the EFFS bad block page.");
    ExpectInitRefused(166, Effs(), kFile, "Malloc is not successful.", MemAllocFailsAt(1));
    EXPECT_EQ(DestructorText(166, Effs()), "BBMgr_Skip_HCC_EFFS: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}
