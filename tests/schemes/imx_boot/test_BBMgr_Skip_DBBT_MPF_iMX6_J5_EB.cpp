// Scheme 353: the bit-error budget of each partition, the attribute keys, the program list
// trimmed to the partitions' data after 342's Initialize, the maps with partition index 0
// failed above one bad block, and the last partition's image pushed past the device's end.
#include <gtest/gtest.h>

#include <functional>

#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_iMX6_J5_EB.h"
#include "schemes/imx_boot/imx_rig.h"

using namespace imxtest;
using testsupport::BadBlocks;
using testsupport::host_error;
using EB = BBMgr_Skip_DBBT_MPF_iMX6_J5_EB;

namespace {

constexpr const char* kFile = "..\\BBMgr_Skip_DBBT_MPF_iMX6_J5_EB";

// A rig for 353: the partitions, every attribute key (the given ones first, 0 after them) and
// the debug level.
struct EbRig : Rig<EB> {
    explicit EbRig(const std::vector<Slot>& slots, const std::vector<u32>& attributes = {}, u32 debug = 0,
                   std::vector<u8> image = blank_image(), const testsupport::Geometry& g = {})
        : Rig<EB>(slots, std::move(image), g)
    {
        std::vector<u32> all(16, 0);
        std::copy(attributes.begin(), attributes.end(), all.begin());
        slottest::set_attributes(bench.settings(), all, 16);
        bench.settings().set_number("Debug Messages in Eventlog", debug);
    }
};

} // namespace

TEST(ImxJ5EbBudget, LowByteOfTheContainingPartition)
{
    EbRig rig({{0, 99, 90}, {100, 499, 380}, {600, 699, 50}}, {3, 0x105, 0x1FF});
    rig.scheme->Initialize();
    const struct {
        u32 block;
        int bits;
    } cases[] = {{0, 3}, {99, 3}, {100, 5}, {480, 5}, {499, 5}, {500, 0}, {599, 0}, {600, 255}, {699, 255}, {700, 0},
                 {2047, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        EXPECT_EQ(rig.scheme->ErrorBitsAllowedPerPage(static_cast<int>(c.block)), c.bits);
        EXPECT_EQ(rig.scheme->ErrorBitsAllowedPerSector(static_cast<int>(c.block)), c.bits);
    }
    EXPECT_EQ(rig.scheme->TotallyErrorBitsAllowedInBlock(100), -1);
}

// The keys are read after 342's Initialize has completed: the first missing one stops
// Initialize, and nothing of the trimming happens.
TEST(ImxJ5EbBudget, MissingAttributeKey)
{
    EbRig rig({{0, 99, 90}});
    rig.bench.settings().erase("QMP Partition 16 Attribute");
    const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.line(), 144u);
    EXPECT_EQ(e.file(), kFile);
    EXPECT_EQ(e.message(), "Missing parameter: QMP Partition 16 Attribute");
    std::vector<sim::ListCall> base;
    deselect(base, 99, 90); // 342's spare blocks under its one commit
    base.push_back(sim::kCommit);
    EXPECT_EQ(rig.host().list_calls(), base);
    EXPECT_EQ(rig.host().keys_asked().back(), "QMP Partition 16 Attribute");
}

// After 342's spare blocks and commit, one pass per partition from index 15 down, each
// committed: index 2 (unused, after a used one) takes out 2047 .. 480, index 1 the blocks
// between partition 1's data and partition 2's Start.
TEST(ImxJ5EbTrim, PassesFromTheLastPartitionDown)
{
    EbRig rig({{0, 99, 90}, {100, 499, 380}});
    rig.scheme->Initialize();
    std::vector<sim::ListCall> want;
    deselect(want, 499, 480);
    deselect(want, 99, 90);
    want.push_back(sim::kCommit);
    const std::vector<sim::ListCall> trimmed = passes(13, {{2047, 480}, {99, 90}, kNothing});
    want.insert(want.end(), trimmed.begin(), trimmed.end());
    EXPECT_EQ(rig.host().list_calls(), want);
    EXPECT_EQ(rig.host().commits(), 17);
    std::array<u32, 16> gap{};
    gap[1] = 10;
    gap[2] = 1568;
    EXPECT_EQ(rig.scheme->m_part_gap, gap);
}

TEST(ImxJ5EbTrim, EdgesOfThePasses)
{
    // Partition 1 from block 4: its pass takes out 3, 2, 1, 0 (a firmware start of 0 leaves no
    // boot area below it).
    {
        EbRig rig({{4, 99, 96}});
        rig.bench.settings().set_number("iMX FW Starting Block #", 0);
        rig.scheme->Initialize();
        const std::vector<sim::ListCall>& calls = rig.host().list_calls();
        const std::vector<sim::ListCall> last(calls.end() - 5, calls.end());
        EXPECT_EQ(last, (std::vector<sim::ListCall>{{1, 3, false}, {1, 2, false}, {1, 1, false}, {1, 0, false},
                                                    sim::kCommit}));
    }
    // No partition in use: 16 passes with nothing taken out, and identity maps.
    {
        EbRig rig({});
        rig.scheme->Initialize();
        EXPECT_EQ(rig.host().list_calls(), passes(17, {}));
        rig.power_up({{{7}, {}, {}, {}}});
        EXPECT_EQ(rig.map(0, 7), 7u);
        EXPECT_EQ(rig.map(0, 8), 8u);
    }
    // The last partition in use: its tail goes first, under the same commit as the blocks
    // below it.
    {
        std::vector<Slot> slots;
        for (u32 k = 0; k < 16; ++k)
            slots.push_back({k * 100, k * 100 + 99, 90});
        EbRig rig(slots);
        rig.scheme->Initialize();
        std::vector<sim::ListCall> calls = rig.host().list_calls();
        calls.erase(calls.begin(), calls.begin() + 16 * 10 + 1); // 342's spare blocks and commit
        std::vector<sim::ListCall> want;
        deselect(want, 2047, 1590);
        deselect(want, 1499, 1490);
        want.push_back(sim::kCommit);
        ASSERT_GE(calls.size(), want.size());
        EXPECT_EQ(std::vector<sim::ListCall>(calls.begin(), calls.begin() + static_cast<long>(want.size())), want);
    }
}

// A used partition with End 0xFFFFFFFF behind an unused partition 1 escapes 342's overlap check,
// which takes an unused partition's End for its last block: refused at Initialize all the same,
// before the lists change.
TEST(ImxJ5EbTrim, UsedPartitionWithoutEndRefused)
{
    EbRig rig({{kNone, kNone, 0}, {5, kNone, 3}});
    rig.bench.settings().set_number("iMX FW Starting Block #", 0); // no boot area below 5
    const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
    EXPECT_EQ(e.message(),
              "Partition 2 End 4294967295 lies past the device.");
    EXPECT_TRUE(rig.host().list_calls().empty());
}

// 342 selects the chip-ID block; a pass whose range holds it takes it out again, while a block
// among a partition's data blocks stays selected.
TEST(ImxJ5EbTrim, ChipIdBlockInAGap)
{
    for (const u32 sector : {1000u, 50u}) {
        SCOPED_TRACE(sector);
        EbRig rig({{0, 99, 90}, {1100, 1199, 100}});
        rig.bench.settings().set_number("ChipID-Programming", 1);
        rig.bench.settings().set_number("ChipID-Sector", sector);
        rig.scheme->Initialize();
        bool selected = false;
        for (const sim::ListCall& c : rig.host().list_calls())
            if (c.list == 1 && c.block == sector)
                selected = c.selected;
        EXPECT_EQ(selected, sector == 50);
    }
}

// Partition index 0: at most one bad block per socket. The "found bad blocks" line follows the
// any-good test, each with its report; the mapping goes on.
TEST(ImxJ5EbMap, FirstPartitionShortages)
{
    const struct {
        const char* name;
        Slot first;
        std::vector<u32> bad; // socket index 1
        std::vector<std::string> lines;
    } cases[] = {
        {"one bad block", {5, 14, 10}, {7}, {}},
        {"two bad blocks", {5, 14, 10}, {7, 9},
         {"Not\tenough good\tblocks in partition\t0 on DUT3, found bad blocks 2 \n"}},
        {"one block, bad", {5, 5, 1}, {5}, {"Not\tenough good\tblocks in partition\t0 on DUT3\t\n"}},
        {"two blocks, both bad", {5, 6, 2}, {5, 6},
         {"Not\tenough good\tblocks in partition\t0 on DUT3\t\n",
          "Not\tenough good\tblocks in partition\t0 on DUT3, found bad blocks 2 \n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EbRig rig({c.first, {100, 199, 90}, {200, 299, 90}});
        rig.bench.settings().set_number("iMX FW Starting Block #", 0); // no boot area below 5
        rig.scheme->Initialize();
        BadBlocks bad;
        bad[1] = c.bad;
        EXPECT_FALSE(rig.power_up(bad));
        EXPECT_EQ(rig.host().events(), c.lines);
        EXPECT_EQ(rig.host().failures(),
                  std::vector<sim::FailRecord>(c.lines.size(), sim::FailRecord{AlgorithmTypes::READ, 0x02, 0, 1}));
        for (u32 b : c.bad)
            EXPECT_EQ(rig.map(1, b), b); // laid block for block
        EXPECT_EQ(rig.scheme->m_part_bad_cnt[1][0], c.bad.size());
    }
}

// 342's walk otherwise: the trace line of a bad block kept in place, the last partition's
// walk past the device without a report, a later partition's shortage.
TEST(ImxJ5EbMap, AsScheme342Otherwise)
{
    {
        EbRig rig({{0, 9, 8}, {10, 19, 10}, {20, 2047, 2000}}, {}, 1);
        rig.scheme->Initialize();
        EXPECT_FALSE(rig.power_up({{{30}, {}, {5}, {}}}));
        EXPECT_EQ(rig.host().events(),
                  (std::vector<std::string>{
                      "BB found, Skt=4 PartitionStart=2, i=1, LogBlk=30, Map2block=31 PartitionEnd=2047",
                      "BB found, Skt=2 PartitionStart=0, i=1, LogBlk=5, Map2block=5 PartitionEnd=9"}));
        EXPECT_TRUE(rig.host().failures().empty());
        EXPECT_EQ(rig.map(0, 2046), 2047u);
        EXPECT_EQ(rig.map(0, 2047), kNone);
        EXPECT_EQ(rig.map(2, 5), 5u);
    }
    EbRig rig({{0, 9, 8}, {10, 19, 10}, {20, 29, 8}, {30, 99, 60}});
    rig.scheme->Initialize();
    rig.power_up({{{21, 22, 23}, {}, {}, {}}});
    EXPECT_EQ(rig.host().events(), std::vector<std::string>{"Not\tenough blocks in partition 2 on DUT4 \n"});
    EXPECT_EQ(rig.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x01, 0, 1}}));
    EXPECT_EQ(rig.map(0, 20), 20u);
    EXPECT_EQ(rig.map(0, 21), 24u);
}

// End at the device's block count passes Initialize and stops the power-up at this unit's
// assertion.
TEST(ImxJ5EbMap, EndAtDeviceBlocks)
{
    EbRig rig({{0, 99, 90}, {100, kDev, 1000}});
    const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.line(), 176u);
    EXPECT_EQ(e.message(), "Partition 2 End 2048 lies past the device.");
}

TEST(ImxJ5EbLifecycle, MemoryAndDestructor)
{
    const std::vector<Slot> slots = {{0, 99, 90}};
    u32 taken = 0;
    {
        EbRig rig(slots);
        const u32 before = rig.host().alloc_count();
        rig.scheme->Initialize();
        taken = rig.host().alloc_count() - before;
    }
    expect_memory_returned<EB>(slots, taken, [](sim::Settings& job) { slottest::set_attributes(job, {}, 16); });
}

// On a device of 64 blocks, the last partition (56..63, Length 8) with bad block 59 in socket
// index 1: its image block 63 has no device block there. Where that block holds data the socket
// fails with its line; where it is erased, or one of the ETFS erased tail's blocks (page 0 the
// erased-block pattern, written alone), it may stay unwritten. The tail starts at the erased
// start the settings give, else at the first such block, which block 63 is at the latest.
TEST(ImxJ5EbMap, LastPartitionPushedPastTheDeviceEnd)
{
    testsupport::Geometry g;
    g.dev_blocks = g.img_blocks = 64;
    const std::size_t page_bytes = kPageBytes, block_bytes = 64 * page_bytes;
    std::vector<u8> pattern(page_bytes, 0xFF);
    std::copy_n("iwlufmbp", 8, pattern.begin() + 8);
    const auto pattern_at = [&](std::vector<u8>& image, u32 block) {
        std::copy(pattern.begin(), pattern.end(), image.begin() + static_cast<long>(block * block_bytes));
    };
    const auto byte_at = [&](std::vector<u8>& image, u32 block, u32 page) {
        image[block * block_bytes + page * page_bytes + 100] = 0x5A;
    };
    const struct {
        const char* what;
        std::function<void(std::vector<u8>&)> image;
        u32 erased_start; // "iMX ETFS Partition - Erased Block Start #"; kNone: not set
        bool fails;
    } cases[] = {
        {"data in block 63", [&](std::vector<u8>& i) { byte_at(i, 63, 10); }, kNone, true},
        {"block 63 erased", [](std::vector<u8>&) {}, kNone, false},
        {"the erased tail from block 60 by its pattern",
         [&](std::vector<u8>& i) {
             for (u32 b = 60; b < 64; ++b)
                 pattern_at(i, b);
         },
         kNone, false},
        {"block 63 the pattern, data past its page 0 (not written)",
         [&](std::vector<u8>& i) {
             pattern_at(i, 63);
             byte_at(i, 63, 5);
         },
         kNone, false},
        {"the erased tail from block 62 by the setting, block 63's page 0 erased",
         [&](std::vector<u8>& i) { byte_at(i, 63, 3); }, 62, false},
        {"the erased tail past the device by the setting: block 63's pattern page is written",
         [&](std::vector<u8>& i) { pattern_at(i, 63); }, 100, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> image = blank_image(64 * 64);
        c.image(image);
        EbRig rig({{0, 15, 16}, {16, 19, 4}, {56, 63, 8}}, {}, 0, std::move(image), g);
        if (c.erased_start != kNone)
            rig.bench.settings().set_number("iMX ETFS Partition - Erased Block Start #", c.erased_start);
        rig.scheme->Initialize();
        EXPECT_FALSE(rig.power_up({{{}, {59}, {}, {}}}));
        EXPECT_EQ(rig.map(1, 63), kNone);
        if (c.fails) {
            EXPECT_EQ(rig.host().events(),
                      std::vector<std::string>{"Image block 63 of partition 2 has no device block on DUT3 \n"});
            EXPECT_EQ(rig.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x02, 0, 1}}));
        } else {
            EXPECT_TRUE(rig.host().events().empty());
            EXPECT_TRUE(rig.host().failures().empty());
        }
    }
}
