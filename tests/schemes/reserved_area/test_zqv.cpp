// "ZQV NAND Training" (id 148): replacements bottom-up from the reserve's start, the two table
// blocks at the top, the pages they carry (next free block, bit mask, bad-block table) with the
// 22-bit code of large pages, 16-bit devices, and the layout checks.
#include <gtest/gtest.h>

#include "schemes/reserved_area/reserve_bench.h"
#include "support/HexBytes.h"
#include "tests/ecc/mtk_ecc_model.h"

using namespace reservetest;
using testsupport::Hex;
using testsupport::host_error;

namespace {
constexpr const char* kFile = "..\\BBMgr_MTK_ZQV";

sim::Settings Tables(u32 bbt, u32 mask)
{
    sim::Settings settings;
    settings.set_number("Bad Block Table Size", bbt);
    settings.set_number("Bit Mask Table Size", mask);
    return settings;
}

struct Zqv {
    Zqv(const Geometry& geometry, u32 bbt, u32 mask)
        : g(geometry), bench(Tables(bbt, mask)), s(bench.construct(148, g)), image(g)
    {
        s->Initialize();
    }
    // What PageDataGet hands out for a page of a logical block (the window holds that block).
    Handed page(u32 block, u32 p)
    {
        image.info().set_img_offset(u64{block} * g.pages_per_blk * PageBytes(g));
        return PageOf(*s, image, block, p);
    }
    Page table_page(u32 block, u32 p, int socket)
    {
        const Handed h = page(block, p);
        EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET) << "page " << p;
        return Bytes(h.data[socket], g);
    }
    // The image's page p with `bytes` at `at`, and on large pages the code of each 256-byte
    // chunk of the first 2048 main bytes, worked out bit by bit, at its spare offset.
    Page expected(u32 p, const Page& bytes, u32 at = 0) const
    {
        Page out = image.page(p);
        std::copy(bytes.begin(), bytes.end(), out.begin() + at);
        if (g.page_size > 512)
            for (u32 c = 0; c < 8; ++c) {
                const auto code = mtkmodel::ecc256_le(out.data() + 256 * c);
                std::copy(code.begin(), code.end(), out.begin() + MainBytes(g) + 8 + 16 * (c >> 1) + 4 * (c & 1));
            }
        return out;
    }

    Geometry g;
    SchemeBench bench;
    testsupport::SchemePtr<> s;
    Block0 image;
};

Page Mask(u32 size, const std::vector<u32>& cleared)
{
    Page m(size, 0xFF);
    for (const u32 b : cleared)
        m[b >> 3] = static_cast<u8>(m[b >> 3] & ~(1u << (b & 7)));
    return m;
}
} // namespace

TEST(Zqv, ReplacementsTableBlocksAndPages)
{
    // Reserve 2006..2047: replacements 2006..2045, table blocks at the top.
    Zqv z(testsupport::WithMaxBad(40), 40, 256);
    EXPECT_EQ(z.s->m_blk_bad_max, 40u); // the reserve's replacement blocks
    ASSERT_FALSE(Evaluate(*z.s, BadBlocks{{{}, {0x123, 0x200}, {5, 2006}, {9, 2047}}}));

    // No bad blocks: everything stays in place, the tables are blank.
    EXPECT_EQ(PhysicalOf(*z.s, 2047, 0), 2047u);
    EXPECT_EQ(PhysicalOf(*z.s, 2046, 0), 2046u);
    EXPECT_EQ(z.table_page(2047, 0, 0), z.expected(0, Hex("D6 07"), 12));
    EXPECT_EQ(z.table_page(2047, 3, 0), z.expected(3, Page(256, 0xFF)));
    EXPECT_EQ(z.table_page(2046, 4, 0), z.expected(4, Page(40, 0xFF)));

    // Bad user blocks 0x123 and 0x200.
    EXPECT_EQ(PhysicalOf(*z.s, 0x123, 1), 2006u);
    EXPECT_EQ(PhysicalOf(*z.s, 0x200, 1), 2007u);
    EXPECT_EQ(z.table_page(2047, 0, 1), z.expected(0, Hex("D8 07"), 12));
    const Page mask = Mask(256, {0x123, 0x200});
    EXPECT_EQ(mask[0x24], 0xF7);
    EXPECT_EQ(mask[0x40], 0xFE);
    EXPECT_EQ(z.table_page(2047, 3, 1), z.expected(3, mask));
    Page table = Hex("23 01 00 02");
    table.resize(40, 0xFF);
    EXPECT_EQ(z.table_page(2047, 4, 1), z.expected(4, table));

    // A bad reserve block is stepped over, keeps its mask bit and is not in the table.
    EXPECT_EQ(PhysicalOf(*z.s, 5, 2), 2007u);
    EXPECT_EQ(z.table_page(2047, 3, 2), z.expected(3, Mask(256, {5})));
    table = Hex("05 00");
    table.resize(40, 0xFF);
    EXPECT_EQ(z.table_page(2047, 4, 2), z.expected(4, table));
    EXPECT_EQ(z.table_page(2047, 0, 2), z.expected(0, Hex("D8 07"), 12));

    // The top block bad: the table blocks move down.
    EXPECT_EQ(PhysicalOf(*z.s, 2047, 3), 2046u);
    EXPECT_EQ(PhysicalOf(*z.s, 2046, 3), 2045u);
    EXPECT_EQ(PhysicalOf(*z.s, 9, 3), 2006u);

    // Pages 1, 2 and those after the table are the image's; reserve blocks get no data.
    for (const u32 p : {1u, 2u, 5u, 63u}) {
        const Handed h = z.page(2047, p);
        EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_GANG) << p;
        EXPECT_EQ(h.data[0], z.image.page_p(p)) << p;
    }
    const Handed reserve = z.page(2045, 0);
    EXPECT_EQ(reserve.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(reserve.data, (std::array<u8*, 4>{}));
    EXPECT_EQ(z.bench.host().SectorSelectGet(1, 2005), 1);
    EXPECT_EQ(z.bench.host().SectorSelectGet(1, 2006), 0);
    EXPECT_EQ(z.bench.host().SectorSelectGet(1, 2045), 0);
    EXPECT_EQ(z.bench.host().SectorSelectGet(1, 2046), 1);
    EXPECT_EQ(z.bench.host().SectorSelectGet(1, 2047), 1);
    EXPECT_TRUE(z.bench.host().failures().empty());
}

// The table lists the bad user blocks alone, two bytes each: a socket fails with more of them
// than it holds, not for bad blocks in the reserve or at the device's top, which it never lists;
// more bad blocks than the reserve has blocks for replacements fail the socket as before.
TEST(Zqv, TheTableCountsTheBadUserBlocks)
{
    Zqv z(testsupport::WithMaxBad(40), 40, 256); // reserve 2006 .. 2047, 20 table entries
    BadBlocks bad;
    for (u32 b = 30; b < 50; ++b)
        for (std::size_t s : {0u, 1u})
            bad[s].push_back(b);
    bad[0].push_back(2047);    // 20 user blocks and the top block
    bad[1].push_back(50);      // 21 user blocks
    for (u32 b = 1990; b < 2031; ++b)
        bad[2].push_back(b);   // 41 in all
    for (u32 b = 2006; b < 2046; ++b)
        bad[3].push_back(b);   // 40 in the reserve
    EXPECT_FALSE(Evaluate(*z.s, bad));
    EXPECT_EQ(z.bench.host().events(),
              (std::vector<std::string>{"Bad blocking scheme = ZQV NAND Training", "To many bad blocks on Skt2, need:42 blocks",
                                        "Too many bad blocks for the bad block table on Skt3: 21 below the reserve "
                                        "(block 2006), and \"Bad Block Table Size\" = 40 holds 20"}));
    EXPECT_EQ(z.bench.host().failures(),
              (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x04, 0, 1}, {AlgorithmTypes::READ, 0x02, 0, 1}}));
    // Socket index 0: the table's 20 entries and a replacement for each below the table blocks.
    EXPECT_EQ(PhysicalOf(*z.s, 30, 0), 2006u);
    EXPECT_EQ(PhysicalOf(*z.s, 49, 0), 2025u);
    EXPECT_EQ(PhysicalOf(*z.s, 2047, 0), 2046u);
    EXPECT_EQ(PhysicalOf(*z.s, 2046, 0), 2045u);
    Page table(40);
    for (u32 i = 0; i < 20; ++i) {
        table[2 * i] = static_cast<u8>(30 + i);
        table[2 * i + 1] = 0;
    }
    EXPECT_EQ(z.table_page(2047, 4, 0), z.expected(4, table));
    // Socket index 3: its only good reserve blocks take the tables.
    EXPECT_EQ(PhysicalOf(*z.s, 2047, 3), 2047u);
    EXPECT_EQ(PhysicalOf(*z.s, 2046, 3), 2046u);
}

TEST(Zqv, TableOverSeveralPagesAndPageShapes)
{
    // A 1500-byte table fills page 4 and the first 476 bytes of page 5.
    {
        Zqv z(testsupport::WithMaxBad(40), 1500, 100); // reserve from 546
        BadBlocks bad; // 545 bad user blocks (1090 table bytes) and one bad reserve block
        for (u32 b = 1; b < 546; ++b)
            bad[0].push_back(b);
        bad[0].push_back(700);
        ASSERT_FALSE(Evaluate(*z.s, bad));
        Page table(1500, 0xFF);
        for (u32 b = 1; b < 546; ++b) {
            table[2 * (b - 1)] = static_cast<u8>(b);
            table[2 * (b - 1) + 1] = static_cast<u8>(b >> 8);
        }
        EXPECT_EQ(PhysicalOf(*z.s, 1, 0), 546u);
        EXPECT_EQ(PhysicalOf(*z.s, 545, 0), 1091u); // 700 stepped over
        EXPECT_EQ(z.table_page(2047, 4, 0), z.expected(4, Page(table.begin(), table.begin() + 1024)));
        EXPECT_EQ(z.table_page(2047, 5, 0), z.expected(5, Page(table.begin() + 1024, table.end())));
        EXPECT_EQ(z.page(2047, 6).mode, BadBlockMgr::DATA_MODE_GANG);
    }
    // A 16-bit device: the tables and the code are laid into the byte-exchanged page.
    {
        Zqv z(LargePage(16), 40, 256);
        ASSERT_FALSE(Evaluate(*z.s, BadBlocks{{{0x123, 0x200}, {}, {}, {}}}));
        const auto exchanged = [&](u32 p, const Page& bytes, u32 at) {
            Page out = z.image.page(p);
            for (std::size_t i = 0; i < out.size(); i += 2)
                std::swap(out[i], out[i + 1]);
            std::copy(bytes.begin(), bytes.end(), out.begin() + at);
            for (u32 c = 0; c < 8; ++c) {
                const auto code = mtkmodel::ecc256_le(out.data() + 256 * c);
                std::copy(code.begin(), code.end(), out.begin() + 2048 + 8 + 16 * (c >> 1) + 4 * (c & 1));
            }
            for (std::size_t i = 0; i < out.size(); i += 2)
                std::swap(out[i], out[i + 1]);
            return out;
        };
        Page table = Hex("23 01 00 02");
        table.resize(40, 0xFF);
        const Page p4 = z.table_page(2047, 4, 0);
        EXPECT_EQ(Page(p4.begin(), p4.begin() + 4), Hex("01 23 02 00"));
        EXPECT_EQ(p4, exchanged(4, table, 0));
        const Page p0 = z.table_page(2047, 0, 0);
        EXPECT_EQ(p0[12], 0x07); // 2008, high byte first on the device
        EXPECT_EQ(p0[13], 0xD8);
        EXPECT_EQ(p0, exchanged(0, Hex("D8 07"), 12));
    }
    // 512 main words: no code, the spare area stays the image's.
    {
        Geometry small = testsupport::WithMaxBad(40);
        small.page_size = 512;
        small.spare_words = 16;
        Zqv z(small, 40, 256);
        ASSERT_FALSE(Evaluate(*z.s, BadBlocks{}));
        Page table(40, 0xFF);
        Page expected = z.image.page(4);
        std::copy(table.begin(), table.end(), expected.begin());
        EXPECT_EQ(z.table_page(2047, 4, 0), expected);
    }
}

TEST(Zqv, WordCountsAndSmallImage)
{
    {
        Geometry small = testsupport::WithMaxBad(40);
        small.img_blocks = 30; // less than the reserve: no user block
        Zqv z(small, 40, 256);
        ASSERT_FALSE(Evaluate(*z.s, BadBlocks{{{5}, {}, {}, {}}}));
        EXPECT_EQ(PhysicalOf(*z.s, 5, 0), 5u);
        z.s->m_prog_spare = 0;
        EXPECT_EQ(z.s->NumWordsProgPerPageGet(0, 0), 2048u + 128u);
        EXPECT_EQ(z.s->NumWordsReadPerPageGet(0, 0), 2048u);

    }
    SchemeBench bench(Tables(40, 256));
    auto s = bench.construct(148);
    s->Initialize();
    EXPECT_EQ(s->m_prog_spare, 1u);
    EXPECT_EQ(s->NumWordsReadPerPageGet(0, 0), 2048u + 128u);
    s->m_prog_spare = 0;
    EXPECT_EQ(s->NumWordsProgPerPageGet(2005, 0), 2048u); // user blocks: main words only
    EXPECT_EQ(s->NumWordsProgPerPageGet(2047, 0), 2048u + 128u);
    ImagePageInfo info;
    EXPECT_EQ(host_error([&] {
                  std::array<u32, 4> p{};
                  s->BlockNumTranslate(2049, p.data());
              }).code(),
              40u);
    BadBlockMgr::DATA_MODE_E mode{};
    std::array<u8*, 4> data{};
    EXPECT_EQ(host_error([&] { s->PageDataGet(0, 65, mode, data.data(), info); }).code(), 40u);
}

TEST(Zqv, InitializeRefusals)
{
    Geometry over = testsupport::WithMaxBad(40);
    over.img_blocks = 2049;
    const std::string mask_range = "the value of 'Bit Mask Table Size' is over range!";
    struct Case {
        const char* what;
        Geometry g;
        sim::Settings settings;
        std::string message; // empty: accepted
    };
    sim::Settings missing;
    missing.set_number("Bit Mask Table Size", 256);
    const Case cases[] = {
        {"missing table size", {}, missing, "Missing parameter: Bad Block Table Size"},
        {"image above the device", over, Tables(40, 256), "Image blks exceed device blks"},
        {"reserve is the device", {}, Tables(2046, 256), "UBA start block is in RBA area."},
        {"reserve past the device", {}, Tables(0xFFFFFFFF, 256), "UBA start block is in RBA area."},
        {"one user block", {}, Tables(2045, 1), ""},
        {"mask misses a user block", {}, Tables(40, 250), mask_range},
        {"mask covers the user blocks", {}, Tables(40, 251), ""},
        {"mask fills page 3", {}, Tables(40, 2048), ""},
        {"mask past page 3", {}, Tables(40, 2049), mask_range},
    };
    for (const Case& c : cases) {
        SchemeBench bench(c.settings);
        auto s = bench.construct(148, c.g);
        if (c.message.empty()) {
            s->Initialize();
            continue;
        }
        ExpectError(host_error([&] { s->Initialize(); }), 553, kFile, c.message, c.what);
    }
}
