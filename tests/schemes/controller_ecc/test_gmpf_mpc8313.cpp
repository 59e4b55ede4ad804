// Id 291, the GMPF table scheme for the MPC8313 controller, on a 512 + 16-byte geometry: its
// Hamming code, the table pages byte by byte (8- and 16-bit bus), the debug levels and the
// table flag, the table partition with bad top blocks, and the geometries it refuses.
#include <gtest/gtest.h>

#include "schemes/controller_ecc/BBMgr_GMPF_MPC8313_ECC_BBT.h"
#include "support/HexBytes.h"
#include "tests/schemes/controller_ecc/gmpf_bench.h"

using namespace gmpftest;
using testsupport::Hex;

namespace {
constexpr u32 kId = 291;
constexpr u32 kPageBytes = 528;

Geometry small_pages(u32 width_bits = 8)
{
    Geometry g;
    g.dev_width_bits = width_bits;
    g.page_size = width_bits == 8 ? 512 : 256;
    g.spare_words = width_bits == 8 ? 16 : 8;
    return g;
}

const std::vector<Slot> kSlots = {{0, 1999, 1000}, {2040, 2047, 2}};

struct Rig : GmpfRig {
    Rig(const BadBlocks& bad, std::vector<std::pair<std::string, u32>> numbers = {{"BBT Enabled", 0}},
        const Geometry& g = small_pages(), const std::vector<Slot>& slots = kSlots)
        : GmpfRig(kId, slots, numbers, g)
    {
        init();
        EXPECT_FALSE(power_up(bad));
        bench.host().clear_records();
    }
    std::array<Page, 4> pages(u32 block, BadBlockMgr::DATA_MODE_E want = BadBlockMgr::DATA_MODE_PER_SOCKET)
    {
        return page0_per_socket(*scheme, g, block, want);
    }
};

// The table page with these bad blocks: 0xFF, the two bits of each cleared, the signature and
// version at 523, and the code at 518.
Page table_page(bool main, const std::vector<u32>& bad, const Page& code)
{
    Page p(kPageBytes, 0xFF);
    for (u32 b : bad)
        p[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    const Page sig = main ? Hex("42 62 74 30 01") : Hex("31 74 62 42 01");
    std::copy(sig.begin(), sig.end(), p.begin() + 523);
    std::copy(code.begin(), code.end(), p.begin() + 518);
    return p;
}
} // namespace

TEST(GmpfMpc8313, HammingCode)
{
    struct Case {
        std::vector<std::pair<u32, u8>> bytes; // on a sector of zeros
        u8 fill;
        const char* code;
    };
    const Case cases[] = {
        {{}, 0xFF, "FF FF FF"},       {{}, 0x00, "FF FF FF"},       {{{0, 0x01}}, 0x00, "AA AA AA"},
        {{{511, 0x01}}, 0x00, "55 55 A9"}, {{{0, 0x80}}, 0x00, "AA AA 56"},
    };
    for (const Case& c : cases) {
        Page sector(512 + 7, c.fill); // at offset 7
        for (const auto& [i, v] : c.bytes)
            sector[7 + i] = v;
        std::array<u8, 3> code{};
        BBMgr_GMPF_MPC8313_ECC_BBT::Compute512_MPC8313(sector, code, 7);
        EXPECT_EQ(Page(code.begin(), code.end()), Hex(c.code)) << c.code;
    }
}

TEST(GmpfMpc8313, TablePages)
{
    Rig rig({{{}, {9}, {2047}, {9, 100, 101}}}, {{"BBT Enabled", 0}, {"Debug Messages in Eventlog", 2}});
    const std::array<Page, 4> main = rig.pages(2047);
    EXPECT_EQ(main[0], table_page(true, {}, Hex("FF FF FF")));
    EXPECT_EQ(main[1], table_page(true, {9}, Hex("FF FF F3")));
    EXPECT_EQ(main[2], table_page(true, {2047}, Hex("FF FF F3")));
    EXPECT_EQ(main[2][511], 0x3F);
    // 100 and 101 share byte 25 (F0): its bit parity stays even, the column parity moves.
    EXPECT_EQ(main[3][25], 0xF0);
    EXPECT_EQ(range_of(main[3], 518, 521), Hex("FF FF F3"));
    EXPECT_EQ(range_of(main[1], 512, 528), Hex("FF FF FF FF FF FF FF FF F3 FF FF 42 62 74 30 01"));
    EXPECT_EQ(rig.pages(2046)[1], table_page(false, {9}, Hex("FF FF F3")));
    EXPECT_TRUE(rig.posted("PageDataGet Blk:2047 P:0 S:528 BBT-enabled? 0"));
    EXPECT_TRUE(rig.posted("Dut: 3 Tbl:1: Adding B.Blk#    9 loc:   2 dat:f3  1"));
    EXPECT_TRUE(rig.posted("ecc-tbl0Check FF FF F3 FF   FF FF F3"));
    EXPECT_TRUE(rig.posted("Added BB-TABLE in image.bin 2047 0 ff ff"));
    EXPECT_EQ(rig.scheme->GetNumBlocksPreProg(), 0);
}

// On a 16-bit bus the page is swapped in pairs before the code: the signature's pairs turn.
TEST(GmpfMpc8313, SixteenBitPagesSwappedBeforeTheCode)
{
    Rig rig({{{1}, {}, {}, {}}}, {{"BBT Enabled", 0}}, small_pages(16));
    const Page p = rig.pages(2047)[0];
    EXPECT_EQ(p[0], 0xFF);
    EXPECT_EQ(p[1], 0xF3);
    EXPECT_EQ(range_of(p, 518, 521), Hex("FF FF F3"));
    EXPECT_EQ(range_of(p, 522, 528), Hex("42 FF 74 62 01 30"));
}

TEST(GmpfMpc8313, DebugLevelsAndTheTableFlag)
{
    {
        GmpfRig rig(kId, kSlots, {{"BBT Enabled", 0}, {"Debug Messages in Eventlog", 0}}, small_pages());
        rig.init();
        EXPECT_EQ(rig.events(), (std::vector<std::string>{
                                    "BBMgr_GMPF_MPC8313_ECC_BBT was built on May 27 2021 09:38:27    Bbt-P?:0 dbg:0"}));
        EXPECT_FALSE(rig.power_up({{{9}, {}, {}, {}}}));
        EXPECT_TRUE(rig.posted("Skt P StartB EndB Size BB"));
        rig.bench.host().clear_records();
        page0_per_socket(*rig.scheme, rig.g, 2047, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(rig.events(), (std::vector<std::string>{"PageDataGet Blk:2047 P:0 S:528 BBT-enabled? 0"}));
    }
    // Absent, 1 or above: no table; the image's page goes to every socket.
    for (const auto& settings : std::vector<std::vector<std::pair<std::string, u32>>>{{}, {{"BBT Enabled", 1}},
                                                                                      {{"BBT Enabled", 5}}}) {
        Rig rig({{{2040}, {}, {}, {}}}, settings);
        EXPECT_EQ(rig.at(2040)[0], 2041u); // mapped as any other partition
        BlockWindow w(rig.g, 2047);
        const PageData d = page_data(*rig.scheme, w, 2047, 0);
        EXPECT_EQ(d.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(d.data[0], w.page_p(rig.g, 0));
        EXPECT_EQ(rig.events(), (std::vector<std::string>{"PageDataGet Blk:2047 P:0 S:528 BBT-enabled? 1"}));
    }
}

// The main table on the highest good block of the table partition, the mirror on the next
// good block below it; a partition without two good blocks fails the socket.
TEST(GmpfMpc8313, TablePartition)
{
    {
        GmpfRig rig(kId, kSlots, {{"BBT Enabled", 0}}, small_pages());
        rig.init();
        EXPECT_FALSE(rig.power_up({{{2046, 2047}, {2047}, {2046}, {}}}));
        EXPECT_EQ(rig.at(2047), (std::array<u32, 4>{2045, 2046, 2047, 2047}));
        EXPECT_EQ(rig.at(2046), (std::array<u32, 4>{2044, 2045, 2045, 2046}));
        EXPECT_EQ(rig.at(2045), (std::array<u32, 4>{2045, 2045, 2045, 2045}));
        EXPECT_TRUE(rig.bench.host().failures().empty());
        EXPECT_TRUE(rig.posted("Mapped socket: 4  BB/PP-table blocks to: 2045 "));
        EXPECT_TRUE(rig.posted("Mapped socket: 3  BB/PP-table blocks to: 2046 "));
    }

    struct Case {
        std::vector<Slot> slots;
        std::vector<u32> bad;
    };
    const Case cases[] = {
        {{{0, 1999, 1000}, {2046, 2047, 2}}, {2047}},       // the walk would pass below Start
        {{{0, 1999, 1000}, {2044, 2047, 2}}, {2045, 2046, 2047}},
    };
    for (const Case& c : cases) {
        GmpfRig fail(kId, c.slots, {{"BBT Enabled", 0}}, small_pages());
        fail.init();
        EXPECT_FALSE(fail.power_up({{c.bad, {}, {}, {}}}));
        const u32 n = static_cast<u32>(c.bad.size());
        EXPECT_TRUE(fail.posted("Too many bad (" + std::to_string(n) + ") blocks in partition 1 on DUT4"));
        const std::vector<sim::FailRecord>& f = fail.bench.host().failures();
        EXPECT_NE(std::find(f.begin(), f.end(), sim::FailRecord{AlgorithmTypes::READ, 0x1, n, 0x4444}), f.end());
        EXPECT_EQ(fail.at(2047)[0], 2047u);
    }
    // A table partition of one block (End not above Start) would fail every socket; one whose
    // data leaves the mirror's block out would have the job pass without the mirror.
    {
        GmpfRig one(kId, {{0, 1999, 1000}, {2047, 2047, 1}}, {{"BBT Enabled", 0}}, small_pages());
        slottest::expect_initialize(*one.scheme,
                                    "QMP Partition 2 holds the bad block table: it needs 2 blocks or more.");
    }
    GmpfRig no_mirror(kId, {{0, 1999, 1000}, {2040, 2047, 1}}, {{"BBT Enabled", 0}}, small_pages());
    slottest::expect_initialize(*no_mirror.scheme, "QMP Partition 2 holds the bad block table and its mirror: its data "
                                                   "must cover the device's last two blocks (a Length of 2 or more).");
}

TEST(GmpfMpc8313, RefusedGeometries)
{
    Geometry big_blocks = small_pages();
    big_blocks.dev_blocks = 4096;
    big_blocks.img_blocks = 4096;
    for (const Geometry& g : {Geometry{}, big_blocks}) {
        GmpfRig rig(kId, kSlots, {{"BBT Enabled", 0}}, g);
        slottest::expect_initialize(*rig.scheme, "Page Size is not supported");
    }
    GmpfRig no_table(kId, kSlots, {{"BBT Enabled", 1}}); // 2048 + 128: no table to lay out
    no_table.init();
}
