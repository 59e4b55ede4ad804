// The v2.1 schemes with bad-block limit areas: 298 (16 areas) and 352 and 369 (256 areas), area
// i paired with partition i and keyed from 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes/partition/v21_jobs.h"
#include "schemes/partition/v21_partition.h"
#include "support/HostErrors.h"

using namespace v21test;
using testsupport::BadBlocks;
using testsupport::host_error;

namespace {
// Keys of limit area n (from 1).
Keys area(u32 n, u32 start, u32 end, u32 max)
{
    const std::string k = "BBL Partition " + std::to_string(n);
    return {{k + " Start", start}, {k + " End", end}, {k + " Maximum Num of BB Allowed", max}};
}

// Joins the key lists of several areas into one job, keeping the order and dropping no duplicates.
// The left list is taken by value, so the caller's copy stays unchanged.
Keys operator+(Keys a, const Keys& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string limit_line(u32 n, int socket)
{
    // The text is compared exactly, so the two spaces before the number and the space before the
    // newline must stay. The area number counts from 1, while the shortage line counts partitions
    // from 0.
    return "Actual numbers of BB are over max number of BB allowed in the Special Area  " + std::to_string(n) +
           " on DUT" + std::to_string(socket) + " \n";
}

} // namespace

TEST(V21LimitAreas, Limits)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
        Keys keys;
        std::vector<u32> bad; // of socket index 0
        Lines lines;
    };
    const std::string shortage0 = "Not enough blocks in partition 0 on DUT4 \n";
    // An area includes both ends and fails only above its maximum: 8, 10 and 15 in area 8 to 15
    // count three, which fails a maximum of 2 and passes 3. The area need not overlap its
    // partition, but that partition must exist and be in use. In the case with two lines,
    // partition 0 to 9 with Length 9 has one spare block, so bad blocks 3 and 4 exceed both the
    // limit of 1 and the spare count.
    const Case cases[] = {
        {"three bad over maximum 2", {{0, 99, 50}}, area(1, 8, 15, 2), {8, 10, 15}, {limit_line(1, 4)}},
        {"three bad within maximum 3", {{0, 99, 50}}, area(1, 8, 15, 3), {8, 10, 15}, {}},
        {"maximum 0", {{0, 99, 50}}, area(1, 8, 15, 0), {9}, {limit_line(1, 4)}},
        {"area outside its partition", {{0, 99, 50}}, area(1, 200, 300, 0), {250}, {limit_line(1, 4)}},
        {"limit line before the shortage line", {{0, 9, 9}}, area(1, 0, 9, 1), {3, 4}, {limit_line(1, 4), shortage0}},
        {"area of an unused partition", {kUnusedPart, {10, 99, 50}}, area(1, 8, 15, 0), {9}, {}},
        {"area behind the partition count", {{0, 99, 50}}, area(2, 8, 15, 0), {9}, {}},
        {"area 2 with partition 1", {{0, 99, 50}, {100, 199, 50}}, area(2, 8, 15, 0), {9}, {limit_line(2, 4)}},
        {"area End 0xFFFFFFFF", {{0, 99, 50}}, area(1, 8, kNone, 1), {9, 2000}, {limit_line(1, 4)}},
        {"area End at the device's end", {{0, 99, 50}}, area(1, 8, kDev, 1), {9, 2047}, {limit_line(1, 4)}},
        {"no area keys", {{0, 99, 50}}, {}, {9, 10, 11}, {}},
    };
    for (u32 id : {298u, 352u, 369u})
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << id << ": " << c.name);
            // Each id and case gets its own rig, so no events or failures carry over from an
            // earlier run.
            Rig rig(id, c.parts, 0, {}, c.keys);
            rig.scheme->Initialize();
            // The return value is false with or without a failing socket; the verdict shows only
            // in the events and failure records.
            EXPECT_FALSE(rig.power_up({c.bad, {}, {}, {}}));
            EXPECT_EQ(rig.events(), c.lines);
            // One record is expected per line, so a socket that breaks both the limit and the
            // spare count is reported twice.
            EXPECT_EQ(rig.bench.host().failures(), std::vector<sim::FailRecord>(c.lines.size(), kFail4));
        }
}

// The area keys are read and checked before the partition count.
TEST(V21LimitAreas, AreaEndPastTheDevice)
{
    for (u32 id : {298u, 352u, 369u}) {
        SCOPED_TRACE(id);
        // Area 3 has no partition here, yet its End of kDev + 1 is still refused, so the range
        // check does not depend on the partitions in use.
        Rig rig(id, {{0, 99, 50}}, 0, {}, area(3, 8, kDev + 1, 0));
        const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "BBL Partition End Address exceeds device size.");
        const auto& asked = rig.bench.host().keys_asked();
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "QMP Max Partitions"), 0);
        EXPECT_EQ(asked.back(), "BBL Partition 3 Maximum Num of BB Allowed"); // area 4 is not read
    }
}

// 298 has 16 areas: partitions from index 16 on have none. 352 has 256.
TEST(V21LimitAreas, AreaCount)
{
    std::vector<Part> parts(17, kUnusedPart);
    // Index 16 pairs with area 17, the first area beyond the 16 of id 298. The unused partition
    // added after it makes the count 18.
    parts[16] = {0, 99, 50};
    parts.push_back(kUnusedPart);
    struct Case {
        u32 id;
        Lines lines;
    };
    const Case cases[] = {{298, {}}, {352, {limit_line(17, 4)}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Rig rig(c.id, parts, 0, {}, area(17, 0, 99, 0));
        rig.scheme->Initialize();
        const auto& asked = rig.bench.host().keys_asked();
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "BBL Partition 17 Start"), c.id == 298 ? 0 : 1);
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "BBL Partition 256 Maximum Num of BB Allowed"),
                  c.id == 298 ? 0 : 1);
        // One bad block exceeds the maximum of 0, so any scheme that reads area 17 must print its
        // line.
        EXPECT_FALSE(rig.power_up({{{5}, {}, {}, {}}}));
        EXPECT_EQ(rig.events(), c.lines);
    }
    // Area 256 with partition 255.
    std::vector<Part> many(256, kUnusedPart);
    // The last index pairs with the last area, which checks the upper end of the pairing.
    many[255] = {0, 99, 50};
    Rig rig(352, many, 0, {}, area(256, 0, 99, 0));
    rig.scheme->Initialize();
    EXPECT_FALSE(rig.power_up({{{5}, {}, {}, {}}}));
    EXPECT_EQ(rig.events(), Lines{limit_line(256, 4)});
}

// 298 without area keys behaves as 115; 369 as 352 (but for its destructor line). Both on a job
// with a data offset of two blocks: 100 -> 98, 101 -> 99, 102 -> 101 in a socket whose blocks
// 100 and 150 are bad.
TEST(V21LimitAreas, Equivalences)
{
    struct Seen {
        std::vector<sim::ListCall> list;
        std::vector<std::string> events;
        std::vector<sim::FailRecord> failures;
        std::vector<u32> maps;
        std::vector<u16> descriptor;
        // Compares all five records at once, so two runs are equal only if list calls, events,
        // failures, maps and descriptor all match.
        bool operator==(const Seen&) const = default;
    };
    const std::vector<Part> parts = {{100, 199, 90}, {300, 399, 98}};
    // Partition 1 has 100 blocks for a Length of 98, so the three bad blocks of socket index 2
    // exceed its two spares. Partition 0 has ten spares and can take both bad blocks of socket
    // index 0.
    const BadBlocks bad = {{{100, 150}, {}, {301, 302, 303}, {}}};
    const auto run = [&](u32 id, const Keys& keys, const std::string& dtor) {
        Rig rig(id, parts, 2 * kBlockWords, {}, keys);
        rig.scheme->Initialize();
        Seen s;
        // Taken before the power-up, so it holds the calls made up to the end of Initialize.
        s.list = rig.bench.host().list_calls();
        EXPECT_FALSE(rig.power_up(bad));
        s.events = rig.events();
        s.failures = rig.bench.host().failures();
        for (u32 b = 0; b < kDev; ++b)
            for (u32 p : rig.at(b))
                s.maps.push_back(p);
        // Copied while the scheme is alive, because the runs are compared after it has been
        // destroyed.
        s.descriptor.assign(rig.scheme->GetSpecialBBmark(), rig.scheme->GetSpecialBBmark() + 64);
        EXPECT_EQ(rig.at(100)[0], 98u);
        EXPECT_EQ(rig.at(101)[0], 99u);
        EXPECT_EQ(rig.at(102)[0], 101u);
        // Clearing the text first leaves only the destructor lines for the exact comparison below.
        rig.bench.dbg().clear();
        rig.scheme.reset();
        EXPECT_EQ(rig.bench.host().live_allocations(), 0u);
        EXPECT_EQ(rig.bench.dbg().text(), dtor + "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
        return s;
    };
    const Seen core = run(115, {}, "BBMgr_QualcommMPF_21: dtor\n");
    EXPECT_EQ(core.events, Lines{"Not enough blocks in partition 1 on DUT2 \n"});
    EXPECT_TRUE(run(298, {}, "BBMgr_QMP_v21_En_with_BB_Limitation: dtor\n") == core);
    // Area 1 holds bad blocks 100 and 150, two against a maximum of 1, so socket index 0 fails.
    // Area 2 spans the whole device, but no socket has more than three bad blocks, so its maximum
    // of 5 is never exceeded.
    const Keys keys = area(1, 100, 150, 1) + area(2, 0, 2047, 5);
    const Seen p256 = run(352, keys, "BBMgr_QMP_v21_En_with_BB_Limit_256P: dtor\n");
    EXPECT_EQ(p256.events, (Lines{limit_line(1, 4), "Not enough blocks in partition 1 on DUT2 \n"}));
    EXPECT_TRUE(run(369, keys, "BBMgr_QMP_v21_En_with_BB_Limit_256P_B: dtor\n") == p256);
}

// 352 and 369 refuse a partition End at the device's end at Initialize; 298, like 115, stops
// the power-up on it.
TEST(V21LimitAreas, PartitionEndAtTheDeviceEnd)
{
    for (u32 id : {352u, 369u}) {
        // Blocks run from 0 to kDev - 1, so this End is one past the last block.
        Rig rig(id, {{0, kDev, 50}});
        const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Partition End Address exceeds device size.");
    }
    // 298 takes it as within the device, but its pass would run past the device.
    Rig rig(298, {{0, kDev, 50}});
    // Here too the error comes out of Initialize with code 553, but its text names the partition
    // and its End.
    const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Partition 0 End 2048 lies past the device.");
}
