// Id 243 on a recording host: the partition keys and their checks, the group bounds, program
// list 1, the three groups' maps per socket, the pages a socket without a device block gets,
// and the mark table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "schemes/skip/bbmark_descriptor.h"
#include "support/BlockWindow.h"
#include "tests/schemes/partition/mbbs_settings.h"

using mbbstest::MbbsRig;
using mbbstest::MbbsSlot;
using testsupport::BadBlocks;

namespace {
constexpr u32 kId = 243;
constexpr u32 kN = 0xFFFFFFFF;
const std::string kShort = "Not enough blocks in partition %d on SKT %d \n";

std::string shortage(int slot, int host_socket)
{
    char text[80];
    std::snprintf(text, sizeof text, kShort.c_str(), slot, host_socket);
    return text;
}
} // namespace

// Slot 0 = blocks 0..9 with 5 and 7 bad in socket index 0: they stay without a device block
// there, the other sockets keep every block; their pages go to every socket but index 0.
TEST(MbbsMpf, GroupOneKeepsBlocksInPlace)
{
    MbbsRig rig(kId, {{0, 0, 10, 10}});
    rig.scheme->Initialize();
    EXPECT_FALSE(rig.power_up({{{5, 7}, {}, {}, {}}}));
    EXPECT_EQ(rig.map(0, 0, 10), (std::vector<u32>{0, 1, 2, 3, 4, kN, 6, kN, 8, 9}));
    EXPECT_EQ(rig.map(1, 0, 10), (std::vector<u32>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(rig.bench.host().failures().empty());
    EXPECT_EQ(rig.scheme->BBMDisturbBlankCheck(), 1);

    const testsupport::Geometry g;
    for (u32 block : {5u, 6u}) {
        testsupport::BlockWindow window(g, block);
        BadBlockMgr::DATA_MODE_E mode{};
        u8* data[4] = {};
        rig.scheme->PageDataGet(block, 3, mode, data, window.info());
        const u8* page = window.page_p(g, 3);
        if (block == 5) {
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            EXPECT_EQ(data[0], nullptr);
        } else {
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
            EXPECT_EQ(data[0], page);
        }
        for (int s = 1; s < 4; ++s)
            EXPECT_EQ(data[s], page);
    }
}

// Slot 1 = blocks 10..17 with 13 bad: the pair 12/13 has no device block.
TEST(MbbsMpf, GroupTwoKeepsAlignedPairs)
{
    MbbsRig rig(kId, {{0, 0, 10, 10}, {1, 10, 8, 8}});
    rig.scheme->Initialize();
    rig.power_up({{{13}, {}, {}, {}}});
    EXPECT_EQ(rig.map(0, 10, 8), (std::vector<u32>{10, 11, kN, kN, 14, 15, 16, 17}));
    EXPECT_EQ(rig.map(3, 10, 8), (std::vector<u32>{10, 11, 12, 13, 14, 15, 16, 17}));
}

// Slot 0 = blocks 100..103 all bad in socket index 2: one shortage line with host socket 2 and
// one failure; slot 1 is still mapped there, slot 0 in the other sockets.
TEST(MbbsMpf, EmptyGroupOneSlotFailsItsSocket)
{
    MbbsRig rig(kId, {{0, 100, 4, 4}, {1, 104, 2, 2}});
    rig.scheme->Initialize();
    rig.power_up({{{}, {}, {100, 101, 102, 103}, {}}});
    EXPECT_EQ(rig.bench.host().events(), std::vector<std::string>{shortage(0, 2)});
    EXPECT_EQ(rig.bench.host().failures(),
              (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x04, 0, 1}}));
    EXPECT_EQ(rig.map(2, 100, 6), (std::vector<u32>{kN, kN, kN, kN, 104, 105}));
    EXPECT_EQ(rig.map(1, 100, 6), (std::vector<u32>{100, 101, 102, 103, 104, 105}));
}

// A slot of Size 0 in group 1 fails every socket; group 2 is mapped as usual.
TEST(MbbsMpf, FailedSlotEndsItsGroup)
{
    MbbsRig rig(kId, {{0, 0, 0, 0}, {1, 20, 2, 2}}, {{"ALG_MBBS: BBS 0 partition", 0}});
    rig.scheme->Initialize();
    rig.power_up({});
    EXPECT_EQ(rig.bench.host().failures().size(), 4u);
    EXPECT_EQ(rig.map(0, 20, 2), (std::vector<u32>{20, 21}));
}

// Group 3: Start 100, Size 20, Length 18 with three bad blocks: shortage and failure, and the
// slot is laid onto its good blocks all the same.
TEST(MbbsMpf, GroupThreeShortage)
{
    MbbsRig rig(kId, {{0, 0, 10, 10}, {1, 10, 10, 10}, {2, 100, 18, 20}});
    rig.scheme->Initialize();
    rig.power_up({{{}, {101, 103, 105}, {}, {}}});
    EXPECT_EQ(rig.bench.host().events(), std::vector<std::string>{shortage(2, 3)});
    EXPECT_EQ(rig.bench.host().failures(),
              (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x02, 0, 1}}));
    EXPECT_EQ(rig.map(1, 100, 6), (std::vector<u32>{100, 102, 104, 106, 107, 108}));
    EXPECT_EQ(rig.at(119, 1), 122u);
    EXPECT_EQ(rig.map(0, 100, 3), (std::vector<u32>{100, 101, 102}));
    // Blocks outside every slot have no device block.
    EXPECT_EQ(rig.at(50), (std::array<u32, 4>{kN, kN, kN, kN}));
}

// No slot in use: no image block would have a device block; Initialize refuses the job.
TEST(MbbsMpf, NoSlotInUse)
{
    MbbsRig rig(kId, {});
    slottest::expect_initialize(*rig.scheme, "No partition is in use: no partition has its Start, Length and Size set.");
}

// Program list 1 after the two bound commits, from slot 15 down: slot 0 = 0..9 with 6 blocks of
// data, slot 1 = 10 of Size 0, slot 2 = 20..29 with 4: the device's tail behind 24 at slot 3,
// 10..19 at slot 2, 6..9 at slot 1, one commit per slot.
TEST(MbbsMpf, ProgramList)
{
    MbbsRig rig(kId, {{0, 0, 6, 10}, {1, 10, 0, 0}, {2, 20, 4, 10}});
    rig.scheme->Initialize();
    std::vector<sim::ListCall> want(14, sim::kCommit);
    const auto out = [&want](u32 top, u32 bottom) {
        for (u32 b = top + 1; b-- > bottom;)
            want.push_back({1, b, false});
        want.push_back(sim::kCommit);
    };
    out(2047, 24);
    out(19, 10);
    out(9, 6);
    want.push_back(sim::kCommit);
    EXPECT_EQ(rig.bench.host().list_calls(), want);
}

// The checks at Initialize, in the order the settings are read.
TEST(MbbsMpf, RefusedLayouts)
{
    struct Case {
        const char* name;
        std::vector<MbbsSlot> slots;
        std::vector<std::pair<std::string, u32>> more;
        const char* message; // nullptr: accepted
    };
    const std::vector<Case> cases = {
        {"length above size", {{0, 0, 11, 10}}, {}, "Partition size too small for data."},
        {"behind an unused slot", {{0, 0, 10, 10}, {3, 40, 1, 1}}, {}, "Partition overlap."},
        {"slot 2 into slot 1", {{0, 0, 10, 10}, {1, 10, 10, 10}, {2, 19, 1, 1}}, {}, "Partition overlap."},
        {"slot 1 inside slot 0", {{0, 0, 10, 10}, {1, 4, 2, 2}}, {}, nullptr},
        // Bound 1 at 0: slot 1 is skip-walked, and may not share a block with slot 0 in place.
        {"skip slot 1 inside slot 0", {{0, 0, 10, 10}, {1, 4, 2, 2}}, {{"ALG_MBBS: BBS 1 partition", 0}},
         "Partition overlap."},
        {"skip slot 1 below slot 0", {{0, 10, 10, 10}, {1, 4, 2, 2}}, {{"ALG_MBBS: BBS 1 partition", 0}}, nullptr},
        {"bound 16", {{0, 0, 1, 1}}, {{"ALG_MBBS: BBS 1 partition", 16}}, "BBS Partition index error."},
        {"bound 15", {{0, 0, 1, 1}}, {{"ALG_MBBS: BBS 0 partition", 15}}, nullptr},
        {"odd pair slot", {{0, 0, 1, 1}, {1, 10, 3, 3}}, {}, "BBS 2 must be aligned to 2."},
        {"group 1 past device", {{0, 2040, 9, 9}}, {}, "Partition End Address exceeds device size."},
        {"group 2 past device", {{0, 0, 1, 1}, {1, 2046, 2, 4}}, {}, "Partition End Address exceeds device size."},
        {"group 1 to the last block", {{0, 2040, 8, 8}}, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MbbsRig rig(kId, c.slots, c.more);
        slottest::expect_initialize(*rig.scheme, c.message);
    }
}

// Slot 4 with Start and Length but no Size is not in use: slot 5 behind it is an overlap.
TEST(MbbsMpf, SlotWithoutSizeIsUnused)
{
    {
        MbbsRig rig(kId, {{0, 0, 1, 1}});
        rig.bench.settings().set_number("ALG_MBBS: Partition 4 Start", 100);
        rig.bench.settings().set_number("ALG_MBBS: Partition 4 Length", 2);
        rig.scheme->Initialize();
        rig.power_up({});
        EXPECT_EQ(rig.at(100, 0), kN);
    }
    MbbsRig behind(kId, {{0, 0, 1, 1}, {5, 200, 1, 1}});
    behind.bench.settings().set_number("ALG_MBBS: Partition 4 Start", 100);
    behind.bench.settings().set_number("ALG_MBBS: Partition 4 Length", 2);
    slottest::expect_initialize(*behind.scheme, "Partition overlap.");
}

// Bound 1 at 15: no group 3, slot 2 is laid in pairs. Bound 0 at 15: every slot block by block.
TEST(MbbsMpf, GroupBoundsAtTheLastSlot)
{
    const std::vector<MbbsSlot> slots = {{0, 0, 2, 2}, {1, 2, 2, 2}, {2, 10, 4, 4}};
    {
        MbbsRig pairs(kId, slots, {{"ALG_MBBS: BBS 1 partition", 15}});
        pairs.scheme->Initialize();
        pairs.power_up({{{11}, {}, {}, {}}});
        EXPECT_EQ(pairs.map(0, 10, 4), (std::vector<u32>{kN, kN, 12, 13}));
    }

    MbbsRig blocks(kId, slots, {{"ALG_MBBS: BBS 0 partition", 15}});
    blocks.scheme->Initialize();
    blocks.power_up({{{11}, {}, {}, {}}});
    EXPECT_EQ(blocks.map(0, 10, 4), (std::vector<u32>{10, kN, 12, 13}));
}

// The mark table: one entry per spare byte (128 here), the mark on entry 0 and the end code
// last; with the mark settings also on the configured entry.
TEST(MbbsMpf, MarkTable)
{
    std::vector<u16> want(128, 0);
    want[0] = skip::kMarkLowByteAnd;
    want[127] = skip::kMarkEnd;
    {
        MbbsRig plain(kId, {{0, 0, 1, 1}});
        plain.scheme->Initialize();
        ASSERT_TRUE(plain.scheme->HasSpecialBBmark());
        const u16* table = plain.scheme->GetSpecialBBmark();
        EXPECT_EQ(std::vector<u16>(table, table + 128), want);
    }

    MbbsRig offset(kId, {{0, 0, 1, 1}}, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 5}});
    offset.scheme->Initialize();
    want[5] = skip::kMarkLowByteAnd;
    const u16* table = offset.scheme->GetSpecialBBmark();
    EXPECT_EQ(std::vector<u16>(table, table + 128), want);
}
