// Whole jobs of the fixed-layout table schemes on four simulated 1024-block devices (four pages
// per block keep them small) with different bad blocks: Initialize, PowerUp, Erase, Program,
// Verify, a read of each socket and PowerDown. What each device must hold is worked out here
// from the image, the bad blocks and the regions: replacements counted out from the top,
// table blocks counted up from their first candidate, the table pages written byte by byte.
#include <gtest/gtest.h>

#include "schemes/reserved_area/three_region_bench.h"
#include "schemes/skip/whole_job.h"

using namespace jobtest;
using vuvtest::Rig;

namespace {
using BadSets = std::array<std::set<u32>, 4>;
constexpr u8 kFill = 0xA5;
constexpr u32 kBlocks = 1024;
constexpr u32 kTable = 1002; // the first table block when the image covers 1004 blocks or more

// Where one socket's logical blocks go and the relocation pairs its table records.
struct SocketLayout {
    std::vector<u32> map;                    // logical block -> device block
    std::vector<std::pair<u32, u32>> pairs;  // (replaced, replacement) in the table's order
    std::vector<u32> bad_boot;               // bad blocks below 32
};

// Bad user blocks [32, user_end) take good blocks from the top down. A bad replacement is a
// pair of its own, chained to the next lower block. The two table blocks are the first two good
// blocks from block 1002 up.
SocketLayout Layout(const std::set<u32>& bad, u32 user_end)
{
    SocketLayout l;
    l.map.resize(kBlocks);
    for (u32 k = 0; k < kBlocks; ++k)
        l.map[k] = k;
    u32 next = kBlocks - 1;
    for (u32 k = 32; k < user_end; ++k) {
        u32 at = k;
        while (bad.count(at)) {
            l.pairs.emplace_back(at, next);
            at = next--;
        }
        l.map[k] = at;
    }
    l.map[kTable] = nth_good(kTable, 0, bad);
    l.map[kTable + 1] = nth_good(kTable, 1, bad);
    for (u32 b : bad)
        if (b < 32)
            l.bad_boot.push_back(b);
    return l;
}

struct Expectation {
    std::array<SocketLayout, 4> layout;
    std::array<Page, 4> table;
    u32 user_end = 0; // image blocks [32, user_end) are written
    u32 withheld_boot_to = 0; // a boot block that is bad and below this is left unwritten
};

// Runs the job and compares every page of every device and every socket's read-back with the
// model; `read_blocks` logical blocks are read back.
void RunAndCheck(u32 id, const sim::TestDeviceShape& shape, const BadSets& bad, const Expectation& e,
                 u32 image_blocks, u32 read_blocks)
{
    const Geometry g(shape);
    Rig rig(job_config(id, shape, bad));
    std::vector<u8> image = vuvtest::make_image(g, image_blocks, id);
    const Results r = run_job(rig, g, image, image_blocks, false, kFill);
    EXPECT_EQ(r.erase, 0u);
    EXPECT_EQ(r.program, 0u);
    EXPECT_EQ(r.verify, 0u);
    for (std::size_t s = 0; s < 4; ++s) {
        const SocketLayout& l = e.layout[s];
        ExpectedDevice d = erased_device(rig, g, bad[s]);
        for (u32 k = 0; k < e.user_end; ++k)
            if (k >= 32 || !bad[s].count(k))
                d.program_block(l.map[k], image, k);
        for (u32 k : {kTable, kTable + 1})
            for (u32 p : {0u, 1u})
                d.program(l.map[k], p, e.table[s].data());
        EXPECT_EQ(d.differences(rig.nand(static_cast<int>(s))), "") << "socket index " << s;

        auto [read, result] = read_socket(rig, g, static_cast<int>(s), read_blocks, kFill);
        EXPECT_EQ(result, 0u);
        const auto at = [&l](u32 k) -> std::optional<u32> { return l.map[k]; };
        EXPECT_TRUE(read == expected_read(d, g, read_blocks, at, kFill)) << "read-back " << s;
    }
    EXPECT_TRUE(rig.host().failures().empty());
    EXPECT_EQ(rig.alg().PowerDown(), 0u);
}
} // namespace

// Id 336 with the default program region (32 .. 974): a replacement chain through bad reserve
// blocks, bad boot blocks left unwritten, a bad block between the region and the table blocks
// neither replaced nor written, bad table blocks passed over, and a socket without bad blocks.
TEST(FixedLayoutWholeJobs, ThreeRegion)
{
    const sim::TestDeviceShape shape{kBlocks, 4, 2048, 128, 8, 20};
    const BadSets bad = {{{5, 100, 200, 1023}, {}, {31, 990, 1002, 1003}, {7, 33, 500, 1003, 1022, 1023}}};
    Expectation e;
    e.user_end = 32 + 943;
    for (std::size_t s = 0; s < 4; ++s) {
        e.layout[s] = Layout(bad[s], e.user_end);
        e.table[s] = fixedtest::TablePageModel(2176, e.layout[s].pairs, e.layout[s].bad_boot);
    }
    // The worked example: 100 -> 1023, 1023 -> 1022, 200 -> 1021.
    EXPECT_EQ(e.layout[0].pairs, (std::vector<std::pair<u32, u32>>{{100, 1023}, {1023, 1022}, {200, 1021}}));
    EXPECT_EQ(e.layout[2].map[kTable + 1], 1005u);
    EXPECT_EQ(e.layout[3].map[33], 1021u);
    EXPECT_EQ(e.layout[3].map[kTable + 1], 1004u);
    RunAndCheck(336, shape, bad, e, 1004, 1004);
}

// Id 350 with an image of the whole device: bad user blocks take blocks from the top down, the
// BB-info page (with its mark bytes in the spare area) goes to pages 0 and 1 of the first two
// good blocks from 1002 up, a bad boot block is left out in its socket only, and the reserve is
// read back where the image range reaches it.
TEST(FixedLayoutWholeJobs, RbaBbtBch16)
{
    const sim::TestDeviceShape shape{kBlocks, 4, 2048, 64, 8, 20};
    const BadSets bad = {{{40, 41, 1023}, {5}, {8, 9, 10, 11, 12, 13, 14, 1000, 1002}, {}}};
    Expectation e;
    e.user_end = 1004 - 2;
    for (std::size_t s = 0; s < 4; ++s) {
        e.layout[s] = Layout(bad[s], e.user_end);
        // A boot block left out translates to device block 0.
        for (u32 b : e.layout[s].bad_boot)
            e.layout[s].map[b] = 0;
        Page p = fixedtest::TablePageModel(2112, e.layout[s].pairs, e.layout[s].bad_boot);
        p[2050] = 0xAA;
        p[2051] = 0xAA;
        e.table[s] = p;
    }
    EXPECT_EQ(e.layout[0].pairs, (std::vector<std::pair<u32, u32>>{{40, 1023}, {1023, 1022}, {41, 1021}}));
    EXPECT_EQ(e.layout[0].map[40], 1022u);
    EXPECT_EQ(e.layout[2].map[1000], 1023u);
    EXPECT_EQ(e.layout[2].map[kTable], 1003u);
    EXPECT_EQ(e.layout[2].map[kTable + 1], 1004u);
    RunAndCheck(350, shape, bad, e, kBlocks, kBlocks);
}
