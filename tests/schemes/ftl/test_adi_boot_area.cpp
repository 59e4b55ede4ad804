// The boot area of the ADI layouts: where the boot blocks land, when a socket lacks padding,
// what is posted for it, and the padding blocks taken out of the program list.
#include <gtest/gtest.h>

#include <vector>

#include "schemes/ftl/adi_boot_area.h"
#include "support/SchemeBench.h"

namespace {
// Keeps the blocks in the order given, which the cases below write in ascending order, and starts
// the second field of each entry at 0.
std::vector<bbm::BadBlkTable> listed(const std::vector<u32>& blocks)
{
    std::vector<bbm::BadBlkTable> l;
    for (u32 b : blocks)
        l.push_back({b, 0});
    return l;
}
} // namespace

TEST(AdiBootArea, BootBlocksAndPadding)
{
    struct Case {
        const char* name;
        const adi::BootAreaRule& rule;
        u32 code;
        std::vector<u32> bad;
        // places[i] is the device block expected for boot block i. With 2 and 5 bad, boot blocks
        // 2, 3 and 4 land on 3, 4 and 6.
        std::array<u32, 8> places;
        bool shortfall;
    };
    // The expected shortfalls follow from 8 - code padding blocks set against the bad blocks
    // counted below 8. Code 6 leaves two, so 2 and 5 fit but 1, 2 and 3 do not. Code 8 leaves
    // none, so a bad block 7 is already too much, while 8 lies outside the area.
    const Case cases[] = {
        {"172, code 6, bad 2 and 5", adi::kXsrBootArea, 6, {2, 5}, {0, 1, 3, 4, 6, 7, 8, 9}, false},
        {"163, code 6, bad 3", adi::kZoffsBootArea, 6, {3}, {0, 1, 2, 4, 5, 6, 7, 8}, false},
        {"172, code 6, bad 1, 2, 3", adi::kXsrBootArea, 6, {1, 2, 3}, {0, 4, 5, 6, 7, 8, 9, 10}, true},
        {"163, code 6, bad 1, 2, 3", adi::kZoffsBootArea, 6, {1, 2, 3}, {0, 4, 5, 6, 7, 8, 9, 10}, true},
        {"163, code 8, bad 7", adi::kZoffsBootArea, 8, {7}, {0, 1, 2, 3, 4, 5, 6, 8}, true},
        {"163, code 8, bad 8 only", adi::kZoffsBootArea, 8, {8, 30}, {0, 1, 2, 3, 4, 5, 6, 7}, false},
        // A bad block 0 moves no boot block in 172 but takes padding; in 163 the other way.
        {"172, code 6, bad 0 and 3", adi::kXsrBootArea, 6, {0, 3, 4}, {0, 1, 2, 5, 6, 7, 8, 9}, true},
        {"163, code 6, bad 0 and 3", adi::kZoffsBootArea, 6, {0, 3, 4}, {1, 2, 5, 6, 7, 8, 9, 10}, false},
    };
    for (const Case& c : cases) {
        const auto list = listed(c.bad);
        for (u32 i = 0; i < 8; ++i)
            EXPECT_EQ(adi::BootBlock(list, i, c.rule), c.places[i]) << c.name << " boot block " << i;
        EXPECT_EQ(adi::BootAreaShort(list, c.code, c.rule), c.shortfall) << c.name;
    }
}

TEST(AdiBootArea, ReportAndProgramList)
{
    // The log line and the failure record have to be the same under both policies; the policy
    // decides just the return value.
    for (u32 policy : {0u, 1u}) {
        sim::Settings s;
        s.set_number("sim.fail_policy", policy);
        testsupport::SchemeBench bench(s);
        sim::SimHost& host = bench.host();
        // Socket index 1 appears as DUT3 in the log and index 3 as DUT1, so the printed number is
        // 4 - index. The failure record holds the socket as a mask instead, 1 << 1 = 0x2.
        const bool stop = adi::ReportBootAreaShort(host, 1, 6, adi::kXsrBootArea);
        EXPECT_EQ(host.event_log(),
                  "There are too many bad blocks in BootLoader Area on the device need:2 blocks of padding on DUT3 \n");
        ASSERT_EQ(host.failures().size(), 1u);
        EXPECT_EQ(host.failures()[0], (sim::FailRecord{AlgorithmTypes::READ, 0x2, 0, 1}));
        EXPECT_EQ(stop, policy != 0) << policy;
        adi::ReportBootAreaShort(host, 3, 5, adi::kZoffsBootArea);
        EXPECT_NE(host.event_log().find("in boot partition on the device need:3 blocks of padding on DUT1 \n"),
                  std::string::npos);
    }
    testsupport::SchemeBench bench;
    sim::SimHost& host = bench.host();
    // Selecting everything first makes the blocks that DeselectPadding clears stand out: 5, 6 and
    // 7 for code 5. Blocks 8 and 9 show that it stops at the end of the area.
    host.select_all(true);
    adi::DeselectPadding(host, 5);
    for (u32 b = 0; b < 10; ++b)
        EXPECT_EQ(host.SectorSelectGet(1, b), b < 5 || b >= 8) << b;
}
