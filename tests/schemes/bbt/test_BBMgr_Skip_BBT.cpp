// "Skip BBT" (id 247): the map pages of block 0 (16-bit big-endian, the last c entries left
// out), the deselected tail from "Special partition end block", and the refused buffers.
#include "schemes/bbt/bbt_bench.h"

using namespace bbttest;

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_BBT";

Geometry Blocks(u32 dev_blocks, u32 max_bad)
{
    Geometry g;
    g.dev_blocks = dev_blocks;
    g.img_blocks = dev_blocks;
    g.blk_bad_max = max_bad;
    return g;
}

// Map entries [from, to) of a socket with bad blocks `bad`, 16-bit big-endian, 0xFF after them.
Page MapPage(const Geometry& g, const std::vector<u32>& bad, u32 from, u32 to)
{
    Page p(PageBytes(g), 0xFF);
    for (u32 n = from; n < to; ++n) {
        const u32 b = NthGood(bad, 0, n);
        p[2 * (n - from)] = static_cast<u8>(b >> 8);
        p[2 * (n - from) + 1] = static_cast<u8>(b);
    }
    return p;
}
} // namespace

// N = 2048 - 40 = 2008 entries, E = 1024 a page: page 0 holds 0 .. 1023, page 1 holds
// 1024 .. 2007 - c, page 2 on are blank; other blocks are the image's.
TEST(SkipBBT, MapPagesOnThisBuildsDevice)
{
    Scheme f(247, Blocks(2048, 40));
    const BadBlocks bad{{{}, {5}, {3, 100, 2000}, {2047}}};
    ASSERT_FALSE(Evaluate(*f.s, bad));
    const Page blank(PageBytes(f.g), 0xFF);
    for (int s = 0; s < 4; ++s) {
        const std::vector<u32>& b = bad[static_cast<std::size_t>(s)];
        EXPECT_EQ(f.socket_page(0, 0, s), MapPage(f.g, b, 0, 1024)) << s;
        EXPECT_EQ(f.socket_page(0, 1, s), MapPage(f.g, b, 1024, 2008 - static_cast<u32>(b.size()))) << s;
        EXPECT_EQ(f.socket_page(0, 2, s), blank) << s;
        EXPECT_EQ(f.socket_page(0, 63, s), blank) << s;
    }
    EXPECT_EQ(MapPage(f.g, bad[2], 0, 1024)[2 * 3 + 1], 4); // block 3 skipped
    EXPECT_EQ(f.s->NumBlocksProgGet(), 2008u);
    EXPECT_EQ(f.s->NumBlocksReadGet(), 2008u);
    ImageBlock image(f.g, 1);
    const Handed other = PageOf(*f.s, image, 1, 0);
    EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(other.data[2], image.page_p(0));
}

// N = 1027 (r = 3 on page 1): c < r leaves r - c entries, c >= r a blank page; N = 2048 (a
// multiple of E): page 2 is blank for every socket.
TEST(SkipBBT, LastMapPage)
{
    {
        Scheme f(247, Blocks(1035, 8));
        const BadBlocks bad{{{}, {10, 11}, {10, 11, 12}, {10, 11, 12, 13}}};
        ASSERT_FALSE(Evaluate(*f.s, bad));
        const Page blank(PageBytes(f.g), 0xFF);
        EXPECT_EQ(f.socket_page(0, 1, 0), MapPage(f.g, bad[0], 1024, 1027));
        EXPECT_EQ(f.socket_page(0, 1, 1), MapPage(f.g, bad[1], 1024, 1025));
        EXPECT_EQ(f.socket_page(0, 1, 2), blank);
        EXPECT_EQ(f.socket_page(0, 1, 3), blank);
        EXPECT_EQ(f.socket_page(0, 0, 3), MapPage(f.g, bad[3], 0, 1024)); // full pages stay complete
    }
    {
        Scheme f(247, Blocks(2056, 8));
        const BadBlocks bad{{{}, {7}, {}, {1, 2}}};
        ASSERT_FALSE(Evaluate(*f.s, bad));
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(f.socket_page(0, 1, s), MapPage(f.g, bad[static_cast<std::size_t>(s)], 1024, 2048)) << s;
            EXPECT_EQ(f.socket_page(0, 2, s), Page(PageBytes(f.g), 0xFF)) << s;
        }
    }
}

TEST(SkipBBT, EndBlockDeselectsTheTail)
{
    sim::Settings settings;
    settings.set_number("Special partition end block", 0x10000 + 2045); // taken as 16 bits
    {
        Scheme f(247, Blocks(2048, 40), settings);
        const std::vector<sim::ListCall> expected{
            {1, 2045, false}, {1, 2046, false}, {1, 2047, false}, {1, 0, true}, sim::kCommit};
        EXPECT_EQ(f.bench.host().list_calls(), expected);
    }

    Scheme all(247, Blocks(2048, 40));
    const std::vector<sim::ListCall> only_block0{{1, 0, true}, sim::kCommit};
    EXPECT_EQ(all.bench.host().list_calls(), only_block0);
}

TEST(SkipBBT, RefusedBufferAndDestructor)
{
    ExpectInitRefused(247, Blocks(2048, 40), kFile, "Malloc is not successful.", MemAllocFailsAt(1));
    EXPECT_EQ(DestructorText(247, Blocks(2048, 40)), "BBMgr_Skip: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}
