// The Grendix skip schemes, Mode4 (id 53) and Mode5 (id 72): the table block on the first good
// block with "device blocks offset" 0, the counts and translation with and without an offset,
// the table pages, Mode5's list selections, and the refused setups.
#include "schemes/bbt/bbt_bench.h"

using namespace bbttest;

namespace {
constexpr const char* kMode4File = "..\\BBMgr_MODE4";
constexpr const char* kMode5File = "..\\BBMgr_MODE5";

// This build's device with an image of `image` blocks.
Geometry Grendix(u32 image = 100, u32 max_bad = 40)
{
    Geometry g;
    g.img_blocks = image;
    g.blk_bad_max = max_bad;
    return g;
}

sim::Settings Offset(u32 d)
{
    sim::Settings s;
    s.set_number("device blocks offset", d);
    return s;
}

const std::string kMode4Empty = "4E 41 4E 44 31 32 38 4D 4D 4F 44 45 34 00 FF FF 01 00 00";
const std::string kMode5Empty = "4E 41 4E 44 30 30 32 47 4D 4F 44 45 35 00 FF FF 01 00 00 00";
} // namespace

// d = 0, 100 image blocks: the table block is logical 100 on block 0, selected for program and
// erase; the image from block 1.
TEST(Grendix, Mode4TableBlock)
{
    Scheme f(53, Grendix());
    EXPECT_EQ(f.s->NumBlocksProgGet(), 101u);
    EXPECT_EQ(f.s->NumBlocksReadGet(), 100u);
    const std::vector<sim::ListCall> selected{{1, 100, true}, {0, 100, true}, sim::kCommit};
    EXPECT_EQ(f.bench.host().list_calls(), selected);
    ASSERT_FALSE(Evaluate(*f.s, BadBlocks{{{}, {1}, {3, 0x1234}, {}}}));
    EXPECT_EQ(PhysicalOf(*f.s, 100, 0), 0u);
    EXPECT_EQ(PhysicalOf(*f.s, 0, 0), 1u);
    EXPECT_EQ(PhysicalOf(*f.s, 0, 1), 2u);
    EXPECT_EQ(PhysicalOf(*f.s, 2, 2), 4u);
    const std::size_t bytes = PageBytes(f.g);
    for (const u32 p : {0u, 63u}) {
        EXPECT_EQ(f.socket_page(100, p, 0), Padded(Hex(kMode4Empty), bytes)) << p;
        EXPECT_EQ(f.socket_page(100, p, 1),
                  Padded(Hex("4E 41 4E 44 31 32 38 4D 4D 4F 44 45 34 00 FF FF 02 00 00 01 00"), bytes));
        EXPECT_EQ(f.socket_page(100, p, 2),
                  Padded(Hex("4E 41 4E 44 31 32 38 4D 4D 4F 44 45 34 00 FF FF 03 00 00 03 00 34 12"), bytes));
    }
    ImageBlock image(f.g, 99);
    const Handed h = PageOf(*f.s, image, 99, 5);
    EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(h.data[0], image.page_p(5));
}

// The count is n + 1 modulo 256 in Mode4 and 16-bit in Mode5.
TEST(Grendix, CountWidths)
{
    BadBlocks bad;
    for (u32 b = 1; b <= 300; ++b)
        bad[3].push_back(2 * b);
    {
        Scheme four(53, Grendix(100, 300));
        ASSERT_FALSE(Evaluate(*four.s, bad));
        const Page p4 = four.socket_page(101 - 1, 0, 3);
        EXPECT_EQ(p4[16], 301 % 256);
        EXPECT_EQ(p4[17], 0);
        EXPECT_EQ(p4[19], 2);
        EXPECT_EQ(p4[19 + 2 * 299], static_cast<u8>(600));
        EXPECT_EQ(p4[20 + 2 * 299], 600 >> 8);
        EXPECT_EQ(p4[19 + 2 * 300], 0xFF);

    }
    Scheme five(72, Grendix(100, 300));
    ASSERT_FALSE(Evaluate(*five.s, bad));
    const Page p5 = five.socket_page(99, 0, 3);
    EXPECT_EQ(p5[16], 301 % 256);
    EXPECT_EQ(p5[17], 1);
    EXPECT_EQ(p5[18], 0);
    EXPECT_EQ(p5[19], 0);
    EXPECT_EQ(p5[20], 2);
    EXPECT_EQ(p5[20 + 2 * 300], 0xFF);
}

// d = 3: no table; image block 0 goes to good block 4 and both counts agree.
TEST(Grendix, OffsetWithoutTable)
{
    for (const u32 id : {53u, 72u}) {
        Scheme f(id, Grendix(), Offset(3));
        EXPECT_EQ(f.s->NumBlocksProgGet(), 100u) << id;
        EXPECT_EQ(f.s->NumBlocksReadGet(), 100u) << id;
        ASSERT_FALSE(Evaluate(*f.s, BadBlocks{{{}, {2}, {}, {}}}));
        EXPECT_EQ(PhysicalOf(*f.s, 0, 0), 4u) << id;
        EXPECT_EQ(PhysicalOf(*f.s, 0, 1), 5u) << id;
        ImageBlock image(f.g, 99);
        const Handed h = PageOf(*f.s, image, 99, 0);
        EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_GANG) << id;
        EXPECT_EQ(h.data[2], image.page_p(0)) << id;
    }
}

// Mode5, d = 0, 100 image blocks: the table block is the image's last block (logical 99) on
// block 0, selected for program and erase; image blocks 0 to 98 on blocks 1 to 99.
TEST(Grendix, Mode5TableEndsTheImage)
{
    {
        Scheme f(72, Grendix());
        EXPECT_EQ(f.s->NumBlocksProgGet(), 100u);
        EXPECT_EQ(f.s->NumBlocksReadGet(), 100u);
        const std::vector<sim::ListCall> selected{{1, 99, true}, {0, 99, true}, sim::kCommit};
        EXPECT_EQ(f.bench.host().list_calls(), selected);
        ASSERT_FALSE(Evaluate(*f.s, BadBlocks{{{}, {1}, {}, {}}}));
        EXPECT_EQ(PhysicalOf(*f.s, 99, 0), 0u);
        EXPECT_EQ(PhysicalOf(*f.s, 0, 0), 1u);
        EXPECT_EQ(PhysicalOf(*f.s, 98, 0), 99u);
        EXPECT_EQ(PhysicalOf(*f.s, 0, 1), 2u);
        EXPECT_EQ(f.socket_page(99, 7, 0), Padded(Hex(kMode5Empty), PageBytes(f.g)));
        EXPECT_EQ(f.socket_page(99, 7, 1),
                  Padded(Hex("4E 41 4E 44 30 30 32 47 4D 4F 44 45 35 00 FF FF 02 00 00 00 01 00"), PageBytes(f.g)));

    }
    // An image as large as the room: the table block follows it, as in Mode4.
    Scheme full(72, Grendix(2048));
    EXPECT_EQ(full.s->NumBlocksProgGet(), 2009u);
    EXPECT_EQ(full.s->NumBlocksReadGet(), 2008u);
}

// Blocks above NumBlocksProgGet and pages above the block's page count are error 40 in the
// unit's name; the bounds themselves pass that check.
TEST(Grendix, PageRangeErrors)
{
    Scheme f(53, Grendix());
    ASSERT_FALSE(Evaluate(*f.s, BadBlocks{}));
    ImageBlock image(f.g, 0);
    const sim::HostError block = host_error([&] { PageOf(*f.s, image, 102, 0); });
    EXPECT_EQ(block.code(), 40u);
    EXPECT_EQ(block.file(), kMode4File);
    EXPECT_FALSE(block.has_message());
    const sim::HostError page = host_error([&] { PageOf(*f.s, image, 0, 65); });
    EXPECT_EQ(page.file(), kMode4File);
    // Block 101 and page 64 pass this unit's check and reach the image's.
    EXPECT_EQ(host_error([&] { PageOf(*f.s, image, 101, 0); }).file(), bbm::kBadBlockMgrFile);
    EXPECT_EQ(host_error([&] { PageOf(*f.s, image, 0, 64); }).file(), bbm::kBadBlockMgrFile);
}

TEST(Grendix, RefusedSetupsAndDestructors)
{
    struct Case {
        u32 id;
        const char* file;
        Geometry g;
        u32 offset;
        const char* message; // null: accepted
    } cases[] = {
        {53, kMode4File, Grendix(100, 40), 2007, nullptr},
        {53, kMode4File, Grendix(100, 40), 2008,
         "\"device blocks offset\" = 2008 with \"BB: max allowed\" = 40 leaves no block for the image."},
        {72, kMode5File, Grendix(100, 40), 0xFFFFFFF0u,
         "\"device blocks offset\" = 4294967280 with \"BB: max allowed\" = 40 leaves no block for the image."},
        {53, kMode4File, Grendix(100, 1078), 0, nullptr}, // 19 + 2 x 1078 < 2176
        {53, kMode4File, Grendix(100, 1079), 0,
         "Too many bad blocks for the bad block table page. \"BB: max allowed\" = 1079, and the page holds 1078."},
        {72, kMode5File, Grendix(100, 1078), 0, nullptr}, // 20 + 2 x 1078 = 2176
        {72, kMode5File, Grendix(100, 1079), 0,
         "Too many bad blocks for the bad block table page. \"BB: max allowed\" = 1079, and the page holds 1078."},
    };
    for (const Case& c : cases) {
        if (c.message)
            ExpectInitRefused(c.id, c.g, c.file, c.message, Offset(c.offset));
        else
            Scheme ok(c.id, c.g, Offset(c.offset));
    }
    EXPECT_EQ(DestructorText(53, Grendix()), "BBMgr_MODE4: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(DestructorText(72, Grendix()), "BBMgr_MODE5: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}
