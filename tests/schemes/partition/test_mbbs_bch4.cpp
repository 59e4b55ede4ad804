// Id 249 on a recording host: its settings and checks, group 1 in U-Boot groups, the table
// reserve, the required good blocks, the table pages it hands out, and the read-back protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "support/BlockWindow.h"
#include "tests/schemes/partition/mbbs_settings.h"
#include "tests/schemes/partition/mbbs_table_model.h"

using mbbstest::MbbsRig;
using testsupport::BadBlocks;

namespace {
constexpr u32 kId = 249;
constexpr u32 kN = 0xFFFFFFFF;
using Page = std::vector<u8>;

// Page `page` of `block` as the scheme hands it to socket index s (empty: none).
Page page_of(MbbsRig& rig, u32 block, u32 page, int s, BadBlockMgr::DATA_MODE_E* mode_out = nullptr)
{
    const testsupport::Geometry g;
    testsupport::BlockWindow window(g, block);
    BadBlockMgr::DATA_MODE_E mode{};
    u8* data[4] = {};
    rig.scheme->PageDataGet(block, page, mode, data, window.info());
    if (mode_out)
        *mode_out = mode;
    const u8* p = mode == BadBlockMgr::DATA_MODE_GANG ? data[0] : data[s];
    return p ? Page(p, p + mbbsmodel::kPage) : Page{};
}

// The read-back as the power-up runs it: the reserve's pages from the top down, `pages` [s]
// [index] the page socket s holds there (empty: erased), until the scheme stops; then the bad
// blocks it hands over (empty when it hands over none).
std::vector<u8> read_back(MbbsRig& rig, const std::array<std::vector<Page>, 4>& pages)
{
    BadBlockMgr& s = *rig.scheme;
    s.BB_InitialHandleBBMark();
    for (int index = 0; index < s.BB_TableGetNumPages(); ++index) {
        int block = 0, page = -1;
        s.BB_TableQueryPage(index, block, page);
        EXPECT_EQ(block, 2047 - index);
        EXPECT_EQ(page, 0);
        std::array<std::vector<be16>, 4> words;
        be16* w[4] = {};
        for (std::size_t k = 0; k < 4; ++k) {
            words[k].resize(mbbsmodel::kPage);
            const bool has = static_cast<std::size_t>(index) < pages[k].size() && !pages[k][index].empty();
            for (std::size_t i = 0; i < mbbsmodel::kPage; ++i)
                words[k][i] = static_cast<u16>(has ? pages[k][index][i] : 0xFF);
            w[k] = words[k].data();
        }
        if (s.BB_TableAnalyzeResult(index, w) == 0)
            break;
    }
    std::vector<u8> info(2048, 0);
    if (!s.BB_GetBadBlockInfo(info.data()))
        return {};
    return info;
}
} // namespace

// A fresh table: listed bad blocks 5 and 6 in socket index 0 clear their bits (byte 1 = C3),
// version FF, "Bbt0" in the main table's page, "1tbB" in the mirror's; pages 1 and up of the
// table blocks go to no socket.
TEST(MbbsBch4, FreshTablePages)
{
    MbbsRig rig(kId, {{0, 0, 9, 9}});
    rig.scheme->Initialize();
    EXPECT_FALSE(rig.power_up({{{5, 6}, {}, {}, {}}}));
    BadBlockMgr::DATA_MODE_E mode{};
    const Page main = page_of(rig, 2047, 0, 0, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    ASSERT_EQ(main.size(), mbbsmodel::kPage);
    EXPECT_EQ(main[1], 0xC3);
    EXPECT_EQ(main[2108], 0xFF);
    EXPECT_EQ(std::string(main.begin() + 2104, main.begin() + 2108), "Bbt0");
    EXPECT_EQ(main, mbbsmodel::physical(mbbsmodel::logical({5, 6}, 0xFF), true));
    EXPECT_EQ(page_of(rig, 2046, 0, 0), mbbsmodel::physical(mbbsmodel::logical({5, 6}, 0xFF), false));
    EXPECT_EQ(page_of(rig, 2046, 0, 3), mbbsmodel::physical(mbbsmodel::logical({}, 0xFF), false));
    for (u32 page : {1u, 63u}) {
        EXPECT_EQ(page_of(rig, 2047, page, 0, &mode), Page{});
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    }
    EXPECT_EQ(rig.at(2047), (std::array<u32, 4>{2047, 2047, 2047, 2047}));
    EXPECT_EQ(rig.at(2046), (std::array<u32, 4>{2046, 2046, 2046, 2046}));
}

// A table read back with version 05 is written back as 06 with its own bits and the magic of
// the block it goes to; a "1tbB" page counts as a table; the first table from the top wins.
TEST(MbbsBch4, ReadBackRaisesTheVersion)
{
    MbbsRig rig(kId, {{0, 0, 9, 9}});
    rig.scheme->Initialize();
    const Page v5 = mbbsmodel::physical(mbbsmodel::logical({7, 1000}, 0x05), true);
    const Page mirror = mbbsmodel::physical(mbbsmodel::logical({8}, 0x05), false);
    const Page other = mbbsmodel::physical(mbbsmodel::logical({9}, 0x01), true);
    const std::vector<u8> info = read_back(rig, {{{v5, other}, {{}, mirror}, {v5}, {v5}}});
    ASSERT_EQ(info.size(), 2048u);
    EXPECT_EQ(info[7], 0x0D);
    EXPECT_EQ(info[1000], 0x0D);
    EXPECT_EQ(info[8], 0x02);
    EXPECT_EQ(info[9], 0x00);
    EXPECT_FALSE(rig.power_up({{{7, 1000}, {8}, {7, 1000}, {7, 1000}}}));
    EXPECT_EQ(page_of(rig, 2047, 0, 0), mbbsmodel::physical(mbbsmodel::logical({7, 1000}, 0x06), true));
    EXPECT_EQ(page_of(rig, 2046, 0, 1), mbbsmodel::physical(mbbsmodel::logical({8}, 0x06), false));
}

// One active socket without a table: the others' tables are handed over all the same, and that
// socket alone has its marks read; when the power-up goes on, it gets a fresh table and the
// others their own with the version raised. No table in any socket hands nothing over.
TEST(MbbsBch4, SocketWithoutTable)
{
    MbbsRig rig(kId, {{0, 0, 9, 9}});
    rig.scheme->Initialize();
    EXPECT_TRUE(read_back(rig, {}).empty());
    const Page v5 = mbbsmodel::physical(mbbsmodel::logical({7}, 0x05), true);
    const std::vector<u8> info = read_back(rig, {{{v5}, {v5}, {}, {v5}}});
    ASSERT_EQ(info.size(), 2048u);
    EXPECT_EQ(info[7], 0x0B);
    EXPECT_EQ(std::count(info.begin(), info.end(), 0), 2047);
    for (const u32 block : {0u, 7u, 20u, 2047u})
        EXPECT_EQ(rig.scheme->BB_MarkScanSockets(block), 0x04) << block;
    rig.power_up({{{7}, {7}, {20}, {7}}});
    EXPECT_EQ(page_of(rig, 2047, 0, 0), mbbsmodel::physical(mbbsmodel::logical({7}, 0x06), true));
    EXPECT_EQ(page_of(rig, 2047, 0, 2), mbbsmodel::physical(mbbsmodel::logical({20}, 0xFF), true));
}

// "MBBS BCH4: BB-Table Init Version" 3 sets every socket's version, fresh or read back.
TEST(MbbsBch4, InitVersion)
{
    MbbsRig rig(kId, {{0, 0, 9, 9}}, {{"MBBS BCH4: BB-Table Init Version", 3}});
    rig.scheme->Initialize();
    const Page v5 = mbbsmodel::physical(mbbsmodel::logical({}, 0x05), true);
    read_back(rig, {{{v5}, {}, {v5}, {v5}}});
    rig.power_up({});
    EXPECT_EQ(page_of(rig, 2047, 0, 0)[2108], 0x03);
    EXPECT_EQ(page_of(rig, 2047, 0, 1)[2108], 0x03);
}

// The reserve 2047..2044: with 2047 bad the tables move down to 2046 and 2045; with all four
// bad in socket index 1 that socket fails (host socket 3) and gets no table page.
TEST(MbbsBch4, TableReserve)
{
    MbbsRig rig(kId, {{0, 0, 9, 9}});
    rig.scheme->Initialize();
    rig.power_up({{{2047}, {2044, 2045, 2046, 2047}, {}, {}}});
    EXPECT_EQ(rig.at(2047), (std::array<u32, 4>{2046, kN, 2047, 2047}));
    EXPECT_EQ(rig.at(2046), (std::array<u32, 4>{2045, kN, 2046, 2046}));
    EXPECT_EQ(rig.bench.host().events(), std::vector<std::string>{"Not enough blocks to store BBTable on SKT 3 \n"});
    EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x02, 0, 1}}));
    EXPECT_EQ(page_of(rig, 2047, 0, 1), Page{});
}

// Required good blocks 10 and 11, 11 bad in sockets 0 and 2: both listed at Initialize, one
// line per failing socket with its index, one report for both.
TEST(MbbsBch4, RequiredGoodBlocks)
{
    MbbsRig rig(kId, {{0, 0, 9, 9}}, {{"Good Block 0 number", 10}, {"Good Block 1 number", 11}});
    rig.bench.host().clear_records();
    rig.scheme->Initialize();
    EXPECT_EQ(rig.bench.host().events(),
              (std::vector<std::string>{"Good block information start", "0. block 10 must be good",
                                        "1. block 11 must be good", "Good block information end"}));
    rig.bench.host().set_fail_policy(sim::FailPolicy::Stop);
    EXPECT_TRUE(rig.power_up({{{11}, {}, {11}, {}}}));
    EXPECT_EQ(rig.bench.host().events(),
              (std::vector<std::string>{"Dut 4 found bad block at 11", "Dut 2 found bad block at 11"}));
    EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x05, 0, 0xFF}}));
}

// Group 1 in U-Boot groups of 3: bad 4 and 5 leave 6..8 mapped; bad 3, 4 and 5 fail the slot.
TEST(MbbsBch4, UbootGroups)
{
    MbbsRig rig(kId, {{0, 0, 9, 9}});
    rig.scheme->Initialize();
    rig.power_up({{{4, 5}, {3, 4, 5}, {}, {}}});
    EXPECT_EQ(rig.map(0, 0, 9), (std::vector<u32>{0, 1, 2, 3, kN, kN, 6, 7, 8}));
    EXPECT_EQ(rig.map(1, 0, 9), (std::vector<u32>{0, 1, 2, kN, kN, kN, kN, kN, kN}));
    EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x02, 0, 1}}));
}

TEST(MbbsBch4, RefusedSettings)
{
    struct Case {
        const char* name;
        std::vector<mbbstest::MbbsSlot> slots;
        std::vector<std::pair<std::string, u32>> more;
        testsupport::Geometry g;
        const char* message;
    };
    testsupport::Geometry small;
    small.page_size = 512;
    small.spare_words = 16;
    testsupport::Geometry big;
    big.dev_blocks = big.img_blocks = 8192;
    testsupport::Geometry bigger = big;
    bigger.dev_blocks = bigger.img_blocks = 8193;
    const std::vector<Case> cases = {
        {"512-byte pages", {{0, 0, 9, 9}}, {}, small, "This BBM only support large page device."},
        {"8192 blocks", {{0, 0, 9, 9}}, {}, big, nullptr},
        {"8193 blocks", {{0, 0, 9, 9}}, {}, bigger, "BBTable format is wrong."},
        {"U-Boot group 0", {{0, 0, 9, 9}}, {{"MBBS BCH4: Blocks Group for U-Boot", 0}}, {},
         "U-Boot Size must be multiple of Blocks Group."},
        {"Length not in groups", {{0, 0, 8, 9}}, {}, {}, "U-Boot Size must be multiple of Blocks Group."},
        {"reserve of 1", {{0, 0, 9, 9}}, {{"BB-Table reserved block number", 1}}, {},
         "BB-Table location or reserved block number error."},
        {"location past device", {{0, 0, 9, 9}}, {{"BB-Table location", 2048}}, {},
         "BB-Table location or reserved block number error."},
        {"reserve below block 0", {{0, 0, 9, 9}}, {{"BB-Table location", 2}, {"BB-Table reserved block number", 4}}, {},
         "BB-Table location or reserved block number error."},
        {"group 1 past device", {{0, 2040, 9, 9}}, {}, {}, "Partition End Address exceeds device size."},
        {"no slot in use", {}, {}, {}, "No partition is in use: no partition has its Start, Length and Size set."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MbbsRig rig(kId, c.slots, c.more, c.g);
        slottest::expect_initialize(*rig.scheme, c.message);
    }
}

// A used slot reaching the table blocks keeps them in list 1 with a warning.
TEST(MbbsBch4, SlotOverTableBlocks)
{
    MbbsRig rig(kId, {{0, 0, 9, 9}, {1, 2000, 48, 48}});
    rig.scheme->Initialize();
    const auto& events = rig.bench.host().events();
    EXPECT_EQ(std::count(events.begin(), events.end(),
                         "Warning: BBT reserved block 2047 may be replaced with BBT information!\n"),
              1);
    EXPECT_EQ(std::count(events.begin(), events.end(),
                         "Warning: BBT reserved block 2046 may be replaced with BBT information!\n"),
              1);
}
