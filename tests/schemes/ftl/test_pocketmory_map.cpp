// PocketMory layout as pure functions: banks and pair mode from O1, the program list's pads,
// the layouts the records and maps can hold, the VFL context record built from a scan, and one
// socket's block map.
#include <gtest/gtest.h>

#include <set>

#include "schemes/ftl/pocketmory_map.h"
#include "support/BadList.h"
#include "tests/schemes/ftl/pocketmory_settings.h"

using namespace pocketmory;
using pocketmorytest::Parts;

namespace {
Partitions ToPartitions(const Parts& parts)
{
    Partitions p;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        p.start[i] = parts[i].start;
        p.end[i] = parts[i].end;
        p.length[i] = parts[i].length;
        p.option[i] = parts[i].option;
    }
    return p;
}

struct Socket {
    Layout layout;
    std::vector<bbm::BadBlkTable> list;
    std::vector<std::array<u8, kCxtBytes>> records;
    std::vector<u32> map;
    std::vector<Shortage> shortages;

    Socket(const Parts& parts, std::initializer_list<u32> bad, u32 dev_blocks = 2048)
        : Socket(parts, testsupport::listed(bad), dev_blocks)
    {
    }
    Socket(const Parts& parts, std::vector<bbm::BadBlkTable> bad, u32 dev_blocks = 2048)
        : layout(MakeLayout(ToPartitions(parts), dev_blocks)), list(std::move(bad)), records(layout.banks),
          map(dev_blocks, 0xFFFFFFFFu)
    {
        std::vector<std::span<u8, kCxtBytes>> spans;
        bool fits[kMaxBanks] = {};
        for (u32 b = 0; b < layout.banks; ++b) {
            records[b].fill(0xFF);
            spans.emplace_back(records[b]);
            const u32 base = layout.dev_start[b];
            fits[b] = CxtRecord(spans[b]).Build(layout, b, [&](u32 x) { return bbm::listed(list, base + x); });
        }
        shortages = MapSocket(map, layout, list, spans, std::span<const bool>(fits, layout.banks));
    }
    CxtRecord record(u32 b) { return CxtRecord(std::span<u8, kCxtBytes>(records[b])); }
};
} // namespace

TEST(PocketMoryLayout, BanksPairModeAndPads)
{
    EXPECT_EQ(BankCount(0), 1u);
    EXPECT_EQ(BankCount(0x10000000), 2u);
    EXPECT_EQ(BankCount(0x01000000), 2u);
    EXPECT_EQ(BankCount(0x0F000000), 2u);
    EXPECT_EQ(BankCount(0xFF000000), 4u);
    EXPECT_FALSE(PairMode(0x0F00FFFF));
    EXPECT_TRUE(PairMode(0x00010000));

    const Layout two = MakeLayout(ToPartitions(pocketmorytest::TwoBanks()), 2048);
    EXPECT_EQ(two.banks, 2u);
    EXPECT_EQ(two.bank_blocks, 1024u);
    EXPECT_EQ(two.dev_start[1], 1024u);
    EXPECT_EQ(two.img_start[1], 1024u);

    EXPECT_EQ(Pads(ToPartitions(pocketmorytest::OneBank())), (std::array<u32, 7>{1, 0, 5, 6, 24, 7, 48}));
}

TEST(PocketMoryLayout, LayoutsTheRecordsCannotHold)
{
    const auto fits = [](const std::function<void(Parts&)>& change, u32 img_blocks = 2048) {
        Parts p = pocketmorytest::OneBank();
        change(p);
        return LayoutFits(MakeLayout(ToPartitions(p), 2048), 2048, img_blocks);
    };
    EXPECT_TRUE(fits([](Parts&) {}));
    EXPECT_FALSE(fits([](Parts& p) { p[1].length = 7; }));    // TOC data runs into partition 3
    EXPECT_FALSE(fits([](Parts& p) { p[6].length = 1949; })); // partition 7 past E7
    EXPECT_FALSE(fits([](Parts& p) { p[6].end = 2048; }));    // E7 + 1 past the bank
    EXPECT_FALSE(fits([](Parts& p) { p[6] = {873, 2047, 1100, 0}; })); // 801 reserved blocks
    EXPECT_TRUE(fits([](Parts& p) { p[6] = {872, 2047, 1100, 0}; }));
    EXPECT_FALSE(fits([](Parts& p) { p[5].start = 73; }));    // 9 slot blocks
    EXPECT_FALSE(fits([](Parts& p) { p[5].start = 63; }));    // reserve in front of partition 5
    EXPECT_FALSE(fits([](Parts&) {}, 2049));
    // 4096 blocks in one bank: a bank block past the group bitmap.
    Parts big = pocketmorytest::OneBank();
    big[6].end = 16384;
    EXPECT_FALSE(LayoutFits(MakeLayout(ToPartitions(big), 16385), 16385, 16385));
    big[6].end = 16383;
    EXPECT_TRUE(LayoutFits(MakeLayout(ToPartitions(big), 16384), 16384, 16384));
}

// The record of a scan: bad reserved blocks 0xFFFF, bad blocks of partitions 4 and 7 in the
// free entries in scan order, their groups cleared, the slot flags, the counts.
TEST(PocketMoryRecord, BuiltFromTheScan)
{
    // 72 and 74 bad reserved blocks; 25 and 33 in partition 4; 65, 69 slot blocks; 150, 2047
    // in partition 7.
    Socket s(pocketmorytest::OneBank(), {25, 33, 65, 69, 72, 74, 150, 2047});
    CxtRecord r = s.record(0);
    EXPECT_EQ(r.bank(), 0u);
    EXPECT_EQ(r.entry(0), 0xFFFFu);
    EXPECT_EQ(r.entry(1), 25u);
    EXPECT_EQ(r.entry(2), 0xFFFFu);
    EXPECT_EQ(r.entry(3), 33u);
    EXPECT_EQ(r.entry(4), 150u);
    EXPECT_EQ(r.entry(5), 2047u);
    EXPECT_EQ(r.entry(6), 0u);
    EXPECT_EQ(r.bad_count(), 8u);
    EXPECT_EQ(r.units(), 8u);
    EXPECT_EQ((std::array<u8, 4>{r.flag(0), r.flag(1), r.flag(2), r.flag(3)}), (std::array<u8, 4>{1, 0, 1, 0}));
    for (u32 x : {25u, 33u, 150u, 2047u})
        EXPECT_FALSE(r.group_clear(x)) << x;
    for (u32 x : {16u, 40u, 65u, 72u, 160u, 2039u})
        EXPECT_TRUE(r.group_clear(x)) << x;
    // The replaced blocks on their reserved blocks; the context block on slot 1 (block 67).
    EXPECT_EQ(s.map[25], 73u);
    EXPECT_EQ(s.map[33], 75u);
    EXPECT_EQ(s.map[150], 76u);
    EXPECT_EQ(s.map[64], 67u);
    EXPECT_EQ(r.ring(), 0u);
    EXPECT_TRUE(s.shortages.empty());
    // Pair mode: units round up, the flags come from blocks 64, 66, 68, 70.
    Parts pairs = pocketmorytest::OneBank();
    pairs[0].option = 0x00010000;
    Socket p(pairs, {25, 64, 69});
    EXPECT_EQ(p.record(0).units(), 1u); // two bad blocks counted: 25 and 64
    EXPECT_EQ(p.record(0).flag(0), 1u);
    EXPECT_EQ(p.record(0).flag(2), 0u);
    EXPECT_EQ(p.map[64], 66u);
    EXPECT_EQ(p.record(0).ring(), 0u);
}

TEST(PocketMoryMap, TocPairsAndShortages)
{
    const Parts parts = pocketmorytest::OneBank();
    using K = Shortage::Kind;
    struct Case {
        std::initializer_list<u32> bad;
        std::vector<std::pair<u32, u32>> moves; // image block, device block
        std::vector<std::pair<K, u32>> shortages;
    };
    const Case cases[] = {
        {{}, {{4, 4}, {10, 10}, {13, 13}, {64, 65}, {2047, 2047}}, {}},
        {{4, 5}, {{4, 6}}, {}},
        {{4, 5, 6}, {{4, 7}}, {}}, // 3 bad against a limit of 3
        {{4, 5, 6, 7}, {{4, 7}}, {{K::Toc, 0}}},
        {{12}, {{10, 10}, {11, 11}, {12, 14}, {13, 15}}, {}},
        {{12, 14}, {{12, 12}}, {{K::Partition, 3}}},             // one pair short
        {{65, 67, 69, 71}, {{64, 64}}, {}},                     // all slots bad, 64 good
        {{64, 65, 67, 69, 71}, {{64, 64}}, {{K::Partition, 5}}}, // and 64 bad too
        {{2}, {{2, 2}}, {{K::Partition, 1}}},                   // partition 1 stays on its blocks
        // Pairs (10, 11) and (14, 15) bad: 10 and 11 move to 12 and 13, where 12 and 13 stay.
        {{11, 15}, {{10, 12}, {11, 13}, {12, 12}}, {{K::Partition, 3}}},
    };
    for (const Case& c : cases) {
        Socket s(parts, c.bad);
        std::string where;
        for (u32 b : c.bad)
            where += std::to_string(b) + " ";
        for (const auto& [image, device] : c.moves)
            EXPECT_EQ(s.map[image], device) << "bad " << where << "image " << image;
        std::vector<std::pair<K, u32>> got;
        for (const Shortage& e : s.shortages)
            got.emplace_back(e.kind, e.partition);
        EXPECT_EQ(got, c.shortages) << "bad " << where;
    }
}

// A TOC of two blocks: its first block moves to the first good block of [S2, E2), its second
// stays; the two on one block fail the socket as partition 2 does with a bad second block.
TEST(PocketMoryMap, TocBlocksOnDistinctGoodBlocks)
{
    Parts parts = pocketmorytest::OneBank();
    parts[1].length = 2;
    const auto partitions = [](const Socket& s) {
        std::vector<u32> k;
        for (const Shortage& e : s.shortages)
            k.push_back(e.partition);
        return k;
    };
    EXPECT_EQ(partitions(Socket(parts, {})), std::vector<u32>{});
    Socket moved(parts, {4});
    EXPECT_EQ(moved.map[4], 5u);
    EXPECT_EQ(moved.map[5], 5u);
    EXPECT_EQ(partitions(moved), std::vector<u32>{2});
    EXPECT_EQ(partitions(Socket(parts, {5})), std::vector<u32>{2});
}

TEST(PocketMoryMap, ReserveCountsOnlyGoodReservedBlocks)
{
    Parts small = pocketmorytest::OneBank();
    small[5].end = 74; // two reserved blocks
    using K = Shortage::Kind;
    const auto kinds = [](const Socket& s) {
        std::vector<K> k;
        for (const Shortage& e : s.shortages)
            k.push_back(e.kind);
        return k;
    };
    EXPECT_EQ(kinds(Socket(small, {25, 150})), std::vector<K>{});
    EXPECT_EQ(kinds(Socket(small, {25, 30, 150})), std::vector<K>{K::Reserve});
    EXPECT_EQ(kinds(Socket(small, {25, 73})), std::vector<K>{});
    EXPECT_EQ(kinds(Socket(small, {25, 73, 150})), std::vector<K>{K::Reserve});
    // Partition 7 past E7 up to the bank's end is scanned, not counted: blocks 2040 .. 2047 of
    // a partition 7 ending at 2039 take entries past the reserve.
    Parts short7 = pocketmorytest::OneBank();
    short7[6].end = 2039;
    short7[6].length = 1900;
    Socket s(short7, {2041});
    EXPECT_EQ(s.record(0).entry(0), 2041u);
    EXPECT_TRUE(s.shortages.empty());
    // 801 such blocks: one more than the list holds fails the socket as a short reserve.
    Parts long_tail = pocketmorytest::OneBank();
    long_tail[6] = {100, 1000, 900, 0};
    for (u32 count : {800u, 801u}) {
        std::vector<bbm::BadBlkTable> bad;
        for (u32 b = 1001; b < 1001 + count; ++b)
            bad.push_back({b, 0});
        Socket t(long_tail, bad);
        EXPECT_EQ(t.record(0).entry(799), 1800u);
        EXPECT_EQ(kinds(t), count == 800 ? std::vector<K>{} : std::vector<K>{K::Reserve}) << count;
    }
}

// Two banks: each bank its own record and replacements; partition 3 pairs in bank 0 only.
TEST(PocketMoryMap, TwoBanks)
{
    Socket s(pocketmorytest::TwoBanks(), {12, 1024 + 12, 1024 + 25, 1024 + 4});
    EXPECT_EQ(s.map[12], 14u);
    EXPECT_EQ(s.map[1024 + 12], 1024u + 12); // left on its bad block: partition 3 of bank 1
    EXPECT_EQ(s.map[1024 + 25], 1024u + 72);
    EXPECT_EQ(s.map[1024 + 4], 1024u + 5);
    EXPECT_EQ(s.record(1).bank(), 1u);
    EXPECT_EQ(s.record(1).entry(0), 25u);
    EXPECT_EQ(s.record(0).entry(0), 0u);
    ASSERT_EQ(s.shortages.size(), 1u);
    EXPECT_EQ(s.shortages[0].partition, 3u);
}
