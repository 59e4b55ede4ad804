// The read-back of the table variants at power-up: 173 with its signature behind the table
// bytes and its debug levels, 270 taking a mirror while a socket has none and stopping once
// every socket has a table, 234 with its own lines, and devices with and without a table mixed.
#include <gtest/gtest.h>

#include "support/HexBytes.h"
#include "tests/schemes/controller_ecc/gmpf_bench.h"

using namespace gmpftest;
using testsupport::Hex;

namespace {
constexpr u32 kPageBytes = 2176;

// A page of the i.MX NFC layout: the table bytes from byte 0, then the signature at 512 (the
// codes are not read back).
Page imx_page(bool main, const std::vector<u32>& bad)
{
    Page p(kPageBytes, 0xFF);
    const Page sig = main ? Hex("42 62 74 30 01 FF") : Hex("31 74 62 42 01 FF");
    std::copy(sig.begin(), sig.end(), p.begin() + 512);
    for (u32 b : bad)
        p[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    return p;
}

struct Scan : GmpfRig {
    Scan(u32 id, const std::vector<Slot>& slots, std::vector<std::pair<std::string, u32>> numbers = {})
        : GmpfRig(id, slots, numbers)
    {
        init();
        bench.host().clear_records();
    }
    bool scan(const ScanPages& pages) { return table_scan(*scheme, g, pages, info, &reads); }
    std::vector<u8> info;
    int reads = 0;
};

const std::vector<Slot> k173Slots = {{0, 2039, 2000}, {2040, 2047, 8}};
const std::vector<Slot> k270Slots = {{0, 2039, 2000}};
} // namespace

TEST(GmpfVariantReadBack, ImxEccByDebugLevel)
{
    for (u32 level : {0u, 1u, 2u}) {
        SCOPED_TRACE(level);
        Scan rig(173, k173Slots);
        rig.bench.settings().set_number("Debug Messages in Eventlog", level);
        ScanPages pages;
        for (auto& socket : pages)
            socket[3] = imx_page(true, {9, 2047});
        pages[0][2] = imx_page(false, {10}); // a mirror never counts for 173
        ASSERT_TRUE(rig.scan(pages));
        EXPECT_EQ(testsupport::MarkedBlocks(rig.info), (std::map<u32, u8>{{9, 0xF}}));
        EXPECT_EQ(rig.events().front(), "GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#0 800");
        EXPECT_EQ(rig.posted("BB-Signature found in device: 4  block: 2047  index: 3"), level >= 2);
        EXPECT_EQ(rig.posted("BBmark found: s:4 b:2047 i:3, Disabling Erase & Program for BBTABLE block."), level == 1);
        EXPECT_EQ(rig.posted("BBmark found: s:4 b:2047 i:3, Enabling Erase & Program for BBTABLE block."), level == 2);
        EXPECT_EQ(rig.bench.host().list_calls().size(), level == 0 ? 0u : 12u);
    }
}

// The mirror, read first (index 2), is taken in every socket; the scan then stops. When one
// socket has nothing at index 2, block 2047 is read too and its main table merged.
TEST(GmpfVariantReadBack, Imx27StopsOnceEverySocketHasATable)
{
    {
        Scan rig(270, k270Slots);
        ScanPages pages;
        for (auto& socket : pages) {
            socket[2] = imx_page(false, {9});
            socket[3] = imx_page(true, {9, 11});
        }
        ASSERT_TRUE(rig.scan(pages));
        EXPECT_EQ(rig.reads, 3);
        EXPECT_EQ(testsupport::MarkedBlocks(rig.info), (std::map<u32, u8>{{9, 0xF}}));
    }
    {
        Scan rig(270, k270Slots);
        ScanPages pages;
        for (auto& socket : pages) {
            socket[2] = imx_page(false, {9});
            socket[3] = imx_page(true, {9, 11});
        }
        pages[1].erase(2);
        ASSERT_TRUE(rig.scan(pages));
        EXPECT_EQ(rig.reads, 4);
        // Every socket's main table counts; socket index 1 has only that one.
        EXPECT_EQ(testsupport::MarkedBlocks(rig.info), (std::map<u32, u8>{{9, 0xF}, {11, 0xF}}));
        EXPECT_TRUE(rig.bench.host().failures().empty());
    }
    {
        // A fresh device beside programmed ones, and a second power-up after NewDevicesNotify.
        Scan rig(270, k270Slots);
        ScanPages pages;
        for (std::size_t s = 0; s < 3; ++s)
            pages[s][3] = imx_page(true, {9});
        ASSERT_TRUE(rig.scan(pages));
        // Socket index 3 is host socket 1; its record names page 0 of block 2047 (table page 3).
        EXPECT_TRUE(rig.posted("Fresh and Reprogram devices are mixed 1"));
        EXPECT_EQ(rig.bench.host().failures(),
                  (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x8, 2047u << 12, 1}}));
        rig.scheme->NewDevicesNotify();
        EXPECT_EQ(rig.core().NumParts(), 1);
    }
}

TEST(GmpfVariantReadBack, MeccLinesAndOwnBlock)
{
    for (u32 level : {0u, 2u}) {
        SCOPED_TRACE(level);
        Scan rig(234, {{0, 2039, 2000}, {2040, 2047, 2}}, {{"Debug Messages in Eventlog", level}});
        ScanPages pages;
        for (auto& socket : pages)
            socket[3] = split_table_page(kPageBytes, true, {9, 2047});
        ASSERT_TRUE(rig.scan(pages));
        EXPECT_EQ(testsupport::MarkedBlocks(rig.info), (std::map<u32, u8>{{9, 0xF}}));
        EXPECT_EQ(rig.posted("BBMgr_MPF_MECC- Searching BB-tbl pageindex:#0 Blk#:7fc Psize:800"), level != 0);
        EXPECT_EQ(rig.posted("BBMgr_MPF_MECC- Hello=>Dut:4 Page:7ff indx:3 p_size:800 A_dut:f dut:4,42 62"), level >= 2);
        EXPECT_EQ(rig.posted("BBmark found: s:4 b:2047 i:3, Enabling Erase & Program for BBTABLE block."), level != 0);
        EXPECT_EQ(rig.bench.host().list_calls().size(), level == 0 ? 0u : 12u);
    }
}
