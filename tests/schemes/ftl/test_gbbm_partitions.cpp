// The GBBM 2.2 partition pieces as functions: key texts, the count rules, records in blocks, the
// partition page byte by byte; and the 4-byte GetECC code against a bitwise model.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "schemes/ftl/gbbm_pages.h"
#include "schemes/ftl/gbbm_partitions.h"
#include "schemes/ftl/gbbm_reference.h"

using namespace gbbm;
using Bytes = std::vector<u8>;

TEST(GbbmPartitions, KeyTexts)
{
    EXPECT_EQ(PartitionKey(1, PartitionField::Id), "Partition 1 ID");
    EXPECT_EQ(PartitionKey(7, PartitionField::Attribute), "Partition 7 Attribute");
    EXPECT_EQ(PartitionKey(12, PartitionField::Start), "Partition 12 Start");
    EXPECT_EQ(PartitionKey(31, PartitionField::Length), "Partition 31 Length");
}

TEST(GbbmPartitions, CountRules)
{
    auto list_of = [](std::vector<u32> starts) {
        PartitionList l;
        for (std::size_t i = 0; i < starts.size(); ++i)
            l.entries[i].start = starts[i];
        l.read = static_cast<u32>(starts.size());
        return l;
    };
    struct Case {
        std::vector<u32> starts;
        u32 capped_at_read, capped_at_table, read;
    };
    const Case cases[] = {
        {{}, 0, 1, 0},                    // no entry
        {{0, 40, 200}, 3, 3, 3},          // first at 0, the rest elsewhere: carried whole
        {{0, 0, 200}, 2, 2, 3},           // a second start of 0 leaves the third out
        {{5, 40, 200}, 3, 4, 3},          // every start nonzero: one past the entries read
        {std::vector<u32>(31, 9), 31, 31, 31}, // 32 capped
    };
    for (const Case& c : cases) {
        const PartitionList l = list_of(c.starts);
        EXPECT_EQ(PartitionCount(l, PartitionCountRule::StartedCappedAtRead), c.capped_at_read) << c.starts.size();
        EXPECT_EQ(PartitionCount(l, PartitionCountRule::StartedCappedAtTable), c.capped_at_table) << c.starts.size();
        EXPECT_EQ(PartitionCount(l, PartitionCountRule::EntriesRead), c.read) << c.starts.size();
    }
}

TEST(GbbmPartitions, RecordsInBlocks)
{
    // 64 pages of 2048 bytes: 131072 bytes a block; 1.5 blocks is block 1.
    const PartitionEntry e{7, 3, 131072 + 65536, 3 * 131072 - 1};
    const PartitionEntry bytes = PartitionRecord(e, 131072);
    EXPECT_EQ(bytes.id, 7u);
    EXPECT_EQ(bytes.attr, 3u);
    EXPECT_EQ(bytes.start, 1u);
    EXPECT_EQ(bytes.length, 2u);
    const PartitionEntry blocks = PartitionRecord(e, 0);
    EXPECT_EQ(blocks.start, e.start);
    EXPECT_EQ(blocks.length, e.length);
}

TEST(GbbmPartitions, PartitionPageBytes)
{
    Bytes main(2048, 0x11);
    const PartitionEntry records[] = {{1, 2, 0, 10}, {0x0102, 0x0304, 10, 20}, {3, 0, 30, 0x00ABCDEF}};
    WritePartitionPage(main, kXsrPartiPage, records);
    Bytes want(2048, 0xFF);
    const u8 head[] = {'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I', 0x00, 0x10, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00,
                       1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0,
                       0x02, 0x01, 0, 0, 0x04, 0x03, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0,
                       3, 0, 0, 0, 0, 0, 0, 0, 30, 0, 0, 0, 0xEF, 0xCD, 0xAB, 0x00};
    std::copy(std::begin(head), std::end(head), want.begin());
    EXPECT_EQ(main, want);

    // 31 records fill 512 bytes exactly; more than the table or than the area holds are not written.
    std::vector<PartitionEntry> many(40, PartitionEntry{1, 1, 1, 1});
    Bytes sector(512 + 8, 0x22);
    WritePartitionPage(std::span<u8>(sector).first(512), kXsrPartiPage, many);
    EXPECT_EQ(sector[12], 31);
    EXPECT_EQ(sector[508], 1);
    EXPECT_EQ(Bytes(sector.begin() + 512, sector.end()), Bytes(8, 0x22));
    Bytes small(16 + 16 * 2 + 4, 0x22);
    WritePartitionPage(small, kXsrPartiPage, many);
    EXPECT_EQ(small[12], 2);
    EXPECT_EQ(Bytes(small.end() - 4, small.end()), Bytes(4, 0xFF));

    // An empty list: the header with count 0, then the fill.
    Bytes empty(512, 0);
    WritePartitionPage(empty, kXsrPartiPage, {});
    EXPECT_EQ(Bytes(empty.begin() + 8, empty.begin() + 16), (Bytes{0x00, 0x10, 0x01, 0x00, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(empty.begin() + 16, empty.end()), Bytes(496, 0xFF));
}

TEST(GbbmPages, GetEccFourBytes)
{
    u8 ecc[4];
    for (u8 fill : {u8{0x00}, u8{0xFF}}) {
        const Bytes data(512, fill);
        GetECC(data.data(), ecc);
        EXPECT_EQ(Bytes(ecc, ecc + 4), (Bytes{0xFF, 0xFF, 0xFF, 0xF0})) << int(fill);
    }
    std::mt19937 rng(77);
    for (int round = 0; round < 20; ++round) {
        Bytes data(600); // only the first 512 bytes count
        for (u8& b : data)
            b = static_cast<u8>(rng());
        int ones = 0;
        for (std::size_t i = 0; i < 512; ++i)
            ones += __builtin_popcount(data[i]);
        GetECC(data.data(), ecc);
        const auto code = gbbmtest::hamming512(std::span<const u8>(data.data(), 512), true);
        EXPECT_EQ(Bytes(ecc, ecc + 3), Bytes(code.begin(), code.end()));
        EXPECT_EQ(ecc[3], ones % 2 ? 0xA0 : 0xF0);
    }
}
