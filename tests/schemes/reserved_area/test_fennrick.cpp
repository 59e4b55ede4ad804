// Fennrick NAND (174): the placement of the table blocks and replacements, the program and erase
// lists, the table pages (BBT, BBM, parity, markers) on 8- and 16-bit buses, the 3-byte Hamming
// parity against its worked values, the special mark list and the refused set-ups; and a whole
// job through the job runner on this build's device against a model worked out here.
#include <gtest/gtest.h>

#include "schemes/reserved_area/fennrick_table.h"
#include "schemes/skip/whole_job.h"
#include "tests/schemes/bbt/bbt_bench.h"

using namespace bbttest;

namespace {
constexpr const char* kFile = "..\\BBMgr_Fennrick_NAND";

// 1024 blocks of 2048 + 64 bytes (or 1024 + 32 words), at most 20 bad blocks.
Geometry Small(u8 width = 8)
{
    Geometry g = reservetest::LargePage(width, 1024, 64);
    g.blk_bad_max = 20;
    return g;
}

std::array<u8, 3> Parity(const Page& part, u32 width)
{
    return fennrick::Hamming3Byte(std::span<const u8, 512>(part.data(), 512), width);
}

// The parity worked out bit by bit: X the XOR of the 12-bit addresses of the 1 bits (bit j of
// byte i at 8 i + j, on a 16-bit bus 8 (i ^ 1) + j), X' its complement when their count is odd;
// X' low, X low, X high and X' high in the last byte's two halves.
std::array<u8, 3> ModelParity(const Page& part, u32 width)
{
    u32 x = 0, ones = 0;
    for (u32 i = 0; i < 512; ++i)
        for (u32 j = 0; j < 8; ++j)
            if ((part[i] >> j) & 1) {
                x ^= 8 * (width == 2 ? i ^ 1 : i) + j;
                ++ones;
            }
    const u32 xc = ones % 2 ? x ^ 0xFFF : x;
    return {static_cast<u8>(xc), static_cast<u8>(x), static_cast<u8>(((x >> 8) << 4) | (xc >> 8))};
}
} // namespace

TEST(Fennrick, Hamming3Byte)
{
    Page first(512, 0), last(512, 0), abc(512, 0);
    first[0] = 0x01;
    last[511] = 0x80;
    abc[0] = 'a';
    abc[1] = 'b';
    abc[2] = 'c';
    using P = std::array<u8, 3>;
    EXPECT_EQ(Parity(first, 1), (P{0xFF, 0x00, 0x0F}));
    EXPECT_EQ(Parity(first, 2), (P{0xF7, 0x08, 0x0F}));
    EXPECT_EQ(Parity(last, 1), (P{0x00, 0xFF, 0xF0}));
    EXPECT_EQ(Parity(last, 2), (P{0x08, 0xF7, 0xF0}));
    EXPECT_EQ(Parity(abc, 1), (P{0x0B, 0x0B, 0x00}));
    EXPECT_EQ(Parity(abc, 2), (P{0x0B, 0x0B, 0x00}));
    EXPECT_EQ(Parity(Page(512, 0x00), 1), (P{0, 0, 0}));
    EXPECT_EQ(Parity(Page(512, 0xFF), 2), (P{0, 0, 0}));
    for (u32 seed = 1; seed <= 4; ++seed) {
        Page part(512);
        for (u32 i = 0; i < 512; ++i)
            part[i] = static_cast<u8>((i * 37 + seed * 101) ^ (i >> 3));
        for (u32 width : {1u, 2u})
            EXPECT_EQ(Parity(part, width), ModelParity(part, width)) << seed << " width " << width;
    }
}

TEST(Fennrick, TableBlocksAndLists)
{
    Scheme f(174, Small());
    EXPECT_EQ(f.s->NumBlocksProgGet(), 1004u);
    EXPECT_EQ(f.s->NumBlocksReadGet(), 1004u);
    ASSERT_FALSE(Evaluate(*f.s, {{{}, {1022}, {7, 300, 999}, {}}}));
    for (u32 k = 0; k < 5; ++k) {
        EXPECT_EQ(PhysicalOf(*f.s, 999 + k, 0), 1023 - k) << k;
        EXPECT_EQ(PhysicalOf(*f.s, 999 + k, 1), k == 0 ? 1023 : 1022 - k) << k;
    }
    EXPECT_EQ(PhysicalOf(*f.s, 7, 2), 1000u);
    EXPECT_EQ(PhysicalOf(*f.s, 300, 2), 1001u);
    EXPECT_EQ(PhysicalOf(*f.s, 7, 0), 7u);
    EXPECT_EQ(PhysicalOf(*f.s, 1004, 2), 1004u);
    std::vector<sim::ListCall> calls;
    for (u32 b = 999; b < 1004; ++b)
        calls.push_back({1, b, true});
    for (u32 b = 1004; b < 1024; ++b) {
        calls.push_back({0, b, true});
        calls.push_back({1, b, false});
    }
    calls.push_back(sim::kCommit);
    EXPECT_EQ(f.bench.host().list_calls(), calls);
}

TEST(Fennrick, TablePages)
{
    Scheme f(174, Small());
    ASSERT_FALSE(Evaluate(*f.s, {{{}, {5}, {7, 300, 999}, {}}}));
    const char* markers[] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
    for (u32 k = 0; k < 5; ++k) {
        Page want(2112, 0xFF);
        want[2049] = 0x00;
        std::fill(want.begin() + 2048 + 40, want.begin() + 2048 + 52, u8{0x00});
        std::copy(markers[k], markers[k] + 4, want.begin() + 2108);
        EXPECT_EQ(f.socket_page(999 + k, 0, 0), want) << markers[k];
        for (u32 p : {2u, 63u})
            EXPECT_EQ(f.socket_page(999 + k, p, 0), Page(2112, 0xFF)) << markers[k] << " page " << p;
    }
    // The map's second page carries only its parity.
    Page map1(2112, 0xFF);
    std::fill(map1.begin() + 2048 + 40, map1.begin() + 2048 + 52, u8{0x00});
    EXPECT_EQ(f.socket_page(1003, 1, 0), map1);
    // Block 5 bad: BBT byte 1 is F3. Blocks 7 and 300 replaced by 1000 and 1001: map entries 1
    // and 2; 999 is only in the table.
    EXPECT_EQ(f.socket_page(1001, 0, 1)[1], 0xF3);
    const Page bbt = f.socket_page(1000, 0, 2);
    EXPECT_EQ(bbt[1], 0x3F);       // block 7
    EXPECT_EQ(bbt[75], 0xFC);      // block 300
    EXPECT_EQ(bbt[249], 0x3F);     // block 999
    const Page bbm = f.socket_page(1002, 0, 2);
    EXPECT_EQ(Page(bbm.begin() + 14, bbm.begin() + 16), (Page{0x01, 0x00}));
    EXPECT_EQ(Page(bbm.begin() + 600, bbm.begin() + 602), (Page{0x02, 0x00}));
    EXPECT_EQ(Page(bbm.begin() + 1998, bbm.begin() + 2000), (Page{0xFF, 0xFF}));
    // NFI and BBT0 differ only in their markers.
    Page nfi = f.socket_page(999, 0, 2), bbt0 = f.socket_page(1000, 0, 2);
    EXPECT_EQ(Page(nfi.begin(), nfi.end() - 4), Page(bbt0.begin(), bbt0.end() - 4));
}

TEST(Fennrick, SixteenBitPages)
{
    Scheme f(174, Small(16));
    ASSERT_FALSE(Evaluate(*f.s, {{{5, 7}, {}, {}, {}}}));
    const Page bbt = f.socket_page(1000, 0, 0);
    EXPECT_EQ(Page(bbt.begin(), bbt.begin() + 2), (Page{0x33, 0xFF})); // blocks 5 and 7 in word 0's high byte
    const Page bbm = f.socket_page(1002, 0, 0);
    EXPECT_EQ(Page(bbm.begin() + 10, bbm.begin() + 12), (Page{0x00, 0x00})); // block 5 -> 999
    EXPECT_EQ(Page(bbm.begin() + 14, bbm.begin() + 16), (Page{0x00, 0x01})); // block 7 -> 1000
    // Parts 0 and 1 in one group: A1 A0 B0 A2 B2 B1.
    const auto a = ModelParity(Page(bbm.begin(), bbm.begin() + 512), 2),
               b = ModelParity(Page(bbm.begin() + 512, bbm.begin() + 1024), 2);
    EXPECT_EQ(Page(bbm.begin() + 2048 + 40, bbm.begin() + 2048 + 46), (Page{a[1], a[0], b[0], a[2], b[2], b[1]}));
}

TEST(Fennrick, SpecialMarkList)
{
    struct Case {
        u8 width;
        std::vector<std::pair<const char*, u32>> keys;
        std::vector<std::pair<u32, u16>> entries;
    };
    const std::vector<Case> cases = {
        {8, {}, {{0, 3}}},
        {8, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 2}}, {{0, 3}, {2, 3}}},
        {16, {}, {{0, 1}}},
        {16, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 1}, {"Bad Block Mark Masks", 2}}, {{0, 5}, {1, 5}}},
    };
    for (const Case& c : cases) {
        sim::Settings s;
        for (const auto& [k, v] : c.keys)
            s.set_number(k, v);
        Scheme f(174, Small(c.width), s);
        ASSERT_TRUE(f.s->HasSpecialBBmark());
        const u16* list = f.s->GetSpecialBBmark();
        std::vector<u16> want(64, 0);
        want[63] = 15;
        for (const auto& [i, v] : c.entries)
            want[i] = v;
        EXPECT_EQ(std::vector<u16>(list, list + 64), want) << int{c.width};
    }
}

TEST(Fennrick, RefusedSetUps)
{
    sim::Settings offset;
    offset.set_number("Special BB Mark Valid", 1);
    offset.set_number("Bad Block Marker Offset", 63);
    Geometry small_spare = Small();
    small_spare.spare_words = 16;
    Geometry few = Small();
    few.img_blocks = 24;
    Geometry big_image = Small();
    big_image.img_blocks = 1025;
    const std::vector<std::tuple<sim::Settings, Geometry, std::string>> cases = {
        {offset, Small(), "the value of 'Bad Block Marker Offset' is over range!"},
        {{}, small_spare, "Geometry not supportted by this BBM"},
        {{}, few, "Geometry not supportted by this BBM"},
        {{}, big_image, "Image blks exceed device blks"},
        {MemAllocFailsAt(1), Small(), "No enough memory allocated\n"},
    };
    for (const auto& [settings, g, message] : cases)
        ExpectInitRefused(174, g, kFile, message, settings);
}

// Devices of 64 blocks of 8 pages of this build's page, at most 4 bad blocks: n = 60, logical 55
// .. 59 are the table blocks on the five highest good blocks, bad user blocks are replaced from
// block 55 up, blocks 60 .. 63 are erased and not programmed.
TEST(FennrickJob, TablesAndReplacements)
{
    using namespace jobtest;
    const sim::TestDeviceShape shape{64, 8, 2048, 128, 8, 4};
    const std::array<std::set<u32>, 4> bad = {{{}, {3, 63}, {2, 56, 60}, {9}}};
    constexpr u32 kArea = 64 - 4 - 5, kFirstTable = 55;
    const jobtest::Geometry g(shape);
    vuvtest::Rig rig(job_config(174, shape, bad));
    std::vector<u8> image = vuvtest::make_image(g, 64, 174);
    const Results r = run_job(rig, g, image, 64, false);
    EXPECT_EQ(r.erase, 0u);
    EXPECT_EQ(r.program, 0u);
    EXPECT_EQ(r.verify, 0u);
    const char* markers[] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
    for (std::size_t s = 0; s < 4; ++s) {
        ExpectedDevice d = erased_device(rig, g, bad[s]);
        std::map<u32, u32> replaced;
        u32 next = kArea;
        for (u32 b : bad[s])
            if (b < kArea) {
                while (bad[s].count(next))
                    ++next;
                replaced[b] = next++;
            }
        for (u32 l = 0; l < kFirstTable; ++l)
            d.program_block(replaced.count(l) ? replaced[l] : l, image, l);
        std::vector<u32> top;
        for (u32 b = 64; b-- > 0 && top.size() < 5;)
            if (!bad[s].count(b))
                top.push_back(b);
        // One BBT page and one BBM page.
        for (u32 k = 0; k < 5; ++k) {
            Page page(2176, 0xFF);
            if (k < 3) {
                for (u32 b : bad[s])
                    page[b / 4] = static_cast<u8>(page[b / 4] & ~(3u << (2 * (b % 4))));
            } else {
                for (const auto& [b, to] : replaced) {
                    page[2 * b] = static_cast<u8>(to - kArea);
                    page[2 * b + 1] = static_cast<u8>((to - kArea) >> 8);
                }
            }
            for (u32 q = 0; q < 4; ++q) {
                const auto e = ModelParity(Page(page.begin() + 512 * q, page.begin() + 512 * (q + 1)), 1);
                std::copy(e.begin(), e.end(), page.begin() + 2048 + 40 + 3 * q);
            }
            page[2049] = 0x00;
            std::copy(markers[k], markers[k] + 4, page.end() - 4);
            d.program(top[k], 0, page.data());
        }
        EXPECT_EQ(d.differences(rig.nand(static_cast<int>(s))), "") << "socket index " << s;
    }
    EXPECT_TRUE(rig.host().failures().empty());
    EXPECT_EQ(rig.alg().PowerDown(), 0u);
}
