// The PRUV scheme (id 75): its sector parity and head CRC, the table blocks of each socket,
// the table and head pages, the settings it refuses, and the read-back of its tables.
#include <gtest/gtest.h>

#include "ecc/crc32.h"
#include "schemes/bbt/pruv_pages.h"
#include "support/HostErrors.h"
#include "tests/schemes/bbt/pruv_model.h"
#include "tests/schemes/bbt/spare_bbt_rig.h"

using namespace sparebbt;

namespace {
constexpr u32 kId = 75;
// Partition 2 (blocks 100 ..) carries head A, partition 3 (200 ..) head B.
const std::vector<gmpftest::Slot> kSlots = {{0, 99, 90}, {100, 199, 80}, {200, 299, 60}};

struct PruvRig : GmpfRig {
    explicit PruvRig(std::vector<std::pair<std::string, u32>> numbers = {{"PRUV: TotalBlocks", 5}},
                     const Geometry& g = {}, std::vector<gmpftest::Slot> slots = kSlots)
        : GmpfRig(kId, slots, numbers, g)
    {
    }
    std::array<u32, 4> table_blocks(int s)
    {
        return {at(g.dev_blocks - 1)[static_cast<std::size_t>(s)], at(g.dev_blocks - 2)[static_cast<std::size_t>(s)]};
    }
};

std::array<u8, 7> group_of(const std::vector<u8>& sector, bool reversed)
{
    std::array<u8, 7> g{};
    pruv::SectorGroup(std::span<const u8, 512>(sector.data(), 512), reversed, g);
    return g;
}
} // namespace

TEST(PruvCodes, SectorParityGroups)
{
    std::vector<u8> erased(512, 0xFF), one(512, 0x00), table_one(512, 0x00);
    one[0] = 0x01;
    table_one[3] = 0x01;
    const std::array<u8, 7> blank{0x00, 0x00, 0x00, 'A', 'F', 'M', 0x00};
    const std::array<u8, 7> low{0x55, 0x55, 0x55, 'A', 'F', 'M', 0x01};
    EXPECT_EQ(group_of(erased, false), blank);
    EXPECT_EQ(group_of(erased, true), blank);
    EXPECT_EQ(group_of(one, false), low);
    EXPECT_EQ(group_of(table_one, true), low);
    // Against the bit-by-bit definition on a patterned sector.
    std::vector<u8> pattern(512);
    for (u32 i = 0; i < 512; ++i)
        pattern[i] = static_cast<u8>(i * 37 + (i >> 3));
    EXPECT_EQ(group_of(pattern, false), pruvmodel::sector_group(pattern.data(), 0));
    EXPECT_EQ(group_of(pattern, true), pruvmodel::sector_group(pattern.data(), 3));
}

TEST(PruvCodes, HeadWordsAndCrc)
{
    std::vector<u8> head(pruv::kHeadBytes);
    const std::span<u8, pruv::kHeadBytes> h(head.data(), head.size());
    EXPECT_EQ(pruv::BuildHead(h, 0, {}), 0xEF433FF2u);
    EXPECT_EQ(std::vector<u8>(head.end() - 4, head.end()), (std::vector<u8>{0xF2, 0x3F, 0x43, 0xEF}));
    const std::vector<u32> entries = {3, 5, 0x01020304};
    pruv::BuildHead(h, 0x0A0B0C0D, entries);
    EXPECT_EQ(head, pruvmodel::head(0x0A0B0C0D, entries));
    EXPECT_EQ(std::vector<u8>(head.begin(), head.begin() + 8), (std::vector<u8>{0x0D, 0x0C, 0x0B, 0x0A, 3, 0, 0, 0}));
    EXPECT_EQ(ecc::crc32word(std::vector<u8>(6, 0)), 0xFFFFFFFFu);
}

// Main table and mirror on the two highest good blocks; a copy below the last four blocks
// posts the line and fails the socket with operation 3.
TEST(PruvTableBlocks, TwoHighestGoodBlocks)
{
    struct Case {
        std::vector<u32> bad;
        u32 main, mirror;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {{}, 2047, 2046, {}},
        {{2047}, 2046, 2045, {}},
        {{2045, 2047}, 2046, 2044, {}},
        {{2044, 2046, 2047}, 2045, 2043, {"Dut 2 BB in the BBT area exceed 2, cause BBT to block 2043\n"}},
        {{2044, 2045, 2046, 2047},
         2043,
         2042,
         {"Dut 2 BB in the BBT area exceed 2, cause BBT to block 2043\n",
          "Dut 2 BB in the BBT area exceed 2, cause BBT to block 2042\n"}},
    };
    for (const Case& c : cases) {
        PruvRig rig;
        rig.init();
        BadBlocks bad;
        bad[2] = c.bad;
        EXPECT_FALSE(rig.power_up(bad));
        EXPECT_EQ(rig.table_blocks(2), (std::array<u32, 4>{c.main, c.mirror, 0, 0}));
        EXPECT_EQ(rig.table_blocks(0), (std::array<u32, 4>{2047, 2046, 0, 0}));
        EXPECT_EQ(rig.events(), c.lines);
        const std::vector<sim::FailRecord> fails(c.lines.size(), {AlgorithmTypes::OP_PROGRAM, 0x4, 2047, 2043});
        EXPECT_EQ(rig.bench.host().failures(), fails);
    }
}

// The table page: two bits a block (00 bad), the four sector groups taken over the sector with
// its 4-byte groups reversed, the signature and version; pages 1 .. 63 are the image's.
TEST(PruvPages, TablePages)
{
    PruvRig rig;
    rig.init();
    BadBlocks bad;
    bad[1] = {5, 150, 2047};
    ASSERT_FALSE(rig.power_up(bad));
    BadBlockMgr::DATA_MODE_E mode{};
    const auto main = pages_of(*rig.scheme, rig.g, 2047, 0, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(main[0], pruvmodel::table_page({}, true));
    EXPECT_EQ(main[1], pruvmodel::table_page({5, 150, 2047}, true));
    EXPECT_EQ(main[1][1], 0xF3);
    EXPECT_EQ(main[1][37], 0xCF);
    const auto mirror = pages_of(*rig.scheme, rig.g, 2046, 0);
    EXPECT_EQ(mirror[1], pruvmodel::table_page({5, 150, 2047}, false));
    const auto other = pages_of(*rig.scheme, rig.g, 2047, 1, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    testsupport::BlockWindow w(rig.g, 2047);
    EXPECT_EQ(other[0], Page(w.page_p(rig.g, 1), w.page_p(rig.g, 1) + 2176));
}

// Heads A and B on partitions 2 and 3: the offsets of the blocks behind the three head copies
// from the partition's first block, in each socket's map.
TEST(PruvPages, HeadPages)
{
    PruvRig rig({{"PRUV: TotalBlocks", 5}, {"PRUV: SwVersion", 0x1234}});
    rig.init();
    BadBlocks bad;
    bad[3] = {101, 104, 205};
    ASSERT_FALSE(rig.power_up(bad));
    const auto head_a = pages_of(*rig.scheme, rig.g, 100, 0);
    const auto head_a_last = pages_of(*rig.scheme, rig.g, 102, 63);
    const auto head_b = pages_of(*rig.scheme, rig.g, 201, 1);
    // Socket 3: logical 100 .. on 100, 102, 103, 105, 106, 107, 108, 109.
    const auto a3 = pruvmodel::head(0x1234, {5, 6, 7, 8, 9});
    const auto a0 = pruvmodel::head(0x1234, {3, 4, 5, 6, 7});
    EXPECT_EQ(head_a[3], pruvmodel::head_page(a3, 0));
    EXPECT_EQ(head_a_last[3], pruvmodel::head_page(a3, 63));
    EXPECT_EQ(head_a[0], pruvmodel::head_page(a0, 0));
    // Socket 3, partition 3: logical 200 .. on 200, 201, 202, 203, 204, 206, ...
    EXPECT_EQ(head_b[3], pruvmodel::head_page(pruvmodel::head(0x1234, {3, 4, 6, 7, 8}), 1));
    // Block 103 is image data again.
    BadBlockMgr::DATA_MODE_E mode{};
    pages_of(*rig.scheme, rig.g, 103, 0, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
}

// Head partition absent: 2 and 3; list 1 holds the tables and the six head blocks; the
// pre-program blocks are the two table blocks.
TEST(PruvSettings, DefaultsAndProgramList)
{
    PruvRig rig(std::vector<std::pair<std::string, u32>>{});
    rig.init();
    const auto& calls = rig.bench.host().list_calls();
    const std::vector<sim::ListCall> tail = {{1, 2047, true}, {1, 2046, true}, {1, 100, true}, {1, 101, true},
                                             {1, 102, true},  {1, 200, true},  {1, 201, true}, {1, 202, true},
                                             sim::kCommit};
    ASSERT_GE(calls.size(), tail.size());
    EXPECT_EQ(std::vector<sim::ListCall>(calls.end() - static_cast<std::ptrdiff_t>(tail.size()), calls.end()), tail);
    ASSERT_FALSE(rig.power_up({}));
    EXPECT_EQ(rig.scheme->GetNumBlocksPreProg(), 2);
    std::array<u32, 4> phys{};
    EXPECT_EQ(rig.scheme->GetPreProgBlock(1, phys.data()), 2046u);
    EXPECT_TRUE(rig.posted("BBMgr_BBM_PRUV- PreProgram (BB-table) Block # 2046 "));
    EXPECT_EQ(testsupport::host_error([&] { rig.scheme->GetPreProgBlock(2, phys.data()); }).message(),
              "GetPreProgBlock =>Paremeter Out of range");
}

// Settings that would put the heads or their entries outside their tables are refused.
TEST(PruvSettings, RefusedSettings)
{
    struct Case {
        std::vector<std::pair<std::string, u32>> numbers;
        std::vector<gmpftest::Slot> slots;
        std::string message;
    };
    const std::string head_key = "Parameter out of range: PRUV: BlockHeadStartPartition";
    const std::string total_key = "Parameter out of range: PRUV: TotalBlocks";
    const std::vector<Case> cases = {
        {{{"PRUV: BlockHeadStartPartition", 16}}, kSlots, head_key},
        {{{"PRUV: BlockHeadStartPartition", 0}}, kSlots, head_key},
        {{{"PRUV: BlockHeadStartPartition", 3}}, kSlots, head_key},     // partition 4 unused
        {{}, {{0, 99, 90}, {100, 101, 2}, {200, 299, 60}}, head_key},   // two blocks long
        {{{"PRUV: TotalBlocks", 32767}}, {{0, 99, 90}, {100, 1999, 80}, {2000, 2040, 30}}, total_key},
        {{{"PRUV: TotalBlocks", 1846}}, kSlots, total_key}, // 200 + 3 + 1846 > 2048
        {{}, {{0, 99, 90}, {100, 199, 80}, {150, 299, 60}}, "Partition overlap."},
    };
    for (const Case& c : cases) {
        PruvRig rig(c.numbers, {}, c.slots);
        const sim::HostError e = testsupport::host_error([&] { rig.init(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(e.file(), "..\\BBMgr_BBM_PRUV");
    }
    {
        // 1845 entries reach block 2047 exactly.
        PruvRig fits({{"PRUV: TotalBlocks", 1845}});
        EXPECT_NO_THROW(fits.init());
    }
    Geometry small;
    small.page_size = 512;
    small.spare_words = 16;
    PruvRig other_page({}, small);
    EXPECT_EQ(testsupport::host_error([&] { other_page.init(); }).message(), "Page Size is not supported");
}

TEST(PruvReadBack, BlankDevicesHoldNoTable)
{
    PruvRig rig;
    rig.init();
    std::vector<u8> info;
    int reads = 0;
    EXPECT_FALSE(table_scan(*rig.scheme, {}, info, &reads));
    EXPECT_EQ(reads, 4); // the last four blocks, where a socket that passed keeps its tables
    EXPECT_TRUE(rig.bench.host().failures().empty());
}

// A socket whose last block is bad has its main table in 2046: index 0 finds nothing there,
// index 1 finds "Bbt0". A mirror after a main table is not read.
TEST(PruvReadBack, MainTableAtEitherIndex)
{
    PruvRig rig({{"PRUV: TotalBlocks", 5}, {"Debug Messages in Eventlog", 2}});
    rig.init();
    ScanPages pages;
    pages[0][0] = pruvmodel::table_page({7}, true);
    pages[0][1] = pruvmodel::table_page({9}, false);
    pages[1][1] = pruvmodel::table_page({2047, 952}, true);
    pages[1][1][600] = 0x00; // blocks 2400 .. 2403: past the device, not taken
    pages[2][0] = pruvmodel::table_page({}, true);
    pages[2][1] = pruvmodel::table_page({11}, true); // a second main table counts again
    pages[3][0] = pruvmodel::table_page({}, false);
    pages[3][1] = pruvmodel::table_page({13}, false); // a mirror first
    std::vector<u8> info;
    ASSERT_TRUE(table_scan(*rig.scheme, pages, info));
    EXPECT_EQ(testsupport::MarkedBlocks(info), (std::map<u32, u8>{{7, 1}, {11, 4}, {952, 2}, {2047, 2}}));
    EXPECT_TRUE(rig.posted("BB-Signature found in device: 3  block: 2046  index: 1"));
    EXPECT_TRUE(rig.bench.host().failures().empty());
}

// A socket without a table among sockets with one fails; the others keep what they read.
TEST(PruvReadBack, FreshAmongProgrammedFails)
{
    PruvRig rig;
    rig.init();
    ScanPages pages;
    for (int s = 0; s < 3; ++s)
        pages[static_cast<std::size_t>(s)][0] = pruvmodel::table_page({20}, true);
    std::vector<u8> info;
    ASSERT_TRUE(table_scan(*rig.scheme, pages, info));
    // Socket index 3 (host socket 1), at page 0 of block 2047, where the others' tables were read.
    EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x8, 2047u << 12, 1}}));
    EXPECT_TRUE(rig.posted("Fresh and Reprogram devices are mixed 1"));
    EXPECT_EQ(testsupport::MarkedBlocks(info), (std::map<u32, u8>{{20, 7}}));
}

// A table that marks its own block bad: not taken as bad; debug level 1 keeps the block out of
// erase and program, level 2 puts it in, level 0 leaves the lists alone.
TEST(PruvReadBack, OwnBlockByDebugLevel)
{
    struct Case {
        u32 level;
        std::string line;
        bool select;
    };
    const std::vector<Case> cases = {
        {0, "", false},
        {1, "BBmark found: s:4 b:2047 i:0, Disabling Erase & Program for BBTABLE block.", false},
        {2, "BBmark found: s:4 b:2047 i:0, Enabling Erase & Program for BBTABLE block.", true},
    };
    for (const Case& c : cases) {
        PruvRig rig({{"Debug Messages in Eventlog", c.level}});
        rig.init();
        rig.bench.host().clear_records();
        ScanPages pages;
        for (auto& socket : pages)
            socket[0] = pruvmodel::table_page({2047, 30}, true);
        std::vector<u8> info;
        ASSERT_TRUE(table_scan(*rig.scheme, pages, info));
        EXPECT_EQ(testsupport::MarkedBlocks(info), (std::map<u32, u8>{{30, 0xF}}));
        if (c.line.empty()) {
            EXPECT_TRUE(rig.bench.host().list_calls().empty());
            continue;
        }
        EXPECT_TRUE(rig.posted(c.line)) << c.level;
        const std::vector<sim::ListCall> select = {{0, 2047, c.select}, {1, 2047, c.select}, sim::kCommit};
        EXPECT_EQ(std::vector<sim::ListCall>(rig.bench.host().list_calls().begin(),
                                             rig.bench.host().list_calls().begin() + 3),
                  select);
    }
}
