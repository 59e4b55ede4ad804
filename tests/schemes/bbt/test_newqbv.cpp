// The NewQBV scheme (id 313): forward and backward partitions, the blocks without data taken
// out of program list 1, the table page with its Hamming codes, and the read-back of the
// tables from the device's top blocks.
#include <gtest/gtest.h>

#include "ecc/Hamming512.h"
#include "support/HostErrors.h"
#include "tests/schemes/bbt/spare_bbt_rig.h"

using namespace sparebbt;

namespace {
constexpr u32 kId = 313;
constexpr u32 kForward = 0xFFFFFFFF, kBackward = 0, kUnusedSlot = 0xFFFFFFFF;

struct Part {
    gmpftest::Slot slot;
    u32 attr;
};
// Partition 1 forward over 0 .. 999, partition 2 backward over 1000 .. 2047 (its data at the
// top of the device, where the tables are).
const std::vector<Part> kParts = {{{0, 999, 900}, kForward}, {{1000, 2047, 1000}, kBackward}};

std::vector<gmpftest::Slot> slots_of(const std::vector<Part>& parts)
{
    std::vector<gmpftest::Slot> slots;
    for (const Part& p : parts)
        slots.push_back(p.slot);
    return slots;
}

// The partitions' directions and the version.
sim::Settings settings_of(const std::vector<Part>& parts, bool version = true)
{
    sim::Settings set;
    for (u32 k = 0; k < 16; ++k)
        set.set_number("QMP Partition " + std::to_string(k + 1) + " Attribute", k < parts.size() ? parts[k].attr : kForward);
    if (version)
        set.set_number("Version Number", 0x107);
    return set;
}

struct QbvRig : GmpfRig {
    explicit QbvRig(const std::vector<Part>& parts = kParts, const Geometry& g = {}, bool version = true)
        : GmpfRig(kId, slots_of(parts), {}, g, settings_of(parts, version))
    {
    }
};

// The code bytes of a chunk as the table page stores them: the complemented 3-byte parity of the
// chunk in natural order.
std::array<u8, 3> code_of(const u8* chunk)
{
    std::array<u8, 3> c{};
    EccGen_S(chunk, c.data());
    return c;
}
} // namespace

// Bad blocks 2046 and 2047 under the backward partition: logical 2047, 2046, 2045 on 2045,
// 2044, 2043; the forward partition skips upward.
TEST(NewQbvMap, ForwardAndBackwardPartitions)
{
    QbvRig rig;
    rig.init();
    BadBlocks bad;
    bad[0] = {5, 6, 2046, 2047};
    ASSERT_FALSE(rig.power_up(bad));
    EXPECT_EQ(rig.at(4)[0], 4u);
    EXPECT_EQ(rig.at(5)[0], 7u);
    EXPECT_EQ(rig.at(2047)[0], 2045u);
    EXPECT_EQ(rig.at(2046)[0], 2044u);
    EXPECT_EQ(rig.at(2045)[0], 2043u);
    EXPECT_EQ(rig.at(1000)[0], 998u); // pushed below the partition's Start
    EXPECT_EQ(rig.at(2047)[1], 2047u);
    EXPECT_TRUE(rig.bench.host().failures().empty());
}

// Backward partition 2: the blocks between partition 1's data end (900) and its data start
// (1048) are taken out of list 1, from the top down; the other passes take out nothing.
TEST(NewQbvMap, BlocksWithoutData)
{
    QbvRig rig;
    rig.init();
    std::vector<sim::ListCall> want(14, sim::kCommit);
    for (u32 b = 1047; b >= 900; --b)
        want.push_back({1, b, false});
    want.push_back(sim::kCommit);
    want.push_back(sim::kCommit);
    EXPECT_EQ(rig.bench.host().list_calls(), want);
}

// A partition with one bad block more than its spare blocks fails the socket and goes on.
TEST(NewQbvMap, ShortPartitionFailsTheSocket)
{
    QbvRig rig({{{0, 9, 8}, kForward}, {{10, 2047, 1000}, kBackward}});
    rig.init();
    BadBlocks bad;
    bad[1] = {1, 2};
    bad[2] = {1, 2, 3};
    EXPECT_FALSE(rig.power_up(bad));
    EXPECT_EQ(rig.events(), std::vector<std::string>{"Not enough blocks in partition 0 on SKT 2 \n"});
    EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x4, 0, 1}}));
}

// The table page: 10 for each bad block, the signature, the version's low byte, and per chunk the
// code of the chunk at spare 16 j + 2; page 1 of a table block is not written.
TEST(NewQbvPages, TablePage)
{
    QbvRig rig;
    rig.init();
    BadBlocks bad;
    bad[1] = {4, 1200};
    bad[2] = {5, 1201};
    bad[3] = {6, 7, 1202};
    ASSERT_FALSE(rig.power_up(bad));
    BadBlockMgr::DATA_MODE_E mode{};
    const auto main = pages_of(*rig.scheme, rig.g, 2047, 0, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    ASSERT_FALSE(main[1].empty() || main[2].empty() || main[3].empty());
    EXPECT_EQ(main[1][1], 0xFE);
    EXPECT_EQ(main[2][1], 0xFB);
    EXPECT_EQ(main[3][1], 0xAF);
    EXPECT_EQ(main[3][300], 0xEF);
    for (std::size_t s = 0; s < 4; ++s) {
        const Page& p = main[s];
        Page want(2176, 0xFF);
        std::copy(p.begin(), p.begin() + 2048, want.begin());
        for (u32 j = 0; j < 4; ++j) {
            const auto c = code_of(p.data() + 512 * j);
            std::copy(c.begin(), c.end(), want.begin() + 2048 + 16 * j + 2);
        }
        const u8 sig[] = {0x42, 0x62, 0x74, 0x30, 0x07};
        std::copy(sig, sig + 5, want.begin() + 2048 + 8);
        EXPECT_EQ(p, want) << s;
        // Chunks without bad blocks are erased and code to FF FF FF.
        EXPECT_EQ(Page(p.begin() + 2048 + 34, p.begin() + 2048 + 37), Page(3, 0xFF));
    }
    EXPECT_EQ(std::count(main[0].begin(), main[0].begin() + 2048, 0xFF), 2048);
    const auto mirror = pages_of(*rig.scheme, rig.g, 2046, 0);
    EXPECT_EQ(Page(mirror[3].begin() + 2056, mirror[3].begin() + 2061), (Page{0x31, 0x74, 0x62, 0x42, 0x07}));
    const auto page1 = pages_of(*rig.scheme, rig.g, 2047, 1, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    for (const Page& p : page1)
        EXPECT_TRUE(p.empty());
    std::array<u32, 4> phys{};
    EXPECT_EQ(rig.scheme->GetPreProgBlock(0, phys.data()), 2047u);
    EXPECT_TRUE(rig.posted("PreProgram (BB-table) Block # 2047 "));
}

TEST(NewQbvReadBack, UnionOfTheTopPages)
{
    QbvRig rig({{{0, 999, 900}, kForward}, {{1000, 2047, 1000}, kBackward}}, testsupport::WithMaxBad(4));
    rig.init();
    const auto table = [](std::vector<u32> bad, bool main) {
        Page p(2176, 0xFF);
        for (u32 b : bad)
            p[b / 4] &= static_cast<u8>(~(1u << (2 * (b % 4))));
        const char* sig = main ? "Bbt0" : "1tbB";
        std::copy(sig, sig + 4, p.begin() + 2048 + 8);
        return p;
    };
    ScanPages pages;
    pages[0][0] = table({7}, true);
    pages[0][3] = table({9}, false);
    pages[1][2] = table({11}, true);
    pages[2][0] = table({}, true);
    pages[2][0][20] = 0x00; // 00 fields count as good
    pages[2][1] = table({5}, true);
    pages[2][1][1000] = 0xFD; // blocks 4000 ..: past the device
    std::vector<u8> info;
    int reads = 0;
    ASSERT_TRUE(table_scan(*rig.scheme, pages, info, &reads));
    EXPECT_EQ(reads, 4);
    EXPECT_EQ(testsupport::MarkedBlocks(info), (std::map<u32, u8>{{5, 4}, {7, 1}, {9, 1}, {11, 2}}));
}

TEST(NewQbvReadBack, NoPagesWithoutBadBlockMaximum)
{
    QbvRig rig(kParts, testsupport::WithMaxBad(0));
    rig.init();
    std::vector<u8> info;
    int reads = 0;
    EXPECT_FALSE(table_scan(*rig.scheme, {}, info, &reads));
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(rig.scheme->BB_TableGetNumPages(), 0);
}

TEST(NewQbvSettings, RefusedSettings)
{
    struct Case {
        std::vector<Part> parts;
        u32 line;
        std::string message;
        std::string named = {}; // the event-log line that names the partition and its bound
    };
    const std::vector<Case> cases = {
        {{{{0, 999, 900}, kForward}, {{850, 2047, 1000}, kForward}}, 310, "Partition overlap.",
         "Partition 2 Start 850 lies at or below partition 1 End 999."},
        {{{{0, 999, 900}, kForward}, {{1000, 2047, 1049}, kBackward}}, 310, "Partition Length is invalid value.",
         "Partition 2 Length 1049 exceeds the 1048 blocks from its Start 1000 to its End 2047."},
        {{{{0, 1100, 900}, kBackward}, {{1050, 2047, 990}, kBackward}}, 310, "Partition overlap.",
         "Partition 2 Start 1050 lies at or below partition 1 End 1100."},
        // Partitions that share blocks though their data does not: a backward partition over the
        // whole device, and one out of order.
        {{{{0, 9, 6}, kForward}, {{0, 2047, 6}, kBackward}}, 310, "Partition overlap.",
         "Partition 2 Start 0 lies at or below partition 1 End 9."},
        {{{{100, 199, 6}, kForward}, {{0, 2047, 6}, kBackward}}, 310, "Partition overlap.",
         "Partition 2 Start 0 lies at or below partition 1 End 199."},
        {{{{0, 99, 6}, kBackward}, {{50, 2047, 6}, kBackward}}, 310, "Partition overlap.",
         "Partition 2 Start 50 lies at or below partition 1 End 99."},
        {{{{500, 400, 6}, kForward}}, 310, "Partition Length is invalid value.",
         "Partition 1 Start 500 lies above its End 400."},
        {{{{0, 999, 900}, kForward}, {{kUnusedSlot, kUnusedSlot, 0}, kForward}, {{1000, 2047, 1000}, kBackward}},
         311,
         "Partition 3 is used behind an unused partition."},
        {{{{0, 2045, 900}, kForward}}, 482, "Bad block table blocks lie outside every partition."},
        // A forward partition lays N - 1 and N - 2 upward: one bad block in it pushes a table
        // past the device.
        {{{{0, 999, 900}, kForward}, {{1000, 2047, 40}, kForward}},
         484,
         "Partition 2 holds the bad block table blocks and is a forward partition (Attribute 0xFFFFFFFF); the "
         "tables need a backward one."},
        {{{{0, 2049, 900}, kForward}}, 306, "Partition End Address exceeds device size."},
    };
    for (const Case& c : cases) {
        QbvRig rig(c.parts);
        const sim::HostError e = testsupport::host_error([&] { rig.init(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.line(), c.line);
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(e.file(), "..\\BBMgr_NewQBV");
        if (!c.named.empty()) {
            EXPECT_NE(rig.bench.host().event_log().find(c.named), std::string::npos) << rig.bench.host().event_log();
        }
    }
    {
        QbvRig rig(kParts, {}, false);
        const sim::HostError e = testsupport::host_error([&] { rig.init(); });
        EXPECT_EQ(e.line(), 308);
        EXPECT_EQ(e.message(), "Missing parameter: Version Number");
    }
    Geometry wide;
    wide.dev_width_bits = 16;
    wide.page_size = 1024;
    wide.spare_words = 64;
    QbvRig rig(kParts, wide);
    rig.init();
    BadBlocks bad;
    bad[0] = {3};
    const sim::HostError e = testsupport::host_error([&] { rig.power_up(bad); });
    EXPECT_EQ(e.line(), 809);
    EXPECT_EQ(e.message(), "16 bit width is not supported!");
}
