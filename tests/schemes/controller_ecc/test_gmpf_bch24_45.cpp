// Id 304, the GMPF table scheme without controller parity: its table pages byte by byte (the
// signature at 2059, the 16-bit swap by the host's byte order), the table partition with bad
// top blocks, the debug levels, the geometry it refuses and the table style that never takes
// a page.
#include <gtest/gtest.h>

#include "support/HexBytes.h"
#include "tests/schemes/controller_ecc/gmpf_bench.h"

using namespace gmpftest;
using testsupport::Hex;

namespace {
constexpr u32 kId = 304;
constexpr u32 kPageBytes = 2176;
const std::vector<Slot> kSlots = {{0, 1999, 1000}, {2040, 2047, 2}};

struct Rig : GmpfRig {
    Rig(const BadBlocks& bad, std::vector<std::pair<std::string, u32>> numbers = {{"BBT Enabled", 0}},
        const Geometry& g = {})
        : GmpfRig(kId, kSlots, numbers, g)
    {
        init();
        EXPECT_FALSE(power_up(bad));
        bench.host().clear_records();
    }
    std::array<Page, 4> pages(u32 block) { return page0_per_socket(*scheme, g, block, BadBlockMgr::DATA_MODE_PER_SOCKET); }
};

Page table_page(bool main, const std::vector<u32>& bad)
{
    Page p(kPageBytes, 0xFF);
    for (u32 b : bad)
        p[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    const Page sig = main ? Hex("42 62 74 30 01") : Hex("31 74 62 42 01");
    std::copy(sig.begin(), sig.end(), p.begin() + 2059);
    return p;
}
} // namespace

TEST(GmpfBch2445, TablePages)
{
    Rig rig({{{}, {5}, {4, 5, 6, 7}, {2047}}}, {{"BBT Enabled", 0}, {"Debug Messages in Eventlog", 2}});
    const std::array<Page, 4> main = rig.pages(2047);
    EXPECT_EQ(main[0], table_page(true, {}));
    EXPECT_EQ(range_of(main[0], 2059, 2064), Hex("42 62 74 30 01"));
    EXPECT_EQ(main[1][1], 0xF3);
    EXPECT_EQ(main[1], table_page(true, {5}));
    EXPECT_EQ(main[2][1], 0x00);
    EXPECT_EQ(main[3], table_page(true, {2047}));
    EXPECT_EQ(rig.pages(2046)[0], table_page(false, {}));
    EXPECT_TRUE(rig.posted("Dut: 3 Tbl:1: Adding B.Blk#    5 loc:   1 dat:f3  1"));
    EXPECT_TRUE(rig.posted("Added BB-TABLE in image.bin 2047 0 ff ff"));
    EXPECT_EQ(rig.scheme->GetNumBlocksPreProg(), 0);

    // The table style, but no table page is read back, even one the scheme wrote.
    std::vector<u8> info;
    int reads = 0;
    ScanPages tables;
    tables[0][0] = table_page(true, {9});
    EXPECT_FALSE(table_scan(*rig.scheme, rig.g, tables, info, &reads));
    EXPECT_EQ(reads, 0);
}

// On a 16-bit bus the page is swapped in pairs when host option 8 answers 0, else not.
TEST(GmpfBch2445, SixteenBitByHostOption)
{
    Geometry g;
    g.dev_width_bits = 16;
    g.page_size = 1024;
    g.spare_words = 64;
    for (const u32 option : {0u, 1u}) {
        Rig rig({}, {{"BBT Enabled", 0}, {"sim.host_option_8", option}}, g);
        const Page p = rig.pages(2047)[0];
        EXPECT_EQ(range_of(p, 2058, 2064), option == 0 ? Hex("42 FF 74 62 01 30") : Hex("FF 42 62 74 30 01"));
    }
}

// The main table on the highest good block of the table partition, the mirror on the next
// good block below it.
TEST(GmpfBch2445, TablePartitionAndLevels)
{
    {
        GmpfRig rig(kId, kSlots, {{"BBT Enabled", 0}, {"Debug Messages in Eventlog", 0}});
        rig.init();
        EXPECT_TRUE(rig.posted("BBMgr_GMPF_BCH24_45_ECC_BBT was built on Jan 03 2023 11:24:08    Bbt-P?:0 dbg:0"));
        EXPECT_FALSE(rig.power_up({{{2047}, {2046, 2047}, {2046}, {}}}));
        EXPECT_EQ(rig.at(2047), (std::array<u32, 4>{2046, 2045, 2047, 2047}));
        EXPECT_EQ(rig.at(2046), (std::array<u32, 4>{2045, 2044, 2045, 2046}));
        EXPECT_TRUE(rig.posted("Mapped socket: 4  BB/PP-table blocks to: 2046 "));
        EXPECT_TRUE(rig.posted("Mapped socket: 3  BB/PP-table blocks to: 2045 "));
        EXPECT_TRUE(rig.posted("SKT:4, Blocks mapped 2047 --> 2046"));
        rig.bench.host().clear_records();
        page0_per_socket(*rig.scheme, rig.g, 2047, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(rig.events(), (std::vector<std::string>{"PageDataGet Blk:2047 P:0 S:2176 BBT-enabled? 0"}));
    }
    {
        // A table partition with fewer than two good blocks fails the socket.
        GmpfRig rig(kId, {{0, 1999, 1000}, {2045, 2047, 2}}, {{"BBT Enabled", 0}});
        rig.init();
        EXPECT_FALSE(rig.power_up({{{}, {}, {2045, 2047}, {}}}));
        EXPECT_TRUE(rig.posted("Too many bad (2) blocks in partition 1 on DUT2"));
        const std::vector<sim::FailRecord>& f = rig.bench.host().failures();
        EXPECT_NE(std::find(f.begin(), f.end(), sim::FailRecord{AlgorithmTypes::READ, 0x4, 2, 0x4444}), f.end());
    }
}

TEST(GmpfBch2445, RefusesPagesShorterThanTheSignature)
{
    Geometry g;
    g.spare_words = 8; // 2056 bytes
    GmpfRig rig(kId, kSlots, {{"BBT Enabled", 0}}, g);
    slottest::expect_initialize(*rig.scheme, "Page Size is not supported");
}
