// The SMP variants: the pair-wise special range (215), the 16-partition schemes with and
// without boot-block copies (120, 149) and the good-block minimum with paced Initialize (343).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "schemes/partition/smp/smp_partition.h"
#include "schemes/partition/smp/smp_rig.h"
#include "sim/rtos.h"
#include "support/BlockWindow.h"
#include "support/HostErrors.h"

using smptest::blocks;
using smptest::kNone;
using smptest::Part;
using smptest::SmpRig;
using testsupport::BadBlocks;
using testsupport::host_error;

namespace {
const partition::smp::SmpPartitionScheme& core(const SmpRig& rig)
{
    return dynamic_cast<const partition::smp::SmpPartitionScheme&>(*rig.scheme);
}

// Id 215 on partition 0 .. 99 (90 blocks of data) with the special range 10 .. 13.
struct PairRig : SmpRig {
    explicit PairRig(const std::vector<Part>& parts = {blocks(0, 99, 90)}, u32 first = 10, u32 last = 13)
        : SmpRig(215, parts)
    {
        bench.settings().set_number("SWP: Special Range Start Block", first);
        bench.settings().set_number("SWP: Special Range End Block", last);
    }
};
} // namespace

// Logical blocks and the device blocks they get in socket index 0.
TEST(SmpPairRange, Walk)
{
    struct Case {
        const char* what;
        std::vector<u32> bad;
        std::vector<std::pair<u32, u32>> expect;
    };
    const Case cases[] = {
        {"no bad block", {}, {{9, 9}, {10, 10}, {11, 11}, {12, 12}, {13, 13}, {14, 14}}},
        {"bad 11", {11}, {{10, 12}, {11, 13}, {12, 14}, {13, 15}, {14, 16}}},
        {"bad 10, 11 and 20", {10, 11, 20}, {{10, 12}, {11, 13}, {12, 14}, {13, 15}, {14, 16}, {17, 19}, {18, 21}}},
        {"bad 3 below the range", {3}, {{3, 4}, {9, 10}, {10, 11}, {11, 12}, {12, 13}, {13, 14}, {14, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PairRig rig;
        rig.initialize();
        EXPECT_FALSE(rig.power_up(BadBlocks{{c.bad, {}, {}, {}}}));
        for (const auto& [logical, device] : c.expect)
            EXPECT_EQ(rig.at(logical, 0), device) << "logical " << logical;
        EXPECT_EQ(rig.at(12, 1), 12u);
        EXPECT_EQ(rig.bench.host().events(), std::vector<std::string>{});
    }
}

// A range that reaches below the partition's Start is walked block by block.
TEST(SmpPairRange, RangeAcrossAPartitionEdge)
{
    PairRig rig({blocks(11, 99, 80)});
    rig.initialize();
    rig.power_up(BadBlocks{{{11}, {}, {}, {}}});
    EXPECT_EQ(rig.at(11, 0), 12u);
    EXPECT_EQ(rig.at(12, 0), 13u);
    EXPECT_EQ(rig.at(13, 0), 14u);
}

// An odd range is refused before the partition count is asked, whether or not a partition
// holds it.
TEST(SmpPairRange, OddRange)
{
    PairRig rig({blocks(0, 99, 90)}, 10, 12);
    const sim::HostError e = host_error([&] { rig.initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "The special Range must have even number of blocks!");
    const auto& keys = rig.bench.host().keys_asked();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "SMP Partition Number"), 0);
}

// Without the range settings (509 .. 3708, in no partition of this device) the scheme lays the
// job out exactly as id 66.
TEST(SmpPairRange, DefaultsBehaveAsId66)
{
    const std::vector<Part> parts = {blocks(0, 99, 90), blocks(500, 1999, 1400)};
    const BadBlocks bad{{{5, 6, 600}, {510, 511}, {}, {99}}};
    std::vector<sim::ListCall> calls[2];
    std::vector<std::array<u32, 4>> maps[2];
    const u32 ids[2] = {66, 215};
    for (int k = 0; k < 2; ++k) {
        SmpRig rig(ids[k], parts);
        rig.initialize();
        calls[k] = rig.bench.host().list_calls();
        EXPECT_FALSE(rig.power_up(bad));
        for (u32 b = 0; b < 2048; ++b)
            maps[k].push_back(rig.at(b));
    }
    EXPECT_EQ(calls[0], calls[1]);
    EXPECT_EQ(maps[0], maps[1]);
}

// Two bad blocks in a partition with two spare blocks pass the count, but each costs a pair:
// the data would run past End, and the socket is reported short.
TEST(SmpPairRange, PairsPushDataPastEnd)
{
    PairRig rig({blocks(0, 9, 8), blocks(10, 19, 8)}, 2, 5);
    rig.initialize();
    EXPECT_FALSE(rig.power_up(BadBlocks{{{2, 4}, {2, 3}, {}, {}}}));
    EXPECT_EQ(rig.bench.host().events(), std::vector<std::string>{"Not enough blocks in partition 0 on DUT4 \n"});
    EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x01, 0, 1}}));
    EXPECT_EQ(rig.at(2, 0), 6u);
    EXPECT_EQ(rig.at(7, 0), 11u);
    EXPECT_EQ(rig.at(7, 1), 9u); // a bad pair costs socket 1 two blocks, counted as two
}

namespace {
// Image block b's byte i is i * 13 + b * 5 + 1 (mod 256).
std::vector<u8> image(u32 image_blocks)
{
    std::vector<u8> bytes(std::size_t{image_blocks} * 64 * 2176);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::size_t block = i / (64 * 2176), at = i % (64 * 2176);
        bytes[i] = static_cast<u8>(at * 13 + block * 5 + 1);
    }
    return bytes;
}

// Id 120 with a boot area of blocks 0 .. 3 (pages 0 .. 255) and a partition 10 .. 19 with
// 5 blocks of data.
struct BootRig : SmpRig {
    explicit BootRig(u32 boot_length = 0) : SmpRig(120, {{0, 255, boot_length}, blocks(10, 19, 5)})
    {
        bench.host().set_image(image(2));
    }
};
} // namespace

// The boot area's blocks but its last go into list 1 and the last leaves it; the second
// partition's tail leaves it, then the blocks outside the partitions, which no socket's map
// places.
TEST(SmpBootCopies, ProgramList)
{
    for (u32 length : {0u, 200u * 64}) {
        BootRig rig(length);
        rig.initialize();
        EXPECT_EQ(core(rig).PartLength()[0], 3u);
        std::vector<sim::ListCall> want = {{1, 0, true}, {1, 1, true}, {1, 2, true}, {1, 3, false}};
        smptest::deselect_down(want, 19, 15);
        smptest::deselect_up(want, 4, 9);
        smptest::deselect_up(want, 20, 2047);
        want.push_back(sim::kCommit);
        EXPECT_EQ(rig.bench.host().list_calls(), want);
    }
}

// Logical blocks 0 .. 2 on the first good blocks of the boot area; two bad blocks there leave
// too few.
TEST(SmpBootCopies, Maps)
{
    BootRig rig;
    rig.initialize();
    EXPECT_FALSE(rig.power_up(BadBlocks{{{}, {1}, {1, 2}, {}}}));
    EXPECT_EQ(rig.at(0), (std::array<u32, 4>{0, 0, 0, 0}));
    EXPECT_EQ(rig.at(1), (std::array<u32, 4>{1, 2, 3, 1}));
    EXPECT_EQ(rig.at(2), (std::array<u32, 4>{2, 3, 4, 2}));
    EXPECT_EQ(rig.bench.host().events(), std::vector<std::string>{"Not enough blocks in partition 0 on DUT2 \n"});
    EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x04, 0, 1}}));
}

// Every socket gets the copy of image block 0 in the boot area, and the block's own image data
// behind it.
TEST(SmpBootCopies, PageData)
{
    const testsupport::Geometry g;
    BootRig rig;
    rig.initialize();
    rig.power_up({});
    const std::vector<u8> img = image(1);
    for (u32 block : {0u, 2u, 3u}) {
        testsupport::BlockWindow window(g, block);
        BadBlockMgr::DATA_MODE_E mode{};
        u8* data[4] = {};
        rig.scheme->PageDataGet(block, 5, mode, data, window.info());
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        for (u8* d : data) {
            ASSERT_NE(d, nullptr);
            EXPECT_TRUE(std::equal(d, d + 2176, img.begin() + 5 * 2176)) << "block " << block;
        }
    }
    testsupport::BlockWindow own(g, 12);
    BadBlockMgr::DATA_MODE_E mode{};
    u8* data[4] = {};
    rig.scheme->PageDataGet(12, 5, mode, data, own.info());
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(data[0], own.page_p(g, 5));
}

// A work space too small for block 0, an image without a whole block 0, no partition.
TEST(SmpBootCopies, Refused)
{
    {
        BootRig rig;
        rig.bench.settings().set_number("sim.work_space", 64 * 2176 - 1);
        const sim::HostError e = host_error([&] { rig.initialize(); });
        EXPECT_EQ(e.code(), 545u);
        EXPECT_EQ(e.message(), "Work Space not large enough, check Database !!!");
    }
    {
        BootRig rig;
        rig.bench.settings().set_number("sim.work_space", 64 * 2176);
        std::vector<u8> short_image = image(1);
        short_image.pop_back();
        rig.bench.host().set_image(short_image);
        const sim::HostError e = host_error([&] { rig.initialize(); });
        EXPECT_EQ(e.code(), 552u);
        EXPECT_EQ(e.message(), "Image Error: block 0 could not be read.");
    }
    {
        SmpRig rig(120, {});
        const sim::HostError e = host_error([&] { rig.initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "\"SMP Partition Number\" is 0: the job has no partition to lay the image in.");
    }
    {
        SmpRig rig(149, std::vector<Part>(17, blocks(0, 0, 0)));
        EXPECT_EQ(host_error([&] { rig.initialize(); }).message(), "the value of 'SMP Partition Number' is over range!");
    }
}

// Id 149: partition 1 is cut at its tail like the others, and the blocks outside the
// partitions, which have no device block in any socket, leave list 1 after the tails.
TEST(SmpNoBootCopies, PartitionsAndGaps)
{
    SmpRig rig(149, {blocks(2, 9, 6), blocks(14, 23, 6)});
    rig.initialize();
    std::vector<sim::ListCall> want;
    smptest::deselect_down(want, 23, 20);
    smptest::deselect_down(want, 9, 8);
    smptest::deselect_up(want, 0, 1);
    smptest::deselect_up(want, 10, 13);
    smptest::deselect_up(want, 24, 2047);
    want.push_back(sim::kCommit);
    EXPECT_EQ(rig.bench.host().list_calls(), want);
    EXPECT_FALSE(rig.scheme->HasSpecialBBmark());
    EXPECT_FALSE(rig.power_up(BadBlocks{{{3}, {}, {}, {}}}));
    EXPECT_EQ(rig.at(3), (std::array<u32, 4>{4, 3, 3, 3}));
    EXPECT_EQ(rig.at(11), (std::array<u32, 4>{kNone, kNone, kNone, kNone}));
}

// 64 pages per block: Start 0, End 8192 and Length 6000 pages are blocks 0, 128 and 94; the
// spare blocks 94 .. 127 and every block from 129 on leave list 1, block 128 stays.
TEST(SmpGoodBlockMinimum, PagesToBlocksAndList)
{
    sim::rtos::reset_delays();
    SmpRig rig(343, {{0, 8192, 6000, 100}});
    rig.initialize();
    std::vector<sim::ListCall> want;
    smptest::deselect_down(want, 127, 94);
    smptest::deselect_up(want, 129, 2047);
    want.push_back({1, 128, false}); // the End block, whose image is erased
    want.push_back(sim::kCommit);
    EXPECT_EQ(rig.bench.host().list_calls(), want);
    EXPECT_NE(rig.bench.dbg().text().find("start=0\t,end=128\t,length=94\t,goodblocknum=100\n"), std::string::npos);
    EXPECT_EQ(sim::rtos::delays().calls, 2u);
    EXPECT_EQ(sim::rtos::delays().total_ms, 2000u);
}

// More than 28 bad blocks among blocks 0 .. 127 leave fewer than 100 good ones; a bad block
// at End is not counted but passed over by the walk.
TEST(SmpGoodBlockMinimum, Shortage)
{
    std::vector<u32> bad28;
    for (u32 b = 0; b < 28; ++b)
        bad28.push_back(2 + b * 4);
    std::vector<u32> with_end = bad28;
    with_end.push_back(128);
    std::vector<u32> bad29 = bad28;
    bad29.push_back(127);
    SmpRig rig(343, {{0, 8192, 6000, 100}});
    rig.initialize();
    EXPECT_FALSE(rig.power_up(BadBlocks{{bad28, with_end, bad29, {128}}}));
    EXPECT_EQ(rig.bench.host().events(), std::vector<std::string>{"Not enough blocks in partition 0 on DUT2 \n"});
    EXPECT_EQ(core(rig).PartBadCnt(1)[0], 28u);
    EXPECT_EQ(rig.at(127, 3), 127u);
    EXPECT_EQ(rig.at(128, 3), 129u);
}

// One wait per partition and one more; no partition: one wait and every block out of list 1.
TEST(SmpGoodBlockMinimum, Waits)
{
    struct Case {
        std::vector<Part> parts;
        u64 waits;
    };
    const Case cases[] = {
        {{{0, 640, 64, 1}}, 2},
        {{{0, 640, 64, 1}, {704, 1280, 64, 1}, {1344, 1920, 64, 1}}, 4},
    };
    for (const Case& c : cases) {
        sim::rtos::reset_delays();
        SmpRig rig(343, c.parts);
        rig.initialize();
        EXPECT_EQ(sim::rtos::delays().calls, c.waits);
        EXPECT_EQ(sim::rtos::delays().total_ms, c.waits * 1000);
    }
}

// End at the device's block count, and data that reaches End, are refused.
TEST(SmpGoodBlockMinimum, Refused)
{
    struct Case {
        Part part;
        const char* message;
    };
    const Case cases[] = {
        {{0, 2048 * 64, 64, 1}, "Partition End Address exceeds device size."},
        {{0, 10 * 64, 11 * 64, 1}, "Partition Length is invalid value."},
    };
    for (const Case& c : cases) {
        SmpRig rig(343, {c.part});
        const sim::HostError e = host_error([&] { rig.initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(e.file(), "..\\BBMgr_Skip_MPF_VolaCrest");
    }
}
