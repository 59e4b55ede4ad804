// The XOR-remapped partition scheme (id 86): partitions and image blocks in remapped numbers,
// each socket's bad blocks remapped for the walk and the chosen blocks translated back; the
// start offset by device size, the shortage line, the partitions it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "schemes/skip/skip_checks.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"

using slottest::kUnused;
using slottest::at;
using slottest::set_slots;
using slottest::Slot;
using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::host_error;
using testsupport::SchemeBench;

namespace {
// This build's blocks (128 KiB of main area) on a device of `blocks` blocks.
Geometry blocks_of(u32 blocks)
{
    Geometry g;
    g.dev_blocks = g.img_blocks = blocks;
    return g;
}
} // namespace

// Partition 1 = remapped blocks 2016 .. 2047, that is device blocks 0 .. 31; device block 3
// bad in socket index 0.
TEST(XorRemap, FirstDeviceGroup)
{
    SchemeBench bench;
    set_slots(bench.settings(), {{2016, 2047, 30}});
    auto scheme = bench.construct(86);
    bench.dbg().clear();
    scheme->Initialize();
    EXPECT_NE(bench.dbg().text().find("m_dev_blocks = 2048, m_dwStartOffset = 0x10000000\n"), std::string::npos);
    for (const u32 b : {2016u, 2045u})
        EXPECT_TRUE(bench.host().SectorSelectGet(1, b)) << b;
    for (const u32 b : {0u, 2015u, 2046u, 2047u})
        EXPECT_FALSE(bench.host().SectorSelectGet(1, b)) << b;

    bench.host().clear_records();
    SchemeBench::report(*scheme, BadBlocks{{{3}, {}, {}, {}}});
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    EXPECT_TRUE(bench.host().events().empty());
    for (u32 j = 0; j < 32; ++j) {
        const u32 socket0 = j < 3 ? j : j + 1 < 32 ? j + 1 : 8160; // 2047 lands on remapped 2048
        EXPECT_EQ(at(*scheme, 2016 + j), (std::array<u32, 4>{socket0, j, j, j})) << j;
    }
    EXPECT_EQ(at(*scheme, 2015), (std::array<u32, 4>{kUnused, kUnused, kUnused, kUnused}));
    EXPECT_EQ(at(*scheme, 0), (std::array<u32, 4>{kUnused, kUnused, kUnused, kUnused}));
}

// Remapped 2019 and 2021 (device 3 and 5) bad where one spare block is: the "DUT" line.
TEST(XorRemap, Shortage)
{
    SchemeBench bench;
    set_slots(bench.settings(), {{2016, 2047, 31}});
    auto scheme = bench.construct(86);
    scheme->Initialize();
    bench.host().clear_records();
    SchemeBench::report(*scheme, BadBlocks{{{3, 5}, {}, {}, {}}});
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    EXPECT_EQ(bench.host().events(), std::vector<std::string>{"Not enough blocks in partition 0 on DUT4 \n"});
    EXPECT_EQ(bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x01, 0, 1}}));
}

// Other device sizes: S = 0x18000000 up to 128 MiB (R(b) = b XOR 0x3E0 with 1024 blocks),
// S = 0 above 256 MiB (R(b) = b XOR 0xFE0 with 4096 blocks). Remapped partition 0 .. 99 with
// the device block of remapped 5 bad in socket index 2: remapped 0 .. 4 on their own blocks,
// 5 on remapped 6's.
TEST(XorRemap, DeviceSizes)
{
    const struct {
        u32 blocks, mask;
        const char* line;
    } cases[] = {
        {1024, 0x3E0, "m_dev_blocks = 1024, m_dwStartOffset = 0x18000000\n"},
        {4096, 0xFE0, "m_dev_blocks = 4096, m_dwStartOffset = 0x   0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocks);
        SchemeBench bench;
        set_slots(bench.settings(), {{0, 99, 90}});
        auto scheme = bench.construct(86, blocks_of(c.blocks));
        bench.dbg().clear();
        scheme->Initialize();
        EXPECT_NE(bench.dbg().text().find(c.line), std::string::npos) << bench.dbg().text();
        SchemeBench::report(*scheme, BadBlocks{{{}, {}, {5 ^ c.mask}, {}}});
        EXPECT_FALSE(scheme->BadBlocksReadNotify());
        for (u32 r = 0; r < 5; ++r)
            EXPECT_EQ(at(*scheme, r)[2], r ^ c.mask) << r;
        EXPECT_EQ(at(*scheme, 5)[2], 6 ^ c.mask);
        EXPECT_EQ(at(*scheme, 5)[0], 5 ^ c.mask);
        EXPECT_EQ(at(*scheme, 99)[2], 100 ^ c.mask);
    }
}

// A partition at or above remapped block 0x20000000 / B (4096 here) is refused: the remapping
// does not reach it.
TEST(XorRemap, StartBeyondRemapping)
{
    for (const u32 start : {4095u, 4096u}) {
        SCOPED_TRACE(start);
        SchemeBench bench;
        set_slots(bench.settings(), {{start, start + 99, 50}});
        auto scheme = bench.construct(86, blocks_of(8192));
        slottest::expect_initialize(*scheme, start < 4096 ? nullptr : "Partition Start Address is invalid value.");
    }
}

// Per socket a map, then the remapped list; a refused one is error 553.
TEST(XorRemap, HostMemory)
{
    u32 first = 0;
    {
        SchemeBench bench;
        set_slots(bench.settings(), {{0, 99, 90}});
        bench.construct(86)->Initialize();
        first = bench.host().alloc_count() - 7;
    }
    for (u32 piece = 0; piece < 8; ++piece) {
        SCOPED_TRACE(piece);
        SchemeBench bench;
        set_slots(bench.settings(), {{0, 99, 90}});
        bench.settings().set_number("sim.alloc_fail_at", first + piece);
        auto scheme = bench.construct(86);
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.message(), "Malloc is not successful.");
        scheme.reset();
        EXPECT_EQ(bench.host().live_allocations(), 0u);
    }
}

TEST(XorRemap, Registration)
{
    sim::Settings settings;
    set_slots(settings, {{0, 99, 90}});
    skiptest::ExpectUnit({86, "BroadCom XOR Remapping", "..\\BBMgr_VQ410_Broadcom",
                          "BBMgr_VQ410_Broadcom: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
                         {}, settings);
}
