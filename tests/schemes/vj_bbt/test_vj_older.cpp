// The older VJ table schemes (ids 227 and 244): the 16-bit parity word, the table pages with and
// without it, the skip layout and its unmapped blocks, 244's program list and its partition errors,
// and an image block pushed onto a table block.
#include <gtest/gtest.h>

#include "support/HexBytes.h"
#include "support/HostErrors.h"
#include "tests/schemes/vj_bbt/vj_bench.h"

using namespace vjtest;
using testsupport::host_error;

namespace {
constexpr u32 kPageBytes = 2176;

// The parity word from its definition, bit by bit over the 2048 data bits.
u16 model_word(const u8* data)
{
    u32 w = 0;
    for (u32 a = 0; a < 2048; ++a) {
        if (!((data[a / 8] >> (a % 8)) & 1))
            continue;
        w ^= a & 0x7FF;
        w ^= (!(a & 1) ? 1u : 0u) << 12;
        w ^= (!(a & 2) ? 1u : 0u) << 13;
    }
    u32 check = (w >> 13) & 1;
    for (u32 i = 1; i <= 10; ++i)
        check ^= (w >> i) & 1;
    return static_cast<u16>(w | (check << 15));
}

u16 word_of(const Page& run)
{
    u8 out[2] = {0xEE, 0xEE};
    vjbbt::VjTableScheme::NAND_m_Ecc1Calculate(run.data(), out, 256);
    return static_cast<u16>(out[0] | (out[1] << 8));
}
} // namespace

TEST(VjOlder, ParityWordValues)
{
    struct Case {
        const char* name;
        Page run;
        u16 word;
    };
    Page one(256, 0), last(256, 0), abc(256, 0);
    one[0] = 0x01;
    last[255] = 0x80;
    abc[0] = 'a', abc[1] = 'b', abc[2] = 'c';
    const Case cases[] = {{"erased", Page(256, 0xFF), 0x0000},
                          {"zeros", Page(256, 0), 0x0000},
                          {"bit 0", one, 0xB000},
                          {"bit 2047", last, 0x07FF},
                          {"abc", abc, 0xB00B}};
    for (const Case& c : cases) {
        EXPECT_EQ(word_of(c.run), c.word) << c.name;
        EXPECT_EQ(model_word(c.run.data()), c.word) << c.name;
    }
    u8 stored[2] = {};
    vjbbt::VjTableScheme::NAND_m_Ecc1Calculate(abc.data(), stored, 256);
    EXPECT_EQ(Page(stored, stored + 2), testsupport::Hex("0B B0"));
    const std::vector<u8> random = bchref::pattern(256, 7);
    EXPECT_EQ(word_of(random), model_word(random.data()));
}

TEST(VjOlder, SkipTablePagesWithParityWords)
{
    Geometry g;
    g.dev_blocks = g.img_blocks = 1024;
    g.blk_bad_max = 20;
    VjRig rig(227, {}, {{"Hardware ECC", 0}}, g);
    rig.init();
    EXPECT_TRUE(rig.posted("ECC config for BBT 0 \n"));
    const BadBlocks bad = {{{}, {2, 1023}, {}, {}}};
    EXPECT_FALSE(rig.power_up(bad));

    for (int s = 0; s < 4; ++s)
        for (u32 copy = 0; copy < 2; ++copy) {
            auto want = table_images(kPageBytes, copy, 512, bad[static_cast<std::size_t>(s)], 31);
            for (Page& p : want)
                for (u32 c = 0; c < 8; ++c) {
                    const u16 w = model_word(p.data() + 256 * c);
                    p[2048 + 2 * c] = static_cast<u8>(w);
                    p[2048 + 2 * c + 1] = static_cast<u8>(w >> 8);
                }
            EXPECT_EQ(rig.image(s, 2 * copy), want[0]) << s;
            EXPECT_EQ(rig.image(s, 2 * copy + 1), want[1]) << s;
        }
    // 512 in the length field on a device of 1024 blocks.
    const Page header = rig.image(0, 0);
    EXPECT_EQ(Page(header.begin() + 12, header.begin() + 16), testsupport::Hex("00 02 00 00"));

    // Plain skipping up to N - m_blk_bad_max; nothing behind it but the tables.
    EXPECT_EQ(rig.at(2), (std::array<u32, 4>{2, 3, 2, 2}));
    EXPECT_EQ(rig.at(1003), (std::array<u32, 4>{1003, 1004, 1003, 1003}));
    for (u32 l = 1004; l < 1022; ++l)
        EXPECT_EQ(rig.at(l), (std::array<u32, 4>{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF})) << l;
    EXPECT_EQ(rig.at(1023), (std::array<u32, 4>{1023, 1022, 1023, 1023}));
    EXPECT_EQ(rig.at(1022), (std::array<u32, 4>{1022, 1021, 1022, 1022}));
    EXPECT_EQ(rig.scheme->BB_QueryStyle(), BadBlockMgr::BBMARK_DEFAULT);
    EXPECT_EQ(rig.scheme->NumBlocksProgGet(), 1024u);

    // Pages 0 and 1 of the table blocks are the tables, page 2 the image's.
    testsupport::BlockWindow window(g, 1023);
    for (u32 page = 0; page < 3; ++page) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        std::array<u8*, 4> data{};
        rig.scheme->PageDataGet(1023, page, mode, data.data(), window.info());
        if (page < 2)
            EXPECT_EQ(data[1], rig.vj().PageImage(1, page).data());
        else
            EXPECT_EQ(data[0], window.page_p(g, 2));
    }
}

TEST(VjOlder, HardwareEccLeavesTheSpareErased)
{
    VjRig rig(227, {}, {{"Hardware ECC", 1}});
    rig.init();
    rig.power_up({{{40}, {}, {}, {}}});
    for (u32 i = 0; i < 4; ++i) {
        const Page p = rig.image(0, i);
        EXPECT_TRUE(std::all_of(p.begin() + 2048, p.end(), [](u8 v) { return v == 0xFF; })) << i;
    }
    EXPECT_EQ(rig.image(0, 1)[10], 0xFC);
}

TEST(VjOlder, RefusedSetUps)
{
    {
        VjRig rig(227, {});
        const sim::HostError e = host_error([&] { rig.init(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Missing parameter: Hardware ECC");
    }
    {
        VjRig rig(244, {{0, 19, 10}}, {{"Hardware ECC", 3}, {"sim.work_space", 1000}});
        const sim::HostError e = host_error([&] { rig.init(); });
        EXPECT_EQ(e.code(), 545u);
        EXPECT_EQ(e.message(), "ECC config for BBT 3 \nWork Space not large "
                               "enough, check Database !!!");
    }
    struct Case {
        Slot slot;
        const char* message;
    };
    const Case cases[] = {
        {{0x80000000, 0xFFFFFFFF, 4}, "Partition Start Address is invalid value."},
        {{2049, 0xFFFFFFFF, 0}, "Partition Start Address is invalid value."},
        {{2040, 2047, 9}, "Partition Length is invalid value."},
        {{100, 200, 0xFFFFFFF0}, "Partition Length is invalid value."}, // wraps past 32 bits
        {{0, 2049, 10}, "Partition End Address exceeds device size."},
    };
    for (const Case& c : cases) {
        VjRig rig(244, {c.slot}, {{"Hardware ECC", 0}});
        EXPECT_EQ(host_error([&] { rig.init(); }).message(), c.message) << c.message;
    }
}

TEST(VjOlder, PartitionsAloneStaySelected)
{
    VjRig rig(244, {{10, 19, 5}, {30, 39, 3}}, {{"Hardware ECC", 0}});
    rig.init();
    std::vector<sim::ListCall> want;
    for (u32 b = 0; b < 2048; ++b)
        want.push_back({1, b, false});
    for (u32 b : {10u, 11u, 12u, 13u, 14u, 30u, 31u, 32u, 2047u, 2046u})
        want.push_back({1, b, true});
    want.push_back(sim::kCommit);
    EXPECT_EQ(rig.bench.host().list_calls(), want);

    rig.power_up({{{}, {12}, {}, {}}});
    EXPECT_EQ(rig.at(12), (std::array<u32, 4>{12, 13, 12, 12}));
    EXPECT_EQ(rig.at(25)[0], 0xFFFFFFFFu);
    EXPECT_EQ(rig.at(2047)[0], 2047u);
}

// No partition in use leaves every image block without a device block: refused before the
// program list is touched.
TEST(VjOlder, NoPartitionRefused)
{
    VjRig none(244, {}, {{"Hardware ECC", 0}});
    EXPECT_EQ(host_error([&] { none.init(); }).message(), "No partition is in use: every partition's Start is 0xFFFFFFFF.");
    EXPECT_TRUE(none.bench.host().list_calls().empty());
}

// 40 bad blocks low on socket index 2 push logical block 2006 to device block 2046, its BBT1 (blocks
// of two pages keep the image small): where the image block holds data the socket fails; a blank
// one is left out of the socket, and it passes.
TEST(VjOlder, SkipImageOnATableBlockFailsTheSocket)
{
    BadBlocks bad;
    for (u32 b = 100; b < 140; ++b)
        bad[2].push_back(b);
    Geometry g;
    g.pages_per_blk = 2;
    {
        VjRig rig(227, {}, {{"Hardware ECC", 0}}, g);
        rig.image_data({0, 2006});
        rig.init();
        EXPECT_FALSE(rig.power_up(bad));
        EXPECT_EQ(rig.at(2006)[2], 2046u);
        EXPECT_TRUE(rig.posted("Image block 2006 lands on block 2046, which holds the bad block table, on SKT 2 \n"));
        EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 4, 2046u << 12, 1}}));
    }
    VjRig rig(227, {}, {{"Hardware ECC", 0}}, g);
    rig.image_data({0, 2005});
    rig.init();
    EXPECT_FALSE(rig.power_up(bad));
    EXPECT_TRUE(rig.bench.host().failures().empty());
    EXPECT_EQ(rig.at(2005), (std::array<u32, 4>{2005, 2005, 2045, 2005}));
    EXPECT_EQ(rig.at(2006), (std::array<u32, 4>{2006, 2006, vjbbt::kNoBlock, 2006}));
    EXPECT_EQ(rig.at(2007), (std::array<u32, 4>{2007, 2007, vjbbt::kNoBlock, 2007}));
}
