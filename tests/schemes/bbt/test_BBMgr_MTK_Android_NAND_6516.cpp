// "MTK Android Nand Writer 6516" (id 238): the re-mark block after the image's blocks on the
// last device block, its MARK pages and list page, the mark position, and the sockets that
// would carry two logical blocks on the last block.
#include "schemes/bbt/bbt_bench.h"

using namespace bbttest;
using sim::FailRecord;

namespace {
constexpr const char* kFile = "..\\BBMgr_MTK_Android_NAND_6516";
const std::string kMark = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

// 2048 + 128 bytes (8-bit) or 1024 + 32 words (16-bit).
Geometry Mtk(u32 blocks = 2048, u32 max_bad = 40, u8 width = 8)
{
    Geometry g = reservetest::LargePage(width, blocks);
    g.spare_words = width == 16 ? 32 : 128;
    g.blk_bad_max = max_bad;
    return g;
}

// The MARK page: the text, its zero byte, 0xFF, and 0 at `zero_at`.
Page MarkPage(const Geometry& g, u32 zero_at)
{
    Page p = Padded(Page(kMark.begin(), kMark.end()), PageBytes(g));
    p[40] = 0;
    p[zero_at] = 0;
    return p;
}

// A page handed to all sockets at once.
Page Gang(Scheme& f, ImageBlock& image, u32 block, u32 page)
{
    const Handed h = PageOf(*f.s, image, block, page);
    EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_GANG) << page;
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_EQ(h.data[i], h.data[0]) << page;
    return Bytes(h.data[0], f.g);
}
} // namespace

// 64 pages: MARK pages 0, 1, 60, 62, the list page 63, the others blank; with "BB: mark
// position" 0x0FFFFFFF (24) and 2048-byte main areas the zero byte is at 2096.
TEST(Mtk6516, RemarkBlockPages)
{
    sim::Settings settings;
    settings.set_number("BB: mark position", 0x0FFFFFFF);
    Scheme f(238, Mtk(), settings);
    EXPECT_EQ(f.s->NumBlocksProgGet(), 2009u);
    EXPECT_EQ(f.s->NumBlocksReadGet(), 2009u);
    const std::vector<sim::ListCall> selected{{1, 2008, true}, sim::kCommit};
    EXPECT_EQ(f.bench.host().list_calls(), selected);
    EXPECT_EQ(f.s->NeedBBMStyleErase(), 1);

    ImageBlock image(f.g, 2008);
    // Before the evaluation the last page is the image's.
    EXPECT_EQ(Gang(f, image, 2008, 63), image.page(63));

    ASSERT_FALSE(Evaluate(*f.s, BadBlocks{{{}, {5}, {3, 0x12345}, {}}}));
    const Page mark = MarkPage(f.g, 2096);
    for (u32 p = 0; p < 63; ++p) {
        const bool is_mark = p == 0 || p == 1 || p == 60 || p == 62;
        EXPECT_EQ(Gang(f, image, 2008, p), is_mark ? mark : Page(PageBytes(f.g), 0xFF)) << p;
    }
    const std::size_t bytes = PageBytes(f.g);
    EXPECT_EQ(f.socket_page(2008, 63, 0), Page(bytes, 0));
    EXPECT_EQ(f.socket_page(2008, 63, 1), Padded(Hex("00 00 00 05"), bytes, 0));
    EXPECT_EQ(f.socket_page(2008, 63, 2), Padded(Hex("00 00 00 03 00 01 23 45"), bytes, 0));

    // The re-mark block lies on the last block of every socket; other blocks skip.
    EXPECT_EQ(PhysicalOf(*f.s, 2008, 2), 2047u);
    EXPECT_EQ(PhysicalOf(*f.s, 3, 2), 4u);
    ImageBlock other(f.g, 7);
    EXPECT_EQ(PageOf(*f.s, other, 7, 0).data[0], other.page_p(0));
}

// A later device with fewer bad blocks gets zeros after its own entries.
TEST(Mtk6516, ShorterListAfterLongerOne)
{
    Scheme f(238, Mtk());
    ASSERT_FALSE(Evaluate(*f.s, BadBlocks{{{}, {5, 6, 7}, {}, {}}}));
    EXPECT_EQ(f.socket_page(2008, 63, 1), Padded(Hex("00 00 00 05 00 00 00 06 00 00 00 07"), PageBytes(f.g), 0));
    ASSERT_FALSE(Evaluate(*f.s, BadBlocks{{{}, {9}, {}, {}}}));
    EXPECT_EQ(f.socket_page(2008, 63, 1), Padded(Hex("00 00 00 09"), PageBytes(f.g), 0));
}

// The mark position: absent means 24; other values are taken as they are; a zero byte past
// the page is refused. On a 16-bit bus the first 42 bytes are swapped in pairs.
TEST(Mtk6516, MarkPosition)
{
    struct Case {
        std::optional<u32> setting;
        u8 width;
        u32 zero_at;
    } cases[] = {{std::nullopt, 8, 2096}, {10, 8, 2068}, {63, 8, 2174}, {std::nullopt, 16, 2096}};
    for (const Case& c : cases) {
        sim::Settings settings;
        if (c.setting)
            settings.set_number("BB: mark position", *c.setting);
        Scheme f(238, Mtk(2048, 40, c.width), settings);
        ASSERT_FALSE(Evaluate(*f.s, BadBlocks{}));
        ImageBlock image(f.g, 2008);
        Page expected = MarkPage(f.g, c.zero_at);
        if (c.width == 16)
            for (std::size_t i = 0; i < 42; i += 2)
                std::swap(expected[i], expected[i + 1]);
        EXPECT_EQ(Gang(f, image, 2008, 0), expected) << c.zero_at;
    }
    sim::Settings outside;
    outside.set_number("BB: mark position", 64);
    ExpectInitRefused(238, Mtk(), kFile, "BB: mark position is outside the page.", outside);
}

TEST(Mtk6516, RefusedLayoutsAndDestructor)
{
    { Scheme ok(238, Mtk(2048, 544)); } // 544 words fill the 2176-byte page
    ExpectInitRefused(238, Mtk(2048, 545), kFile, "Too many bad blocks for the bad block list page.");
    ExpectInitRefused(238, Mtk(), kFile, "Malloc is not successful.", MemAllocFailsAt(2));
    EXPECT_EQ(DestructorText(238, Mtk()), "BBMgr_MTK6516: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

// 32 blocks, at most 4 bad, an image of 32 blocks: the re-mark block is logical 28 on block
// 31. A socket with 4 bad blocks below 31 would put image block 27 there too: it fails where
// that block holds data, and is left out of it where the block is blank. A socket whose block
// 31 is bad has no re-mark block: it fails too, and 31 gets no device block there.
TEST(Mtk6516, LastImageBlockOnTheRemarkBlock)
{
    Scheme f(238, Mtk(32, 4));
    EXPECT_EQ(f.s->NumBlocksProgGet(), 29u);
    {
        ASSERT_FALSE(Evaluate(*f.s, BadBlocks{{{}, {}, {2, 9, 10, 30}, {}}}));
        EXPECT_TRUE(f.bench.host().failures().empty());
        EXPECT_EQ(PhysicalOf(*f.s, 27, 2), 0xFFFFFFFFu);
        EXPECT_EQ(PhysicalOf(*f.s, 27, 0), 27u);
    }
    // Image block 27 holds data.
    std::vector<u8> image(std::size_t{28} * f.g.pages_per_blk * PageBytes(f.g), 0xFF);
    image[std::size_t{27} * f.g.pages_per_blk * PageBytes(f.g)] = 0;
    f.bench.host().set_image(std::move(image));
    f.bench.host().clear_records();
    const bool stop = Evaluate(*f.s, BadBlocks{{{3, 4, 5, 31}, {}, {2, 9, 10, 30}, {}}});
    EXPECT_FALSE(stop);
    const std::vector<std::string> events{"Last image block and re-mark block share block 31 on Skt2",
                                          "Re-mark block 31 is bad on Skt4"};
    EXPECT_EQ(f.bench.host().events(), events);
    // Each record's address is the re-mark block's page 0.
    const std::vector<FailRecord> fails{{AlgorithmTypes::READ, 0x4, 31u << 12, 1}, {AlgorithmTypes::READ, 0x1, 31u << 12, 1}};
    EXPECT_EQ(f.bench.host().failures(), fails);
    EXPECT_EQ(PhysicalOf(*f.s, 27, 0), 30u);
    EXPECT_EQ(PhysicalOf(*f.s, 28, 0), 0xFFFFFFFFu);
    EXPECT_EQ(PhysicalOf(*f.s, 28, 1), 31u);
    const std::string dbg = f.bench.dbg().text();
    EXPECT_NE(dbg.find("MARK = " + kMark + "\nm_bSetBBTable = 1\n"), std::string::npos);
}
