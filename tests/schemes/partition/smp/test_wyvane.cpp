// Mixed style Multiple Partition (id 203): the fixed boot area 0 .. 7 and the file-system area
// from block 8, the file-system length and its limit, the maps and the sockets it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "schemes/partition/smp/smp_rig.h"
#include "support/HostErrors.h"

using testsupport::BadBlocks;
using testsupport::host_error;

namespace {
struct WyvaneRig : testsupport::SchemeRig<> {
    explicit WyvaneRig(std::optional<u32> fs_length = std::nullopt, const testsupport::Geometry& g = {})
    {
        if (fs_length)
            bench.settings().set_number("Wyvane FileSystem Partition Length", *fs_length);
        scheme = bench.construct(203, g);
        scheme->Initialize();
    }
};

std::vector<u32> run(u32 first, u32 count)
{
    std::vector<u32> v;
    for (u32 b = first; b < first + count; ++b)
        v.push_back(b);
    return v;
}
} // namespace

// 2048 blocks, 40 bad blocks at most, no setting: 2000 file-system blocks, blocks 0 .. 2003 in
// list 1 and 2004 .. 2047 out, one commit; the banner names the build's time of day.
TEST(Wyvane, Defaults)
{
    WyvaneRig rig;
    std::vector<sim::ListCall> want;
    for (u32 b = 0; b < 2004; ++b)
        want.push_back({1, b, true});
    smptest::deselect_up(want, 2004, 2047);
    want.push_back(sim::kCommit);
    EXPECT_EQ(rig.bench.host().list_calls(), want);
    EXPECT_TRUE(std::regex_search(rig.bench.dbg().text(),
                                  std::regex(R"(\*{7}VuvAraz was built at \d\d:\d\d:\d\d\*{19}\n)")));
    // The limit is the bad-block maximum: 40 bad blocks from block 8 on pass.
    EXPECT_FALSE(rig.power_up(BadBlocks{{run(100, 40), {}, {}, {}}}));
    EXPECT_EQ(rig.bench.host().events(), std::vector<std::string>{});
}

// F = 2030 leaves 10 spare blocks, which become the limit: 11 bad blocks from block 8 on fail
// the socket with partition 1, 10 pass.
TEST(Wyvane, SmallSpareLimit)
{
    WyvaneRig rig(2030);
    EXPECT_FALSE(rig.power_up(BadBlocks{{run(8, 11), run(8, 10), {}, {}}}));
    EXPECT_EQ(rig.bench.host().events(), std::vector<std::string>{"Not enough blocks in partition 1 on skt 4 \n"});
    EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x01, 0, 1}}));
}

// Boot blocks on the first four good blocks of 0 .. 7, file-system blocks on the good blocks
// from 8 on; five bad boot blocks fail the socket with partition 0, four pass.
TEST(Wyvane, Maps)
{
    WyvaneRig rig;
    EXPECT_FALSE(rig.power_up(BadBlocks{{{2, 5}, {8}, {1, 2, 3, 4, 5}, {1, 2, 3, 4}}}));
    EXPECT_EQ(rig.at(0), (std::array<u32, 4>{0, 0, 0, 0}));
    EXPECT_EQ(rig.at(1), (std::array<u32, 4>{1, 1, 6, 5}));
    EXPECT_EQ(rig.at(2), (std::array<u32, 4>{3, 2, 7, 6}));
    EXPECT_EQ(rig.at(3), (std::array<u32, 4>{4, 3, 8, 7}));
    EXPECT_EQ(rig.at(4), (std::array<u32, 4>{8, 9, 8, 8}));
    EXPECT_EQ(rig.at(5), (std::array<u32, 4>{9, 10, 9, 9}));
    EXPECT_EQ(rig.bench.host().events(), std::vector<std::string>{"Not enough blocks in partition 0 on skt 2 \n"});
}

// 30 spare blocks and a limit of 40: 31 bad blocks pass the count but push the last data block
// past the device, which fails the socket with partition 1; 30 fit.
TEST(Wyvane, DataPastTheDevice)
{
    WyvaneRig rig(2010);
    EXPECT_FALSE(rig.power_up(BadBlocks{{run(100, 31), run(100, 30), {}, {}}}));
    EXPECT_EQ(rig.bench.host().events(), std::vector<std::string>{"Not enough blocks in partition 1 on skt 4 \n"});
    EXPECT_EQ(rig.at(2013, 1), 2047u);
}

TEST(Wyvane, Refused)
{
    testsupport::SchemeBench bench;
    bench.settings().set_number("Wyvane FileSystem Partition Length", 2041);
    auto scheme = bench.construct(203);
    const sim::HostError e = host_error([&] { scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Wyvane FileSystem Partition Length exceeds device size.");
}

// A 16-bit device gets the warning once per Initialize and is mapped as an 8-bit one.
TEST(Wyvane, SixteenBitWarning)
{
    testsupport::Geometry g;
    g.page_size = 1024;
    g.spare_words = 64;
    g.dev_width_bits = 16;
    WyvaneRig rig(std::nullopt, g);
    const std::vector<std::string>& events = rig.bench.host().events();
    EXPECT_EQ(std::count(events.begin(), events.end(),
                         "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping "
                         "function under 16bit mode.\n"),
              1);
    rig.power_up(BadBlocks{{{2}, {}, {}, {}}});
    EXPECT_EQ(rig.at(2, 0), 3u);
}
