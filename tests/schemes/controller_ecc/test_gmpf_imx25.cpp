// Id 252, the i.MX25 NFC table scheme: the table pages byte by byte (chunk 0's parity, chunk 1
// on a larger test geometry, inactive sockets, pages 1 and up), the table area mapped down
// from the device's top and its failures, the program list, the mark descriptor and the
// read-back of a table that marks its own block.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/debug.h"
#include "support/HexBytes.h"
#include "tests/schemes/controller_ecc/gmpf_bench.h"

using namespace gmpftest;
using testsupport::Hex;

namespace {
constexpr u32 kPageBytes = 2176;

std::vector<Slot> slots_for(u32 dev) { return {{0, dev - 9, 100}, {dev - 8, dev - 1, 2}}; }

Page with_parity(Page p, std::initializer_list<std::size_t> chunks)
{
    for (std::size_t c : chunks) {
        const std::array<u8, 9> parity = model_parity(p, 528 * c);
        std::copy(parity.begin(), parity.end(), p.begin() + static_cast<std::ptrdiff_t>(528 * c + 519));
    }
    return p;
}

Page imx25_page(bool main, const std::vector<u32>& bad) { return split_table_page(kPageBytes, main, bad); }
} // namespace

TEST(GmpfImx25, TablePagesOnThisDevice)
{
    GmpfRig rig(252, slots_for(2048));
    debug::Capture& dbg = rig.bench.dbg();
    rig.init();
    // Block 0 bad in socket index 3: the evaluation fails it, and it is no longer active.
    EXPECT_FALSE(rig.power_up({{{}, {9}, {2047}, {0}}}));
    rig.bench.host().clear_records();
    const std::array<Page, 4> main = page0_per_socket(*rig.scheme, rig.g, 2047, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(range_of(main[0], 512, 528), Hex("42 62 74 30 01 FF FF C8 7C A1 AC F5 D9 62 B7 EB"));
    EXPECT_EQ(main[0], with_parity(imx25_page(true, {}), {0}));
    EXPECT_EQ(main[1], with_parity(imx25_page(true, {9}), {0}));
    EXPECT_EQ(main[2], with_parity(imx25_page(true, {2047}), {0}));
    EXPECT_EQ(main[2][511], 0x3F);
    EXPECT_EQ(main[3], Page(kPageBytes, 0xFF)); // inactive
    // Only chunk 0 has parity: from 528 on every byte is 0xFF.
    EXPECT_EQ(std::count(main[1].begin() + 528, main[1].end(), 0xFF), static_cast<long>(kPageBytes - 528));
    const std::array<Page, 4> mirror = page0_per_socket(*rig.scheme, rig.g, 2046, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(range_of(mirror[0], 512, 528), Hex("31 74 62 42 01 FF FF C8 2B 8B C6 30 9A EB 9B 35"));
    EXPECT_NE(dbg.text().find("Added BB-TABLE in image.bin 2047 0 42 62\n"), std::string::npos);
    EXPECT_NE(dbg.text().find("skt: 3 Tbl:1: Adding B.Blk#    9 loc:   2 dat:f3  1\n"), std::string::npos);
    EXPECT_TRUE(rig.events().empty());

    // Pages 1 and up: 0xFF for every socket, whatever the image holds.
    BlockWindow w(rig.g, 2047);
    const PageData d = page_data(*rig.scheme, w, 2047, 7);
    EXPECT_EQ(d.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(Page(d.data[0], d.data[0] + kPageBytes), Page(kPageBytes, 0xFF));
    BlockWindow below(rig.g, 2045);
    EXPECT_EQ(page_data(*rig.scheme, below, 2045, 0).data[0], below.page_p(rig.g, 0));
}

// 4096 blocks: table bytes 512 .. 1023 from page byte 528, chunk 1's parity at 1047.
TEST(GmpfImx25, ChunkOneAboveTwoThousandBlocks)
{
    Geometry g;
    g.dev_blocks = 4096;
    g.img_blocks = 4096;
    {
        GmpfRig rig(252, slots_for(4096), {}, g);
        rig.init();
        EXPECT_FALSE(rig.power_up({{{2048}, {4095}, {}, {}}}));
        const std::array<Page, 4> main = page0_per_socket(*rig.scheme, g, 4095, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(main[0][528], 0xFC);
        EXPECT_EQ(main[1][1039], 0x3F);
        EXPECT_EQ(main[0], with_parity(imx25_page(true, {2048}), {0, 1}));
        EXPECT_EQ(main[1], with_parity(imx25_page(true, {4095}), {0, 1}));
        EXPECT_EQ(range_of(main[2], 1047, 1056), Hex("FF FF FF FF FF FF FF FF FF")); // an erased chunk
    }

    Geometry big = g;
    big.dev_blocks = 4100;
    big.img_blocks = 4100;
    GmpfRig too_big(252, slots_for(4100), {}, big);
    slottest::expect_initialize(*too_big.scheme, "BBTable format is wrong.");
}

TEST(GmpfImx25, TableAreaFromTheTop)
{
    struct Case {
        std::vector<u32> bad;
        std::array<u32, 4> map; // logical 2047, 2046, 2045, 2044
        u32 failures;
    };
    const Case cases[] = {
        {{}, {2047, 2046, 2045, 2044}, 0},
        {{2047}, {2046, 2045, 2044, 2043}, 0},
        // The main table below the four blocks it is read back from: one failure that names
        // them and carries page 0 of the last block.
        {{2044, 2045, 2046, 2047}, {2043, 2042, 2041, 2040}, 1},
        {{2043, 2044, 2045, 2046, 2047}, {2042, 2041, 2040, 2039}, 4},
        {{2045}, {2047, 2046, 2044, 2043}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bad));
        GmpfRig rig(252, {{0, 1999, 1000}, {2000, 2047, 10}});
        rig.init();
        EXPECT_FALSE(rig.power_up({{c.bad, {}, {}, {}}}));
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ(rig.at(2047 - i)[0], c.map[i]) << i;
        const auto& f = rig.bench.host().failures();
        EXPECT_EQ(f.size(), c.failures);
        const bool no_room = c.bad.size() == 4;
        for (const sim::FailRecord& r : f)
            EXPECT_EQ(r, (no_room ? sim::FailRecord{AlgorithmTypes::READ, 0x1, 2047u << 12, 1}
                                  : sim::FailRecord{AlgorithmTypes::READ, 0x1, static_cast<u32>(c.bad.size()), 0x4444}));
        EXPECT_EQ(rig.posted("Too many bad (5) blocks in part 1 on DUT4"), c.failures != 0 && !no_room);
        EXPECT_EQ(rig.posted("No room for the bad block table on Skt4: blocks 2044-2047, where it is read back, are all bad"),
                  no_room);
    }
    // A last partition starting above D - 4 holds three blocks of the area: every socket would
    // fail, so Initialize refuses it; from D - 4 on it runs.
    {
        GmpfRig rig(252, {{0, 1999, 1000}, {2045, 2047, 1}});
        slottest::expect_initialize(*rig.scheme,
                                    "QMP Partition 2 holds the bad block table: it needs 4 blocks or more.");
    }
    GmpfRig four(252, {{0, 1999, 1000}, {2044, 2047, 1}});
    four.init();
    EXPECT_FALSE(four.power_up({}));
    EXPECT_TRUE(four.bench.host().failures().empty());
}

// The program list: the last partition's four top blocks, whatever its Length and End.
TEST(GmpfImx25, ProgramListAndDescriptor)
{
    {
        GmpfRig rig(252, {{0, 99, 3}, {100, 2047, 1}});
        rig.init();
        const std::vector<sim::ListCall>& calls = rig.bench.host().list_calls();
        ASSERT_EQ(calls.size(), 2048u + 3 + 4 + 1);
        const std::vector<sim::ListCall> tail(calls.begin() + 2048 + 3, calls.end());
        EXPECT_EQ(tail, (std::vector<sim::ListCall>{{1, 2047, true}, {1, 2046, true}, {1, 2045, true},
                                                    {1, 2044, true}, sim::kCommit}));
        EXPECT_TRUE(rig.events().empty()); // no banner
    }

    struct Case {
        Geometry g;
        std::vector<std::pair<std::string, u32>> settings;
        std::vector<std::pair<u32, u16>> entries;
    };
    Geometry small;
    small.page_size = 512;
    small.spare_words = 16;
    Geometry wide;
    wide.page_size = 1024;
    wide.spare_words = 64;
    wide.dev_width_bits = 16;
    const Case cases[] = {
        {small, {}, {{5, 3}}},
        {{}, {{"Bad Block Marker Offset", 7}}, {{0, 3}, {7, 3}}},
        {wide, {{"Bad Block Marker Offset", 10}}, {{0, 1}, {5, 1}}},
    };
    for (const Case& c : cases) {
        GmpfRig r(252, slots_for(c.g.dev_blocks), c.settings, c.g);
        r.init();
        std::vector<u16> want(64, 0);
        want[63] = 15;
        for (const auto& [i, code] : c.entries)
            want[i] = code;
        const u16* got = r.scheme->GetSpecialBBmark();
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::vector<u16>(got, got + 64), want);
    }
}

// A table read back that marks its own block bad: that block is written anew.
TEST(GmpfImx25, ReadBackOfItsOwnBlock)
{
    GmpfRig rig(252, slots_for(2048));
    debug::Capture& dbg = rig.bench.dbg();
    rig.init();
    ScanPages pages;
    for (auto& socket : pages)
        socket[2] = imx25_page(true, {7, 2046});
    rig.bench.host().clear_records();
    std::vector<u8> info;
    ASSERT_TRUE(table_scan(*rig.scheme, rig.g, pages, info));
    EXPECT_EQ(testsupport::MarkedBlocks(info), (std::map<u32, u8>{{7, 0xF}}));
    const std::vector<sim::ListCall> one = {{0, 2046, true}, {1, 2046, true}, sim::kCommit};
    EXPECT_EQ(rig.bench.host().list_calls().size(), 12u);
    EXPECT_EQ(std::vector<sim::ListCall>(rig.bench.host().list_calls().begin(), rig.bench.host().list_calls().begin() + 3),
              one);
    EXPECT_NE(dbg.text().find("BB-Signature found in device: 4  block: 2046  index: 2\n"), std::string::npos);
    EXPECT_NE(dbg.text().find("BBmark found: s:4 b:2046 i:2, Enabling Erase & Program for BBTABLE block.\n"),
              std::string::npos);
    EXPECT_TRUE(rig.events().empty());
}
