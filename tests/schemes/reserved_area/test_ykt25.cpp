// "RBAYKT25" (id 275) and "RBAYKT22" (id 280): the fixed layouts, the
// replacements of bad blocks below the reserve, the table copies in the table
// area, the table and blank pages with their GF(2^14) BCH parity, and the
// refusal of devices without a reserve.
#include <gtest/gtest.h>

#include "schemes/reserved_area/BBMgr_RBA_YKT25.h"
#include "schemes/reserved_area/bcm_bench.h"
#include "support/HexBytes.h"

using namespace reservetest;
using bcmtest::MainAreaTablePage;
using testsupport::Hex;
using testsupport::host_error;

namespace {
Geometry Ykt(u32 blocks)
{
    Geometry g = testsupport::WithMaxBad(200);
    g.dev_blocks = g.img_blocks = blocks;
    return g;
}

Page Parity(const Page& data)
{
    Page parity(7);
    EXPECT_EQ(BBMgrRBAYKT25::nand_calculate_ecc_BRCM_bch(data.data(), parity.data(), 13, 4224, 4168, 8, 521, 7), 0);
    return parity;
}

Page Expected(const Geometry& g, const std::string& stream)
{
    return MainAreaTablePage(Hex(stream), MainBytes(g), PageBytes(g), bcmtest::kGenerator14, 56);
}

struct Case {
    u32 id;
    u32 blocks, map1, rba;
};
} // namespace

TEST(YktTableCode, VectorsAndReference)
{
    Page zero_sector(512, 0x00);
    zero_sector.insert(zero_sector.end(), 9, 0xFF);
    EXPECT_EQ(Parity(zero_sector), Hex("EE 94 23 4B A3 78 19"));
    EXPECT_EQ(Parity(Page(521, 0xFF)),
              Hex("5A 5C A9 0D 3F 49 C0")); // m and t do not choose the code
    Page data(521);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<u8>(i * 91 + 7);
    EXPECT_EQ(Parity(data), bcmtest::BchRemainder(data, bcmtest::kGenerator14, 56));
}

TEST(Ykt25, LayoutsAndTables)
{
    for (const Case c : {Case{275, 2048, 1976, 1984}, Case{280, 4096, 3952, 3968}}) {
        const Geometry g = Ykt(c.blocks);
        SchemeBench bench;
        auto s = bench.construct(c.id, g);
        s->Initialize();
        sim::SimHost& host = bench.host();
        EXPECT_EQ(s->NumBlocksProgGet(), c.map1 + 2) << c.id;
        EXPECT_EQ(s->m_blk_bad_max, c.blocks - c.rba) << c.id;
        EXPECT_EQ(host.SectorSelectGet(1, c.map1 - 1), 1);
        EXPECT_EQ(host.SectorSelectGet(1, c.map1), 1);
        EXPECT_EQ(host.SectorSelectGet(1, c.map1 + 1), 1);
        for (const u32 block : {c.map1 + 2, c.rba - 1, c.rba, c.blocks - 1})
            EXPECT_EQ(host.SectorSelectGet(1, block), 0) << c.id << " " << block;
        const std::string line = "Device Total Blocks=" + std::to_string(c.blocks)
            + ", Reserved Area Blocks = " + std::to_string(c.blocks - c.rba);
        EXPECT_NE(std::find(host.events().begin(), host.events().end(), line), host.events().end());

        // Socket 0: 5 takes the last block, the table-area block map1 the one
        // below; only 5 is counted. Copy 1 moves to map1 + 1, copy 2 lies on the
        // table area's last block.
        ASSERT_FALSE(Evaluate(*s, BadBlocks{{{5, c.map1}, {}, {}, {}}}));
        const auto be = [](u32 v) {
            char text[16];
            std::snprintf(text, sizeof text, "%02X %02X %02X %02X ", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF,
                          v & 0xFF);
            return std::string(text);
        };
        const u32 d = c.blocks;
        const Page table0 = Expected(g,
                                     "81 92 A5 A7 " + be(1) + be(d - 3) + be(5) + be(d - 1) + be(c.map1) + be(d - 2));
        EXPECT_EQ(PhysicalOf(*s, 5, 0), d - 1);
        EXPECT_EQ(PhysicalOf(*s, c.map1, 0), c.map1 + 1);
        EXPECT_EQ(PhysicalOf(*s, c.map1 + 1, 0), c.rba - 1);
        EXPECT_EQ(PhysicalOf(*s, c.map1, 1), c.map1);
        EXPECT_EQ(PhysicalOf(*s, c.map1 + 1, 1), c.rba - 1);
        for (const u32 block : {c.map1, c.map1 + 1}) {
            Block0 image(g, block);
            const Handed first = PageOf(*s, image, block, 0);
            EXPECT_EQ(first.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            EXPECT_EQ(Bytes(first.data[0], g), table0);
            EXPECT_EQ(Bytes(first.data[2], g), Expected(g, "81 92 A5 A7 00 00 00 00" + (" " + be(d - 1))));
            // The other pages are the blank table page in every socket.
            const Handed other = PageOf(*s, image, block, 5);
            EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_GANG);
            EXPECT_EQ(Bytes(other.data[0], g), Expected(g, ""));
        }
    }
}

TEST(Ykt25, Refusals)
{
    struct Refusal {
        u32 id;
        Geometry g;
        const char* file;
        std::string message;
    };
    Geometry narrow = Ykt(2048);
    narrow.spare_words = 32;
    const Refusal cases[] = {
        {275, Ykt(1984), "..\\BBMgr_RBA_YKT25", "RBA area exceeds device size."},
        {275, Ykt(1500), "..\\BBMgr_RBA_YKT25", "RBA area exceeds device size."},
        {280, Ykt(2048), "..\\BBMgr_RBA_YKT22", "RBA area exceeds device size."}, // the build's device
        {275, narrow, "..\\BBMgr_RBA_YKT25", "No Enough space for the BB table\n"},
    };
    for (const Refusal& c : cases)
        bcmtest::ExpectRefusal(c.id, c.g, c.file, c.message, std::to_string(c.g.dev_blocks));
    // The table area bad but for one block: no block for the second copy fails that socket
    // alone, and its table blocks have no device block.
    SchemeBench bench;
    auto s = bench.construct(275, Ykt(2048));
    s->Initialize();
    BadBlocks bad;
    for (u32 block = 1977; block < 1984; ++block)
        bad[3].push_back(block);
    SchemeBench::report(*s, bad);
    bench.host().clear_records();
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(bench.host().events(),
              (std::vector<std::string>{"Not enough blocks for bad block table area 1976 on DUT1 \n"}));
    EXPECT_EQ(bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x8, 0, 1}}));
    u32 physical[4] = {};
    s->BlockNumTranslate(1977, physical);
    EXPECT_EQ(physical[3], reserved_area::BcmCore::kNoBlock);
}
