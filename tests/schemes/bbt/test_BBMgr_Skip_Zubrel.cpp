// "Skip Zubrel" (id 39): the table page 15 of block 0 (markers, count, 32-bit entries of the
// low 16 bits), its CRC-32 in the spare area by the mark offset, and the early-bad-block rule.
#include "schemes/bbt/bbt_bench.h"

using namespace bbttest;
using sim::FailRecord;

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_Zubrel";

Geometry Zubrel(u32 main = 2048, u32 spare = 64, u32 max_bad = 40)
{
    Geometry g = reservetest::LargePage(8);
    g.page_size = main;
    g.spare_words = spare;
    g.blk_bad_max = max_bad;
    return g;
}

// The CRC by long division, bit by bit: the complement of the first four bytes, each further
// bit shifted in at the bottom, the generator subtracted whenever a set bit leaves the top.
u32 DivisionCrc(const Page& bytes)
{
    u32 r = ~((u32{bytes[0]} << 24) | (u32{bytes[1]} << 16) | (u32{bytes[2]} << 8) | bytes[3]);
    for (std::size_t i = 4; i < bytes.size(); ++i)
        for (int k = 7; k >= 0; --k) {
            const bool out = (r >> 31) != 0;
            r = (r << 1) | ((bytes[i] >> k) & 1u);
            if (out)
                r ^= 0x04C11DB7u;
        }
    return ~r;
}

// The page for a main area starting with `main_head`: CRC little-endian at spare byte `at`.
Page TablePage(const Geometry& g, const std::string& main_head, u32 at)
{
    Page p = Padded(Hex(main_head), PageBytes(g));
    const u32 crc = DivisionCrc(Page(p.begin(), p.begin() + g.page_size));
    for (u32 i = 0; i < 4; ++i)
        p[g.page_size + at + i] = static_cast<u8>(crc >> (8 * i));
    return p;
}
} // namespace

TEST(SkipZubrel, TablePages)
{
    Scheme f(39, Zubrel());
    EXPECT_EQ(f.s->GetBadBlockMarkOffset(), 0u);
    ASSERT_FALSE(Evaluate(*f.s, BadBlocks{{{}, {0x1234}, {0x11234}, {7, 0x800}}}));
    const std::string empty = "CE FA AD BA 00 00 00 00 AF DE FE CA";
    const Page page0 = f.socket_page(0, 15, 0);
    EXPECT_EQ(page0, TablePage(f.g, empty, 1));
    EXPECT_EQ(page0[2048], 0xFF); // spare byte 0 stays free for the mark
    EXPECT_EQ(f.socket_page(0, 15, 1), TablePage(f.g, "CE FA AD BA 01 00 00 00 34 12 00 00 AF DE FE CA", 1));
    EXPECT_EQ(f.socket_page(0, 15, 2), TablePage(f.g, "CE FA AD BA 01 00 00 00 34 12 00 00 AF DE FE CA", 1));
    EXPECT_EQ(f.socket_page(0, 15, 3),
              TablePage(f.g, "CE FA AD BA 02 00 00 00 07 00 00 00 00 08 00 00 AF DE FE CA", 1));
    // Only page 15 of block 0 is the scheme's.
    ImageBlock image(f.g, 0);
    const Handed h = PageOf(*f.s, image, 0, 14);
    EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(h.data[3], image.page_p(14));
    EXPECT_EQ(PhysicalOf(*f.s, 7, 3), 8u);
}

// A 512-byte main area: mark offset 5, the CRC at spare bytes 0 to 3, bytes 4 and 5 free.
TEST(SkipZubrel, SmallPageCrcPlace)
{
    Scheme f(39, Zubrel(512, 16));
    EXPECT_EQ(f.s->GetBadBlockMarkOffset(), 5u);
    ASSERT_FALSE(Evaluate(*f.s, BadBlocks{{{9}, {}, {}, {}}}));
    const Page p = f.socket_page(0, 15, 0);
    EXPECT_EQ(p, TablePage(f.g, "CE FA AD BA 01 00 00 00 09 00 00 00 AF DE FE CA", 0));
    EXPECT_EQ(p[512 + 4], 0xFF);
    EXPECT_EQ(p[512 + 5], 0xFF);
}

// More than two bad blocks among blocks 0 to 3: one line per block past the second, with the
// host's socket number (socket index 0 is Skt4, index 2 Skt2); the base evaluation's own failure
// comes first.
TEST(SkipZubrel, EarlyBadBlocks)
{
    Scheme f(39, Zubrel());
    f.bench.host().clear_records();
    EXPECT_FALSE(Evaluate(*f.s, BadBlocks{{{0, 1, 2, 3}, {}, {1, 2, 3, 9}, {}}}));
    const std::vector<std::string> events{"Block 0 is bad on Skt4", "Too many early bad blocks on Skt4",
                                          "Too many early bad blocks on Skt4", "Too many early bad blocks on Skt2"};
    EXPECT_EQ(f.bench.host().events(), events);
    const std::vector<FailRecord> fails{{AlgorithmTypes::READ, 0x1, 0, 1},
                                        {AlgorithmTypes::READ, 0x1, 0, 1},
                                        {AlgorithmTypes::READ, 0x1, 0, 1},
                                        {AlgorithmTypes::READ, 0x4, 0, 1}};
    EXPECT_EQ(f.bench.host().failures(), fails);
}

TEST(SkipZubrel, RefusedSetups)
{
    { Scheme ok(39, Zubrel(2048, 64, 509)); } // 8 + 4 x 509 + 4 = 2048
    ExpectInitRefused(39, Zubrel(2048, 64, 510), kFile, "Too many bad blocks for the bad block table page.");
    ExpectInitRefused(39, reservetest::LargePage(16), kFile, "16-bit devices are not supported.");
    ExpectInitRefused(39, Zubrel(), kFile, "Malloc is not successful.", MemAllocFailsAt(3));

    {
        Scheme f(39, Zubrel(2048, 64, 4));
        ASSERT_FALSE(Evaluate(*f.s, BadBlocks{{{}, {}, {2040}, {}}}));
        // Past the device end: a number the algorithm leaves out, not an error.
        EXPECT_GE(PhysicalOf(*f.s, 2047, 2), f.g.dev_blocks);
    }
    EXPECT_EQ(DestructorText(39, Zubrel()), "BBMgr_Skip_Zubrel: dtor\nBadBlockMgr: dtor\n");
}
