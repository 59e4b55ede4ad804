// "Zubrel MultiPartition" (id 93): the four required settings, the reserve checks, reserves out
// of list 1 and on the highest block good in all sockets, the skip inside each partition and
// the per-partition bad-block tests.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "schemes/skip/skip_checks.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"

using testsupport::BadBlocks;
using testsupport::host_error;
using testsupport::SchemeBench;

namespace {
constexpr const char* kFile = "..\\BBMgr_Zubrel_MultiPartition";

// T = 10 with a boot reserve of 2, O = 50 with a tokens reserve of 5.
sim::Settings settings(u32 boot_max = 2, u32 tokens_max = 5, u32 t = 10, u32 o = 50, u32 populated = 0xF)
{
    sim::Settings s;
    s.set_number("sim.populated", populated);
    s.set_number("ZMP: BootCode Parition MaxBB", boot_max);
    s.set_number("ZMP: Tokens Parition MaxBB", tokens_max);
    s.set_number("ZMP: Tokens Parition Physical Block starts", t);
    s.set_number("ZMP: OS Image Parition Physical Block starts", o);
    return s;
}

std::string init_error(const sim::Settings& s)
{
    SchemeBench bench(s);
    auto scheme = bench.construct(93);
    const sim::HostError e = host_error([&] { scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.file(), kFile);
    return e.message();
}
} // namespace

TEST(ZubrelMP, SettingsAndChecks)
{
    const char* keys[] = {"ZMP: BootCode Parition MaxBB", "ZMP: Tokens Parition MaxBB",
                          "ZMP: Tokens Parition Physical Block starts", "ZMP: OS Image Parition Physical Block starts"};
    const char* texts[] = {"Missed Special Feature 'ZMP: BootCode Parition MaxBB'",
                           "Missed Special Feature 'ZMP: Tokens Parition MaxBB'",
                           "Missed ZMP: Tokens Parition Physical Block starts'",
                           "Missed ZMP: OS Image Parition Physical Block starts'"};
    for (int i = 0; i < 4; ++i) {
        sim::Settings s = settings();
        s.erase(keys[i]);
        EXPECT_EQ(init_error(s), texts[i]);
    }
    EXPECT_EQ(init_error(settings(11, 5)), "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
    EXPECT_EQ(init_error(settings(2, 40)), "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");
    EXPECT_EQ(init_error(settings(2, 5, 60, 50)), "ERROR: m_dwOSImagePhyStartBlock<=m_dwTokensPhyStartBlock");
    EXPECT_EQ(init_error(settings(2, 5, 10, 2049)), "ERROR: m_dwOSImagePhyStartBlock>m_dev_blocks");
    {
        // A reserve as long as the whole boot code partition passes.
        SchemeBench bench(settings(10, 39));
        auto scheme = bench.construct(93);
        scheme->Initialize();
        EXPECT_EQ(bench.host().list_calls().size(), 10u + 39u + 1u);
    }
}

TEST(ZubrelMP, ReservesAndSkipsInsideEachPartition)
{
    SchemeBench bench(settings());
    auto scheme = bench.construct(93);
    bench.host().clear_records();
    scheme->Initialize();
    EXPECT_EQ(bench.host().list_calls(),
              (std::vector<sim::ListCall>{{1, 8, false}, {1, 9, false}, {1, 45, false}, {1, 46, false}, {1, 47, false},
                                          {1, 48, false}, {1, 49, false}, sim::kCommit}));
    EXPECT_EQ(scheme->NumBlocksProgGet(), 2015u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 2015u);
    EXPECT_NE(bench.dbg().text().find("BBMgr_ZubrelMP::Initialize ()\nBCPMAXBB=#2, TPMAXBB=#5,TPBS=#10,OPBS=#50\n"),
              std::string::npos);

    SchemeBench::report(*scheme, BadBlocks{{{3}, {10}, {50, 2047}, {}}});
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    EXPECT_TRUE(bench.host().events().empty());
    skiptest::ExpectTranslations(*scheme,
                                 {{2, {2, 2, 2, 2}},
                                  {3, {4, 3, 3, 3}},
                                  {7, {8, 7, 7, 7}},
                                  {10, {10, 11, 10, 10}},
                                  {50, {50, 50, 51, 50}},
                                  {8, {2046, 2046, 2046, 2046}},
                                  {47, {2046, 2046, 2046, 2046}}},
                                 "T 10, O 50");
}

TEST(ZubrelMP, PartitionTestsPerSocket)
{
    {
        SchemeBench bench(settings(2, 5, 10, 50, 0xF));
        auto scheme = bench.construct(93);
        bench.host().clear_records();
        scheme->Initialize();
        // Socket 0: three bad in boot code (its tokens test is not made); socket 2: six in tokens.
        SchemeBench::report(*scheme, BadBlocks{{{1, 2, 3, 11, 12, 13, 14, 15, 16}, {20}, {11, 12, 13, 14, 15, 16}, {}}});
        EXPECT_FALSE(scheme->BadBlocksReadNotify());
        EXPECT_EQ(bench.host().events(),
                  (std::vector<std::string>{"There are too many bad blocks#3 in bootcode partition on DUT4 \n",
                                            "There are too many bad blocks#6 in tokens partition on DUT2 \n"}));
        ASSERT_EQ(bench.host().failures().size(), 2u);
        EXPECT_EQ(bench.host().failures()[0].mask, 0x01);
        EXPECT_EQ(bench.host().failures()[1].mask, 0x04);
    }
    // A 0 answer (the last socket failing) fails the power-up.
    SchemeBench lone(settings(2, 5, 10, 50, 0x2));
    auto one = lone.construct(93);
    one->Initialize();
    SchemeBench::report(*one, BadBlocks{{{}, {1, 2, 3}, {}, {}}});
    EXPECT_TRUE(one->BadBlocksReadNotify());
}

TEST(ZubrelMP, NoReserveBlockAndPastTheDevice)
{
    SchemeBench bench(settings());
    auto scheme = bench.construct(93);
    bench.host().clear_records();
    scheme->Initialize();
    // Blocks 2015 .. 2047 bad across the sockets: no good block above NumBlocksProgGet.
    BadBlocks bad;
    for (u32 b = 2015; b < 2048; ++b)
        bad[b % 4].push_back(b);
    SchemeBench::report(*scheme, bad);
    const sim::HostError e = host_error([&] { slottest::at(*scheme, 9); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Too many BadBlocks ERROR: Please use another chip to load!");
    // The OS image data of socket 0 pushed past the device's end: no device block there, which
    // the power-up has already answered (the socket failed, or a blank block left out).
    SchemeBench::report(*scheme, BadBlocks{{{2040}, {}, {}, {}}});
    EXPECT_EQ(slottest::at(*scheme, 2046)[0], 2047u);
    EXPECT_EQ(slottest::at(*scheme, 2047)[0], 2048u);
}

TEST(ZubrelMP, UnitLines)
{
    skiptest::ExpectUnit({93, "Zubrel MultiPartition", kFile, "BBMgr_ZubrelMP: dtor\nBadBlockMgr: dtor\n"}, {}, settings());
}
