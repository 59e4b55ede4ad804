// "MP BBT with 12BitECC" (id 302): its parity, pool, maps and table page, the page-check
// detection, and the scheme's checks of its settings and of each socket.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/BadList.h"
#include "support/BlockWindow.h"
#include "support/HexBytes.h"
#include "support/HostErrors.h"
#include "support/SchemeRig.h"
#include "tests/schemes/bbt/mp_bbt_model.h"

using namespace testsupport;
namespace m = bbt::mpbbt;

namespace {

// A chunk of the table page is 538 bytes: 518 covered by the parity, then the 20 of parity.
// Bch12Parity() gets bare pointers, so both buffers need their full size beforehand.
std::vector<u8> Parity(u8 fill)
{
    std::vector<u8> data(518, fill), parity(20);
    m::Bch12Parity(data.data(), parity.data());
    return parity;
}

TEST(MpBbtTable, ChunkParity)
{
    // The same 20 bytes close the chunks without records in the TablePage test, whose covered
    // bytes are all 0xFF.
    EXPECT_EQ(Parity(0xFF), Hex("40 3E 2B 9B A1 82 43 E4 56 51 D5 8A CE 79 77 4F C0 0A 5A 60"));
    EXPECT_EQ(Parity(0x00), std::vector<u8>(20, 0x00));
}

TEST(MpBbtTable, Pools)
{
    std::vector<u32> top;
    for (u32 b = 2047; b >= 1946; --b)
        top.push_back(b);
    EXPECT_EQ(m::BuildPool({}, 2048, 102), top);
    std::vector<u32> around;
    for (u32 b = 2047; b >= 2041; --b)
        around.push_back(b);
    for (u32 b = 2039; b >= 1945; --b)
        around.push_back(b);
    // Bad block 2040 is left out and the pool reaches down to 1945 instead of 1946, so it still
    // holds 102 blocks: 7 above the gap and 95 below. Block 5 lies beneath the pool and changes
    // nothing.
    EXPECT_EQ(m::BuildPool(listed({5, 2040}), 2048, 102), around);
}

TEST(MpBbtTable, PairsStayOnAdjacentBlocks)
{
    std::vector<u32> map(2048, m::kNoBlock);
    m::FirstMap(listed({8}), 300, map);
    // Skipping block 8 alone would put logical blocks 7 and 8 on 7 and 9. To stay adjacent they go
    // to 9 and 10, and 7 gives up a good block. Later blocks therefore sit two higher, 299 on 301,
    // and entry 300, past the count given, stays unmapped.
    EXPECT_EQ(std::vector<u32>(map.begin(), map.begin() + 12), (std::vector<u32>{0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13}));
    EXPECT_EQ(map[299], 301u);
    EXPECT_EQ(map[300], m::kNoBlock);
    // A bad block behind an even logical block needs no move.
    m::FirstMap(listed({7}), 300, map);
    // Blocks 7 and 8 land on 8 and 9, adjacent already, so the shift is only one. The map still
    // held the previous result, which FirstMap() must overwrite.
    EXPECT_EQ(std::vector<u32>(map.begin() + 6, map.begin() + 9), (std::vector<u32>{6, 8, 9}));
    for (const std::set<u32>& bad : {std::set<u32>{8}, {10, 15}, {12, 13, 16}, {3, 14}})
        for (u32 l = 0; l < 300; ++l) {
            std::vector<bbm::BadBlkTable> list;
            for (u32 b : bad)
                list.push_back({b, 0});
            m::FirstMap(list, 300, map);
            ASSERT_EQ(map[l], mpbbttest::Place(l, bad)) << l;
        }
}

TEST(MpBbtTable, TablePage)
{
    const std::vector<u32> pool = m::BuildPool({}, 2048, 102);
    std::vector<u8> page(2176);
    // A record is 8 bytes, with its pool block in the last two, low byte first: FF 07 is 2047 and
    // 9A 07 is 1946. EE EE FE FF in front marks a pool block that replaces nothing.
    m::BuildTablePage(page, {}, 300, 1900, pool);
    // 102 free records: 816 bytes, chunk 0 and 304 bytes of chunk 1.
    EXPECT_EQ(std::vector<u8>(page.begin(), page.begin() + 8), Hex("EE EE FE FF 00 00 FF 07"));
    // The last of the 102 records starts at record byte 808, which is 296 past the 512 that chunk
    // 0 holds; chunk 1 begins at page byte 538.
    EXPECT_EQ(std::vector<u8>(page.begin() + 538 + 296, page.begin() + 538 + 304), Hex("EE EE FE FF 00 00 9A 07"));
    EXPECT_EQ(page[538 + 304], 0xFF);
    // The first page check compares these two 0xBB bytes, so a table written without them would
    // make a programmed device look fresh.
    EXPECT_EQ(std::vector<u8>(page.begin() + 512, page.begin() + 518), Hex("BB BB FF FF FF FF"));
    const std::vector<u8> ff_parity = Hex("40 3E 2B 9B A1 82 43 E4 56 51 D5 8A CE 79 77 4F C0 0A 5A 60");
    // The parity of chunk n starts at 538 * n + 518: 1594 for chunk 2 and 2132 for chunk 3.
    EXPECT_EQ(std::vector<u8>(page.begin() + 1594, page.begin() + 1614), ff_parity);
    EXPECT_EQ(std::vector<u8>(page.begin() + 2132, page.begin() + 2152), ff_parity);
    EXPECT_EQ(page, mpbbttest::TablePage({}));

    // Only bad blocks of partition 4, from 300 to below 1900, get a record. That leaves out 5 and
    // 1950, so 600 (0x0258, stored as 58 02) takes the first record with 2047, and the second
    // stays free with 2046.
    m::BuildTablePage(page, listed({5, 600, 1950}), 300, 1900, pool);
    EXPECT_EQ(std::vector<u8>(page.begin(), page.begin() + 16), Hex("00 00 58 02 00 00 FF 07 EE EE FE FF 00 00 FE 07"));
}

class MpBbtScheme : public ::testing::Test {
protected:
    // Stops short of Initialize(), so that a test can still change settings. The old scheme is
    // dropped before the bench constructs the next, and records from construction are cleared so
    // that tests can compare whole event and failure lists.
    void Make(const Geometry& g = {}, u32 count = 5)
    {
        rig.scheme.reset();
        mpbbttest::SetPartitions(rig.bench.settings(), count);
        rig.scheme = rig.bench.construct(302, g);
        ASSERT_TRUE(rig.scheme);
        host().clear_records();
    }
    sim::SimHost& host() { return rig.bench.host(); }
    // Needs a power_up() before it, since the table depends on the bad blocks. The entry of a
    // socket that got no table is null.
    std::array<u8*, 4> TablePages()
    {
        BlockWindow window({}, 1);
        BadBlockMgr::DATA_MODE_E mode{};
        std::array<u8*, 4> data{};
        rig.scheme->PageDataGet(1, 0, mode, data.data(), window.info());
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        return data;
    }

    SchemeRig<> rig;
};

TEST_F(MpBbtScheme, KeysAndCounts)
{
    Make();
    rig.scheme->Initialize();
    // 2048 blocks less the 102 of the pool.
    EXPECT_EQ(rig.scheme->NumBlocksProgGet(), 1946u);
    EXPECT_EQ(rig.scheme->NumBlocksReadGet(), 1946u);
    std::vector<std::string> partition_keys;
    for (const std::string& k : host().keys_asked())
        if (k.starts_with("MP BBT Partition"))
            partition_keys.push_back(k.substr(0, 18));
    // The 18 characters kept end with the partition's number. std::unique() merges only
    // neighbours, so the comparison also requires the keys of one partition to be asked together,
    // in ascending order.
    partition_keys.erase(std::unique(partition_keys.begin(), partition_keys.end()), partition_keys.end());
    EXPECT_EQ(partition_keys, (std::vector<std::string>{"MP BBT Partition 2", "MP BBT Partition 3",
                                                        "MP BBT Partition 4"}));
}

TEST_F(MpBbtScheme, RefusedSettingsAndDevices)
{
    struct Case {
        u32 count;
        std::string unset_key;
        u32 value;
        Geometry g;
        const char* message;
    };
    Geometry wide, small, big;
    // 1024 + 64 words are the same 2176 bytes as the default page, so the width alone is what gets
    // this geometry refused.
    wide.dev_width_bits = 16;
    wide.page_size = 1024;
    wide.spare_words = 64;
    small.spare_words = 64;
    big.dev_blocks = 8192;
    const Case cases[] = {
        {4, "", 0, {}, "the value of 'MP BBT Totoal Partition:' is over range!"},
        {0, "", 0, {}, "the value of 'MP BBT Totoal Partition:' is over range!"},
        {5, "MP BBT Partition 3 Start", 0xFFFFFFFF, {}, "MP BBT Partition 3 Start is not in use."},
        {5, "MP BBT Partition 4 End", 2049, {}, "MP BBT Partition 4 End exceeds device size."},
        {5, "", 0, wide, "Current only support 8 bit device."},
        {5, "", 0, small, "Current only support 2048+128 8bit."},
        {5, "", 0, big, "Unsupport dev_block.currently only support <= 4096: page buff should change in SW"},
    };
    for (const Case& c : cases) {
        Make(c.g, c.count);
        // Has to come after Make(), which writes the partition settings, and before Initialize(),
        // which checks them. An empty key leaves them as they are.
        if (!c.unset_key.empty())
            rig.bench.settings().set_number(c.unset_key, c.value);
        const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), c.message);
    }
}

TEST_F(MpBbtScheme, PageCheckDetection)
{
    Make();
    rig.scheme->Initialize();
    BadBlockMgr& s = *rig.scheme;
    std::vector<u16> expected(2176), mask(2176), words(2176, 0);
    int page = -1;
    s.BB_MarkQueryPage(0, 1, page, expected.data(), mask.data());
    EXPECT_EQ(page, 0);
    EXPECT_EQ(expected[512], 0x00BB);
    // Set mask bits are left out of the comparison: 0xFF00 compares the low byte only. 2174 of the
    // 2176 words are masked whole, which leaves bytes 512 and 513.
    EXPECT_EQ(mask[513], 0xFF00);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 0xFFFF), 2174);
    s.BB_MarkQueryPage(1, 1, page, expected.data(), mask.data());
    EXPECT_EQ(page, 1);
    EXPECT_EQ(expected[512], 0x0000);
    EXPECT_EQ(mask[513], 0xFFFF);

    // Devices with their tables: the blocks that show 0x00 at byte 512 are bad.
    s.BB_InitialHandleBBMark();
    // A set bit in a result word stands for a socket that did not match, so all-zero words say
    // that every socket shows the table marker in block 1.
    s.BB_MarkAnalyzePageResult(0, 1, words.data());
    words[512] = 0x0F & ~0x04; // socket index 2 matched the 0x00 mark
    s.BB_MarkAnalyzePageResult(1, 700, words.data());
    std::vector<u8> info(2048, 0xAA);
    ASSERT_TRUE(s.BB_GetBadBlockInfo(info.data()));
    // An entry is a mask of the sockets where the block is bad. The 0xAA fill shows that the other
    // 2047 entries were really written as 0.
    EXPECT_EQ(info[700], 0x04);
    EXPECT_EQ(std::count(info.begin(), info.end(), 0), 2047);

    // A fresh device in one socket: no 0xBB at byte 513 of block 2.
    s.BB_InitialHandleBBMark();
    std::fill(words.begin(), words.end(), 0);
    // Bit 1 is socket index 1. One socket without the marker is enough for false, and the bad
    // blocks then have to come from the factory marks.
    words[513] = 0x02;
    s.BB_MarkAnalyzePageResult(0, 2, words.data());
    EXPECT_FALSE(s.BB_GetBadBlockInfo(info.data()));
}

TEST_F(MpBbtScheme, SocketsFailed)
{
    Geometry g;
    // This lies above the 103 bad blocks used below; the limit that fails the socket is the pool's
    // 102.
    g.blk_bad_max = 120;
    Make(g);
    rig.scheme->Initialize();
    std::vector<u32> many;
    for (u32 b = 1800; b < 1903; ++b)
        many.push_back(b);
    // Socket index 0: block 2 bad, no line; index 3: 103 bad blocks, more than the pool, none in
    // partition 4's data: it fails and gets neither map nor table.
    EXPECT_FALSE(rig.power_up({{{2, 600}, {}, {8}, many}}));
    // The printed number is 4 minus the socket index, so index 3 is DUT1.
    EXPECT_EQ(host().events(), std::vector<std::string>{"Found too many bad blocks: 103, on DUT1, max allowed is 102 \n"});
    EXPECT_EQ(host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x1, 0, 1},
                                                               {AlgorithmTypes::READ, 0x8, 0, 1}}));
    // Index 0 has failed but still gets its map, where bad block 2 moves 7 up by one. In index 2,
    // bad block 8 moves it by two to keep 7 and 8 adjacent.
    EXPECT_EQ(rig.at(7), (std::array<u32, 4>{8, 7, 9, m::kNoBlock}));
    // Partition 4 maps each block to itself and replaces a bad one from the pool: 600 is bad in
    // index 0 only and gets the first pool block, 2047. Block 1900 is past the partition and has
    // no device block.
    EXPECT_EQ(rig.at(600), (std::array<u32, 4>{2047, 600, 600, m::kNoBlock}));
    EXPECT_EQ(rig.at(1900), (std::array<u32, 4>{m::kNoBlock, m::kNoBlock, m::kNoBlock, m::kNoBlock}));
    const std::array<u8*, 4> pages = TablePages();
    EXPECT_EQ(std::vector<u8>(pages[2], pages[2] + 2176), mpbbttest::TablePage({8}));
    EXPECT_EQ(pages[3], nullptr);
}

TEST_F(MpBbtScheme, ShortPartitionsFailTheirSocketsAlone)
{
    Geometry g;
    g.blk_bad_max = 120;
    Make(g);
    rig.scheme->Initialize();
    // Socket index 1: 51 bad blocks among partition 3's data, as many as its room ([100, 300),
    // 150 image blocks), push its last image block from 249 onto 300, partition 4's first;
    // socket index 2: 50 of them, and one more below partition 3, the same.
    std::vector<u32> inside, below = {40};
    for (u32 b = 100; b < 151; ++b)
        inside.push_back(b);
    // Dropping the last of the 51 and adding 40 keeps the count. The skip map starts at block 0,
    // so a bad block below the partition costs it as much room as one inside: 249 + 51 = 300
    // either way.
    below.insert(below.end(), inside.begin(), inside.end() - 1);
    // Checking the model first stops the test here if the block numbers of the set-up no longer
    // give the overflow.
    ASSERT_EQ(mpbbttest::Place(249, {inside.begin(), inside.end()}), 300u);
    ASSERT_EQ(mpbbttest::Place(249, {below.begin(), below.end()}), 300u);
    // One bad block fewer fits: the last image block on 299.
    const std::vector<u32> fits(inside.begin(), inside.end() - 1);
    ASSERT_EQ(mpbbttest::Place(249, {fits.begin(), fits.end()}), 299u);
    EXPECT_FALSE(rig.power_up({{{}, fits, {}, {}}}));
    EXPECT_TRUE(host().failures().empty());
    EXPECT_EQ(rig.at(249)[1], 299u);

    // The same scheme is powered up again, so index 1 must be judged on its new list, although it
    // has just passed with one bad block fewer.
    EXPECT_FALSE(rig.power_up({{{}, inside, below, {}}}));
    EXPECT_EQ(host().events(), (std::vector<std::string>{"Not enough blocks in partition 3 on DUT3 \n",
                                                         "Not enough blocks in partition 3 on DUT2 \n"}));
    EXPECT_EQ(host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1},
                                                               {AlgorithmTypes::READ, 0x4, 0, 1}}));
}

} // namespace
