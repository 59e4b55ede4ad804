// BBM ZUR (id 300): the table page, the replacement of bad blocks from the SBT area, the roles
// of the partitions and the IPL check.
#include <gtest/gtest.h>

#include <random>

#include "ecc/Hamming512.h"
#include "schemes/bbt/zur_tables.h"
#include "support/BadList.h"
#include "support/BlockWindow.h"
#include "support/HexBytes.h"
#include "support/HostErrors.h"
#include "support/SchemeRig.h"
#include "tests/schemes/bbt/zur_model.h"
#include "tests/schemes/bbt/zur_settings.h"

using namespace testsupport;
namespace z = bbt::zur;

namespace {

// The page of a socket with this bad-block list: tables, header and spare fields.
std::vector<u8> Page(std::initializer_list<u32> bad, z::Regions regions = {50, 280, 339})
{
    std::vector<u8> page(2176, 0xFF);
    // The regions are the start of the replaced region, the start of the SBT area and its
    // exclusive end. An empty result means that every bad block needing a replacement got one.
    EXPECT_TRUE(z::MakeTables({page.data(), 2048}, listed(bad), regions).empty());
    // Must follow MakeTables, since the header sums and the sector parities cover the finished
    // tables.
    z::GenBBTPage(page, 2048, 128);
    return page;
}

// The model page takes its sector codes from SmartMediaModel, so the page comparisons below depend
// on this agreement.
TEST(ZurTables, SectorParityIsTheSmartMediaCode)
{
    std::mt19937 rng(300);
    std::vector<u8> sector(512);
    for (int round = 0; round < 3; ++round) {
        for (u8& b : sector)
            b = static_cast<u8>(rng());
        u8 code[3];
        EccGen_S(sector.data(), code);
        const std::array<u8, 3> ref = SmartMediaModel(sector);
        EXPECT_EQ(std::vector<u8>(code, code + 3), std::vector<u8>(ref.begin(), ref.end()));
    }
}

TEST(ZurTables, FreshSocket)
{
    // All entries are 0xFF: 340 one-byte entries sum to 340 * 255 = 86700 and 340 two-byte entries
    // to 680 * 255 = 173400. The third sum covers the first 28 bytes, including the other two
    // sums, so it has to be made last.
    const std::vector<u8> page = Page({});
    EXPECT_EQ(std::vector<u8>(page.begin() + 20, page.begin() + 32),
              Hex("AC 52 01 00 58 A5 02 00 2C 04 00 00")); // 86700, 173400, 1068
    EXPECT_EQ(z::CalcCS(page.data() + 32, 340), 86700u);
    EXPECT_EQ(z::CalcCS(page.data(), 0), 0u);
    EXPECT_EQ(page, zurtest::TablePage({}, {}, {}));
}

TEST(ZurTables, Replacements)
{
    struct Case {
        std::initializer_list<u32> bad;
        std::set<u32> stays_bad;
        std::map<u32, u32> replaced;
        std::set<u32> sbt_bad;
    };
    // Replacements are handed out upwards from 280 in the order of the bad blocks. In the last row
    // 339 is marked bad but gets no 0x0000, because the SBT area ends before it.
    const Case cases[] = {
        {{60}, {}, {{60, 280}}, {}},
        {{60, 100}, {}, {{60, 280}, {100, 281}}, {}},
        // A bad block of the SBT area is passed over and marked 0x0000.
        {{60, 100, 280}, {280}, {{60, 281}, {100, 282}}, {280}},
        // Blocks outside the replaced region stay bad; from 340 on they have no entry at all.
        {{3, 49, 60, 339, 340, 1000}, {3, 49, 339}, {{60, 280}}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Page(c.bad), zurtest::TablePage(c.stays_bad, c.replaced, c.sbt_bad));
    // A replacement is entered in both directions: the entry of 60 at 372 + 2 * 60 names 280, and
    // the entry of 280 at 372 + 2 * 280 names 60.
    const std::vector<u8> one = Page({60});
    EXPECT_EQ(std::vector<u8>(one.begin() + 372 + 120, one.begin() + 372 + 122), Hex("18 01")); // 280
    EXPECT_EQ(std::vector<u8>(one.begin() + 372 + 560, one.begin() + 372 + 562), Hex("3C 00")); // 60
}

TEST(ZurTables, NoReplacementLeft)
{
    std::vector<u8> page(2176, 0xFF);
    // An SBT area of two blocks, one of them bad: the second bad block finds nothing.
    EXPECT_EQ(z::MakeTables({page.data(), 2048}, listed({60, 100, 281}), {50, 280, 282}), std::vector<u32>{100});
    // Block 60 takes 280, the only good block. Block 100 is returned to the caller, stays marked
    // bad and gets no entry in the second table.
    EXPECT_EQ(z::BbtEntry(page, 60), z::kReplaced);
    EXPECT_EQ(z::BbtEntry(page, 100), z::kBad);
    EXPECT_EQ(z::SbtEntry(page, 100), z::kNoEntry);
    EXPECT_EQ(z::SbtEntry(page, 281), 0x0000);
}

class ZurScheme : public ::testing::Test {
protected:
    // Stops short of Initialize, so that a test can either run it or catch its error.
    void Make(const std::vector<zurtest::Partition>& layout)
    {
        rig.scheme.reset();
        zurtest::SetPartitions(rig.bench.settings(), layout);
        rig.scheme = rig.bench.construct(300);
        ASSERT_TRUE(rig.scheme);
        // Drops what earlier rounds and the construction recorded, so a test can compare the full
        // event list.
        host().clear_records();
    }
    sim::SimHost& host() { return rig.bench.host(); }
    void ExpectRefused(const std::vector<zurtest::Partition>& layout, const char* message)
    {
        Make(layout);
        const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), message);
    }

    SchemeRig<> rig;
};

TEST_F(ZurScheme, IplCheck)
{
    for (u32 ipl : {27u, 100u}) {
        std::vector<zurtest::Partition> layout = zurtest::Layout(ipl);
        // The IPL partition is recognised by its slot right behind the BBT partition, not by its
        // ID, which is just 2 here. The SBT area likewise follows the slot with kIdBeforeSbt.
        if (ipl == 100) { // the IPL partition behind the replaced region
            layout = {{0, 19, 20, 1},       {20, 26, 5, zurtest::kIdBbt}, {100, 149, 20, 2},
                      {150, 199, 40, zurtest::kIdReplaced}, {200, 279, 70, zurtest::kIdBeforeSbt},
                      {280, 339, 60, 3}};
        }
        Make(layout);
        rig.scheme->Initialize();
        // Either of the first two IPL blocks being bad fails a socket: index 0 loses the second,
        // index 2 the first.
        EXPECT_FALSE(rig.power_up({{{ipl + 1}, {}, {ipl}, {}}})) << ipl;
        EXPECT_EQ(host().events(), (std::vector<std::string>{"4 socket at least one of blk 27 or 28 is bad!!!\n",
                                                             "2 socket at least one of blk 27 or 28 is bad!!!\n"}));
        // Both sockets share one record, with mask 0x01 | 0x04 = 0x05.
        EXPECT_EQ(host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x05, 0, 1}}));
    }
}

TEST_F(ZurScheme, MapAndPages)
{
    Make(zurtest::Layout());
    rig.scheme->Initialize();
    EXPECT_FALSE(rig.power_up({{{}, {60}, {60, 100, 280, 345}, {22, 2047}}}));
    EXPECT_TRUE(host().failures().empty()) << host().event_log();
    // Index 2 gets 281 for block 60 because its block 280 is bad.
    EXPECT_EQ(rig.at(60), (std::array<u32, 4>{60, 280, 281, 60}));
    // Inside the replaced region a bad block does not shift its neighbours, so 61 stays in place
    // on all sockets.
    EXPECT_EQ(rig.at(61), (std::array<u32, 4>{61, 61, 61, 61}));
    EXPECT_EQ(rig.at(100), (std::array<u32, 4>{100, 100, 282, 100}));
    // Outside that region bad blocks are skipped within the partition, so 22 becomes 23 and,
    // below, 345 becomes 346.
    EXPECT_EQ(rig.at(22), (std::array<u32, 4>{22, 22, 22, 23}));
    EXPECT_EQ(rig.at(345), (std::array<u32, 4>{345, 345, 346, 345}));

    // Block 24 is the last of the five data blocks of the BBT partition [20, 26], each of which
    // carries the table in page 0.
    BlockWindow window({}, 24);
    BadBlockMgr::DATA_MODE_E mode{};
    std::array<u8*, 4> data{};
    rig.scheme->PageDataGet(24, 0, mode, data.data(), window.info());
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(std::vector<u8>(data[2], data[2] + 2176), zurtest::TablePage({280}, {{60, 281}, {100, 282}}, {280}));
    // Block 2047 is bad as well but lies beyond the 340 entries, so only 22 shows.
    EXPECT_EQ(std::vector<u8>(data[3], data[3] + 2176), zurtest::TablePage({22}, {}, {}));
    rig.scheme->PageDataGet(24, 1, mode, data.data(), window.info());
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    // The other pages of a table block have no data at all, not even that of the image.
    EXPECT_EQ(data[0], nullptr);
    BlockWindow ipl({}, 27);
    rig.scheme->PageDataGet(27, 0, mode, data.data(), ipl.info());
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(data[0], ipl.page_p({}, 0));
}

TEST_F(ZurScheme, NoReplacementFailsTheSocket)
{
    std::vector<zurtest::Partition> layout = zurtest::Layout();
    layout[5] = {280, 282, 2, 0x5342}; // an SBT area of blocks 280 and 281
    layout[6] = {340, 1999, 1600, 0x4653};
    Make(layout);
    rig.scheme->Initialize();
    EXPECT_FALSE(rig.power_up({{{}, {60, 100, 281}, {}, {}}}));
    // Socket index 1 is host socket 3; the record's address is page 0 of block 100.
    EXPECT_EQ(host().events(),
              (std::vector<std::string>{"Fetal error, unable find replacment for block: Dut 3 blk 100 => \n"}));
    EXPECT_EQ(host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x02, 100u << 12, 0x11}}));
    // The replacement found before the failure stays in the map.
    EXPECT_EQ(rig.at(60, 1), 280u);
    // Block 100 is at offset 50 of the partition starting at 50; skipping the bad blocks 60 and
    // 100 puts it two blocks on, at 102.
    EXPECT_EQ(rig.at(100, 1), 102u); // the partition walk's block
}

TEST_F(ZurScheme, RefusedSettings)
{
    std::vector<zurtest::Partition> layout = zurtest::Layout();
    layout[6].end = 2049;
    ExpectRefused(layout, "Partition End Address exceeds device ID.");
    EXPECT_EQ(host().events(), std::vector<std::string>{"Partition 7 End 2049 lies past the device."});

    layout = zurtest::Layout();
    // Slot 4 was the only one with the ID of the replaced region.
    layout[3].id = 0x1234;
    ExpectRefused(layout, "No partition with ID 0x534F.");
    EXPECT_EQ(host().events(), std::vector<std::string>{"Error : at least One of partition is incorrect\n"});

    // "RO" on the last slot leaves no SBT area.
    std::vector<zurtest::Partition> full;
    // All 16 slots are filled with IDs that have no role, so the roles set below are the only
    // ones.
    for (u32 k = 0; k < 16; ++k)
        full.push_back({100 * k, 100 * k + 99, 100, 0x100 + k});
    full[1].id = zurtest::kIdBbt;
    full[3].id = zurtest::kIdReplaced;
    full[15].id = zurtest::kIdBeforeSbt;
    ExpectRefused(full, "No SBT area behind the partition with ID 0x524F.");
    EXPECT_EQ(host().events(), (std::vector<std::string>{"Please Add SBT area\n",
                                                         "Error : at least One of partition is incorrect\n"}));

    // The BBT partition on the last slot has no IPL partition behind it.
    full[15].id = zurtest::kIdBbt;
    // Slot 2 goes back to an ID without a role, leaving the BBT ID on slot 16 alone. Slot 6 takes
    // over kIdBeforeSbt so that the SBT area exists and only the IPL partition is lacking.
    full[1].id = 0x0101;
    full[5].id = zurtest::kIdBeforeSbt;
    ExpectRefused(full, "No IPL partition behind the BBT partition.");

    // Data that runs into the next partition.
    layout = zurtest::Layout();
    // 21 blocks in [0, 19] would reach block 20, where the BBT partition starts.
    layout[0].size = 21;
    ExpectRefused(layout, "Partition overlap.");
}

TEST_F(ZurScheme, SmallPagesAreRefused)
{
    // Make always uses the default geometry, so the scheme is constructed here by hand.
    zurtest::SetPartitions(rig.bench.settings(), zurtest::Layout());
    Geometry g;
    // The tables reach up to byte 1052 and cannot fit into a 512-byte page.
    g.page_size = 512;
    g.spare_words = 16;
    rig.scheme = rig.bench.construct(300, g);
    const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
    EXPECT_EQ(e.message(), "Page Size is not supported");
}

} // namespace
