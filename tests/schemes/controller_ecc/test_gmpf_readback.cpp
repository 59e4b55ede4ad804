// The read-back of id 220's flash bad-block table at power-up: page 0 of the device's last
// four blocks, a main table ("Bbt0", version 1) in any of them taken as the socket's bad
// blocks, the own-block rule by debug level, and fresh devices mixed with programmed ones.
#include <gtest/gtest.h>

#include <map>

#include "schemes/controller_ecc/BBMgr_GMPF_NFC_IMX35_BBT.h"
#include "tests/schemes/controller_ecc/gmpf_bench.h"

using namespace gmpftest;

namespace {
constexpr u32 kPageBytes = 2176;

// A scheme of id 220 and the power-up's table scan over pages the test gives: for each socket
// index the pages at index 0 .. 3 (block dev - 4 + index), erased where none is given.
struct ScanRig : GmpfRig {
    explicit ScanRig(std::vector<std::pair<std::string, u32>> numbers = {}, sim::Settings settings = {},
                     const Geometry& geometry = {})
        : GmpfRig(220, {{0, geometry.dev_blocks - 9, 100}, {geometry.dev_blocks - 8, geometry.dev_blocks - 1, 2}},
                  numbers, geometry, std::move(settings))
    {
        init();
    }

    using Pages = ScanPages;

    // The scan's calls in the algorithm's order; answers BB_GetBadBlockInfo's answer and fills
    // info.
    bool scan(const Pages& pages, std::vector<u8>& info) { return table_scan(*scheme, g, pages, info); }
    // Bits of the info bytes that are set, block -> mask.
    static std::map<u32, u8> marked(const std::vector<u8>& info) { return testsupport::MarkedBlocks(info); }
};

Page main_table(const std::vector<u32>& bad) { return model_table_page(kPageBytes, true, bad); }
} // namespace

TEST(GmpfReadBack, BlankDevicesHoldNoTable)
{
    ScanRig rig;
    std::vector<u8> info;
    EXPECT_FALSE(rig.scan({}, info));
    EXPECT_EQ(rig.scheme->BB_GetBadBlockInfo(nullptr), false);
    EXPECT_TRUE(rig.bench.host().failures().empty());
    EXPECT_TRUE(rig.posted("GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#0 Blk#:7fc Psize:800"));
}

// Tables in socket indices 0 and 1 (in different blocks of the four), none in index 2: index 2
// is failed as a fresh device among programmed ones; the info holds both tables.
TEST(GmpfReadBack, FreshAmongProgrammedDevicesFails)
{
    sim::Settings three;
    three.set_number("sim.populated", 0x7);
    ScanRig rig({}, three);
    ScanRig::Pages pages;
    pages[0][3] = main_table({5, 100, 2047 - 4});
    pages[1][1] = main_table({7, 100});
    std::vector<u8> info;
    ASSERT_TRUE(rig.scan(pages, info));
    EXPECT_EQ(ScanRig::marked(info), (std::map<u32, u8>{{5, 1}, {7, 2}, {100, 3}, {2043, 1}}));
    // Socket index 2 (host socket 2), at page 0 of block 2047, where socket index 0's table was read.
    EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x4, 2047u << 12, 1}}));
    EXPECT_TRUE(rig.posted("Fresh and Reprogram devices are mixed 2"));
    EXPECT_TRUE(rig.posted("BB-Signature found in device: 4  block: 2047  index: 3"));
    EXPECT_TRUE(rig.posted("BB-Signature found in device: 3  block: 2045  index: 1"));
    auto& table = dynamic_cast<gmpf::GmpfTableScheme&>(*rig.scheme);
    EXPECT_EQ(table.FoundIndex(), 3);
    EXPECT_EQ(table.FoundBlock(0), 2047u);
    EXPECT_EQ(table.FoundBlock(1), 2045u);
    EXPECT_EQ(table.FoundBlock(2), 0u);
}

// Only a main table counts: a mirror, another version or a broken signature does not.
TEST(GmpfReadBack, OnlyTheMainTableCounts)
{
    Page mirror = model_table_page(kPageBytes, false, {9});
    Page version2 = main_table({9});
    version2[516] = 2;
    Page tail = main_table({9});
    tail[517] = 0x00;
    for (const Page& p : {mirror, version2, tail}) {
        ScanRig rig;
        ScanRig::Pages pages;
        for (auto& socket : pages)
            socket[3] = p;
        std::vector<u8> info;
        EXPECT_FALSE(rig.scan(pages, info));
    }
}

// A table that lists the block it was read from: at level 1 the main table block leaves both
// lists, so the old table stays; at level 2 it is put into both. The block is not taken into
// the info either way.
TEST(GmpfReadBack, OwnBlockByDebugLevel)
{
    for (u32 level : {1u, 2u}) {
        SCOPED_TRACE(level);
        ScanRig rig({{"Debug Messages in Eventlog", level}});
        ScanRig::Pages pages;
        for (auto& socket : pages)
            socket[3] = main_table({9, 2047});
        rig.bench.host().clear_records();
        std::vector<u8> info;
        ASSERT_TRUE(rig.scan(pages, info));
        EXPECT_EQ(ScanRig::marked(info), (std::map<u32, u8>{{9, 0xF}}));
        const bool enable = level == 2;
        std::vector<sim::ListCall> want;
        for (int s = 0; s < 4; ++s) {
            want.push_back({0, 2047, enable});
            want.push_back({1, 2047, enable});
            want.push_back(sim::kCommit);
        }
        EXPECT_EQ(rig.bench.host().list_calls(), want);
        EXPECT_TRUE(rig.posted(enable ? "BBmark found: s:4 b:2047 i:3 ofst:0, Enabling Erase & Program for BBTABLE block."
                                      : "BBmark found: s:4 b:2047 i:3 ofst:0, Disabling Erase & Program for BBTABLE block."));
    }
}

// The found records start empty in every scan: a device replaced by a fresh one between two
// power-ups of the same object is failed as mixed.
TEST(GmpfReadBack, SecondPowerUpWithAFreshDevice)
{
    ScanRig rig;
    ScanRig::Pages pages;
    for (auto& socket : pages)
        socket[3] = main_table({9});
    std::vector<u8> info;
    ASSERT_TRUE(rig.scan(pages, info));
    EXPECT_TRUE(rig.bench.host().failures().empty());
    pages[2].clear();
    ASSERT_TRUE(rig.scan(pages, info));
    EXPECT_EQ(ScanRig::marked(info), (std::map<u32, u8>{{9, 0xB}}));
    EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x4, 2047u << 12, 1}}));
}

// A device whose block count is not a multiple of 4: the entries past its last block are
// passed over.
TEST(GmpfReadBack, EntriesPastTheDeviceArePassedOver)
{
    Geometry g;
    g.dev_blocks = 2046;
    g.img_blocks = 2046;
    ScanRig rig({}, {}, g);
    Page p = main_table({});
    p[511] = 0x00; // blocks 2044 .. 2047
    ScanRig::Pages pages;
    pages[0][3] = p;
    std::vector<u8> info;
    ASSERT_TRUE(rig.scan(pages, info));
    ASSERT_EQ(info.size(), 2046u);
    EXPECT_EQ(ScanRig::marked(info), (std::map<u32, u8>{{2044, 1}}));
}

// On a 16-bit bus a word's low byte is the first byte of the page pair.
TEST(GmpfReadBack, SixteenBitWords)
{
    Geometry g;
    g.page_size = 1024;
    g.spare_words = 64;
    g.dev_width_bits = 16;
    ScanRig rig({}, {}, g);
    ScanRig::Pages pages;
    pages[1][2] = main_table({3, 1500});
    std::vector<u8> info;
    ASSERT_TRUE(rig.scan(pages, info));
    EXPECT_EQ(ScanRig::marked(info), (std::map<u32, u8>{{3, 2}, {1500, 2}}));
}
