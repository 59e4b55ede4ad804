// The slot walk as a pure step: the list entries it steps over, in a skipping slot and in one
// laid block for block, and the no-block value past the device.
#include <gtest/gtest.h>

#include <vector>

#include "schemes/partition/slot_partition.h"
#include "sim/SimHost.h"

namespace {
struct Walk {
    std::vector<u32> map;
    std::vector<partition::WalkStep> steps;
};

Walk walk(u32 one_to_one_below, bool none_past_device, const std::vector<u32>& bad)
{
    // Slot 0: 0..9 with all its blocks used; slot 1: 300..399 with 90.
    const std::vector<u32> start = {0, 300}, end = {9, 399}, length = {10, 90}, size = {10, 100};
    const partition::SlotTable table{start, end, length, size};
    std::vector<bbm::BadBlkTable> list;
    for (u32 b : bad)
        list.push_back({b, 0});
    sim::SimHost host;
    Walk w{std::vector<u32>(400), {}};
    std::vector<u32> counts(2);
    const partition::MapRules rules{true, one_to_one_below, 1, "short %d %d", "short %d %d", false, none_past_device};
    partition::MapSlots(host, "f", rules, table, 2, 0, list, w.map, counts,
                        [&w](const partition::WalkStep& s) { w.steps.push_back(s); });
    return w;
}

} // namespace

TEST(SlotWalk, StepsOverRunsAndSingleBlocks)
{
    const Walk skip = walk(1, false, {5, 300, 301, 302, 350});
    EXPECT_EQ(skip.map[5], 5u); // slot 0 block for block
    EXPECT_EQ(skip.map[300], 303u);
    EXPECT_EQ(skip.map[346], 349u);
    EXPECT_EQ(skip.map[347], 351u);
    EXPECT_EQ(skip.map[399], 403u); // past the device's 400 blocks, kept
    EXPECT_EQ(skip.map[200], 200u); // outside every slot
    const std::vector<partition::WalkStep> steps = {{0, 1, 5, 5, 9},
                                                    {1, 2, 300, 301, 399},
                                                    {1, 3, 300, 302, 399},
                                                    {1, 4, 300, 303, 399},
                                                    {1, 5, 347, 351, 399}};
    EXPECT_EQ(skip.steps, steps);

    // Both slots block for block: each listed block is stepped over at its own logical block.
    const Walk flat = walk(2, true, {5, 300, 350});
    EXPECT_EQ(flat.map[300], 300u);
    EXPECT_EQ(flat.steps.size(), 3u);
    EXPECT_EQ(flat.steps[2], (partition::WalkStep{1, 3, 350, 350, 399}));

    // Walked blocks past the device become the no-block value.
    const Walk none = walk(1, true, {300});
    EXPECT_EQ(none.map[398], 399u);
    EXPECT_EQ(none.map[399], partition::kNoBlock);
}
