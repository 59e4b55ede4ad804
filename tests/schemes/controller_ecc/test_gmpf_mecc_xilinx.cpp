// The table variants of the GMPF core with the core's two table-block moves and a table
// partition whose End must lie above its Start: id 234 (MECC parity, table bytes past 512
// from byte 528) and id 289 (Xilinx code, signature in the spare area, no read-back). Their
// table pages byte by byte, the debug levels, and the table partition.
#include <gtest/gtest.h>

#include <algorithm>

#include "schemes/controller_ecc/flash_bbt.h"
#include "support/HexBytes.h"
#include "support/HostErrors.h"
#include "tests/schemes/controller_ecc/gmpf_bench.h"

using namespace gmpftest;
using testsupport::Hex;

namespace {
constexpr u32 kPageBytes = 2176;

struct VariantRig : GmpfRig {
    VariantRig(u32 id, const BadBlocks& bad, std::vector<std::pair<std::string, u32>> numbers,
               const Geometry& geometry = {}, std::vector<Slot> slots = {})
        : GmpfRig(id,
                  slots.empty() ? std::vector<Slot>{{0, geometry.dev_blocks - 9, 100},
                                                    {geometry.dev_blocks - 8, geometry.dev_blocks - 1, 2}}
                                : slots,
                  numbers, geometry)
    {
        init();
        EXPECT_FALSE(power_up(bad));
        bench.host().clear_records();
    }
    // The lists of the power-up's reports alone: a listed block 0, which the evaluation would
    // fail the socket for, stays in the table page of an active socket.
    VariantRig(u32 id, const BadBlocks& bad, std::vector<std::pair<std::string, u32>> numbers, bool)
        : GmpfRig(id, {{0, 2039, 100}, {2040, 2047, 2}}, numbers)
    {
        init();
        testsupport::SchemeBench::report(*scheme, bad);
        bench.host().clear_records();
    }
    std::array<Page, 4> pages(u32 block, BadBlockMgr::DATA_MODE_E want = BadBlockMgr::DATA_MODE_PER_SOCKET)
    {
        return page0_per_socket(*scheme, g, block, want);
    }
};

Page range(const Page& p, std::size_t from, std::size_t to) { return Page(p.begin() + from, p.begin() + to); }

// 234's page: table bytes at t (t < 512) or t + 16, chunk 0's spare data, and at 519 .. 527
// and 1047 .. 1055 the four parity bytes then five 0xFF.
Page mecc_page(bool main, const std::vector<u32>& bad, const Page& parity0, const Page& parity1)
{
    Page p = split_table_page(kPageBytes, main, bad);
    std::copy(parity0.begin(), parity0.end(), p.begin() + 519);
    std::copy(parity1.begin(), parity1.end(), p.begin() + 1047);
    return p;
}
} // namespace

// Bad block 0 clears bits 0 and 1 of byte 0: bit positions 0 and 1 enter E0 and O0 once each
// (E1, E2 twice), the byte's parity stays: E = O = 1, stored FF FE FF FE. Bad block 2047 (bits
// 6 and 7 of byte 511) gives the same. Block 2048 would lie at byte 528.
TEST(GmpfMecc, TablePages)
{
    VariantRig rig(234, {{{}, {0}, {2047}, {0, 2047}}}, {{"BBT Enabled", 0}, {"Debug Messages in Eventlog", 2}}, true);
    const std::array<Page, 4> main = rig.pages(2047);
    const Page blank = Hex("FF FF FF FF"), one = Hex("FF FE FF FE");
    EXPECT_EQ(main[0], mecc_page(true, {}, blank, blank));
    EXPECT_EQ(main[1], mecc_page(true, {0}, one, blank));
    EXPECT_EQ(main[2], mecc_page(true, {2047}, one, blank));
    EXPECT_EQ(range(main[0], 512, 528), Hex("42 62 74 30 01 FF FF FF FF FF FF FF FF FF FF FF"));
    EXPECT_TRUE(rig.posted("PageDataGet Blk:2047 P:0 S:2176 BBT-enabled? 0"));
    EXPECT_TRUE(rig.posted("ecc-SanityChk FF FF FF FF FF FF FF FF FF"));
    EXPECT_TRUE(rig.posted("ecc-tbl0Check FF FE FF FE FF FF FF FF FF"));
    EXPECT_TRUE(rig.posted("Dut: 3 Tbl:1: Adding B.Blk#    0 loc:   0 dat:fc  0"));
    EXPECT_TRUE(rig.posted("Added BB-TABLE in image.bin 2047 0 42 62"));
    EXPECT_EQ(rig.pages(2046)[3], mecc_page(false, {0, 2047}, Hex("FF FF FF FF"), blank));
    EXPECT_EQ(flashbbt::TableByteOffset(512, flashbbt::Layout::SplitOnce), 528u);
    EXPECT_EQ(flashbbt::TableByteOffset(1023, flashbbt::Layout::SplitOnce), 1039u);
}

// The 16-bit swap comes before the parity: the parity is that of the swapped bytes.
TEST(GmpfMecc, SixteenBitPagesSwappedBeforeTheParity)
{
    Geometry g;
    g.page_size = 1024;
    g.spare_words = 64;
    g.dev_width_bits = 16;
    VariantRig rig(234, {{{1}, {}, {}, {}}}, {{"BBT Enabled", 0}}, g);
    const Page p = rig.pages(2047)[0];
    EXPECT_EQ(range(p, 512, 519), Hex("62 42 30 74 FF 01 FF"));
    // Bad block 1 (byte 0 = F3) is now byte 1: position 2 (E0, O1, E2) and 3 (O0, O1, E2) of
    // byte 1 flip: E0, O0 and byte 1's parity unchanged: FF FE FF FE.
    EXPECT_EQ(p[1], 0xF3);
    EXPECT_EQ(range(p, 519, 528), Hex("FF FE FF FE FF FF FF FF FF"));
}

TEST(GmpfMecc, DebugLevelZeroAndTheTablePartition)
{
    {
        VariantRig rig(234, {}, {{"BBT Enabled", 0}, {"Debug Messages in Eventlog", 0}});
        rig.pages(2047);
        EXPECT_EQ(rig.events(), (std::vector<std::string>{"PageDataGet Blk:2047 P:0 S:2176 BBT-enabled? 0"}));
        EXPECT_EQ(rig.core().DebugLevel(), 0u);
    }
    {
        // A one-block table partition would fail every socket with its bad count and 0x4444:
        // Initialize refuses it.
        GmpfRig rig(234, {{0, 99, 90}, {2047, 2047, 1}}, {{"BBT Enabled", 0}});
        slottest::expect_initialize(*rig.scheme,
                                    "QMP Partition 2 holds the bad block table: it needs 2 blocks or more.");
    }
    {
        // Otherwise the core's moves: the main table and the mirror on distinct good blocks.
        VariantRig rig(234, {{{2047}, {2046, 2047}, {}, {}}}, {{"BBT Enabled", 0}});
        EXPECT_EQ(rig.at(2047), (std::array<u32, 4>{2046, 2045, 2047, 2047}));
        EXPECT_EQ(rig.at(2046), (std::array<u32, 4>{2045, 2044, 2046, 2046}));
    }
    {
        // "BBT Enabled" 1: image data, no line.
        VariantRig rig(234, {}, {{"BBT Enabled", 1}});
        BlockWindow w(rig.g, 2047);
        EXPECT_EQ(page_data(*rig.scheme, w, 2047, 0).mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_TRUE(rig.events().empty());
    }
}

// 289 on a 2048-block 8-bit device: FF but for the signature at 2056 and the codes from 2100.
TEST(GmpfXilinx, TablePages)
{
    VariantRig rig(289, {{{}, {0}, {}, {}}}, {{"BBT Enabled", 0}}, true);
    const std::array<Page, 4> main = rig.pages(2047);
    Page want(kPageBytes, 0xFF);
    const Page sig = Hex("42 62 74 30 01");
    std::copy(sig.begin(), sig.end(), want.begin() + 2056);
    EXPECT_EQ(main[0], want);
    want[0] = 0xFC;
    const Page code = Hex("FE EF FF");
    std::copy(code.begin(), code.end(), want.begin() + 2100);
    EXPECT_EQ(main[1], want);
    EXPECT_TRUE(rig.posted("PageDataGet Blk:2047 P:0 S:2176 BBT-enabled? 0"));
    EXPECT_TRUE(rig.posted("ecc-tbl0Check FC FF FF FF   FE EF FF"));
    EXPECT_TRUE(rig.posted("ecc-tbl0Check FF FF FF FF   FF FF FF"));
    EXPECT_EQ(range(rig.pages(2046)[2], 2056, 2063), Hex("31 74 62 42 01 FF FF"));

    EXPECT_EQ(rig.scheme->GetNumBlocksPreProg(), 0);
    EXPECT_EQ(rig.scheme->BB_QueryStyle(), BadBlockMgr::BBMARK_TABLE);
    // It reads no table page back.
    EXPECT_EQ(rig.scheme->BB_TableGetNumPages(), 0);
    EXPECT_EQ(rig.scheme->BB_TableAnalyzeResult(0, nullptr), 0);
}

TEST(GmpfXilinx, LevelsSettingsAndGeometry)
{
    {
        VariantRig rig(289, {}, {{"BBT Enabled", 1}});
        rig.pages(2047, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(rig.events(), (std::vector<std::string>{"PageDataGet Blk:2047 P:0 S:2176 BBT-enabled? 1"}));
    }
    {
        GmpfRig rig(289, {{0, 99, 90}, {100, 2047, 2}}, {{"BBT Enabled", 0}, {"Debug Messages in Eventlog", 0}});
        rig.init();
        EXPECT_TRUE(rig.posted("BBMgr_GMPF_Xilinx_ECC_BBT was built on Jan 03 2023 11:24:08    Bbt-P?:0 dbg:0"));
        EXPECT_FALSE(rig.power_up({{{2047}, {}, {}, {}}}));
        EXPECT_TRUE(rig.posted("Skt P StartB EndB Size BB"));
        // The last block bad: the main table one block down.
        EXPECT_EQ(rig.at(2047)[0], 2046u);
        EXPECT_TRUE(rig.posted("Mapped socket: 4  BB/PP-table blocks to: 2046 "));
        rig.bench.host().clear_records();
        BlockWindow w(rig.g, 2047);
        page_data(*rig.scheme, w, 2047, 0);
        EXPECT_EQ(rig.events(), (std::vector<std::string>{"PageDataGet Blk:2047 P:0 S:2176 BBT-enabled? 0"}));
    }
    {
        Geometry g;
        g.page_size = 4096;
        g.spare_words = 224;
        GmpfRig rig(289, {{0, 99, 90}}, {}, g);
        slottest::expect_initialize(*rig.scheme, "Page Size is not supported");
    }
}
