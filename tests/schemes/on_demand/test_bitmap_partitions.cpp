// The bad-block bitmap partition schemes (ids 379, 380, 382): the partition keys, the program
// list, the device blocks counted from the scan's bitmap, the socket checks after the scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "schemes/skip/skip_checks.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"

using skiptest::Blocks;
using slottest::kUnused;
using slottest::set_attributes;
using slottest::set_slots;
using slottest::Slot;
using testsupport::BadBlocks;
using testsupport::host_error;
using testsupport::SchemeBench;

namespace {
constexpr u32 kIds[] = {379, 380, 382};

struct Job {
    explicit Job(u32 id, const std::vector<Slot>& slots, u32 populated = 0xF) : bench(settings(populated))
    {
        set_slots(bench.settings(), slots, id == 379 ? 256 : 16);
        set_attributes(bench.settings(), std::vector<u32>(slots.size(), 7), id == 379 ? 256 : 16);
        scheme = bench.construct(id);
        bench.host().clear_records();
    }
    static sim::Settings settings(u32 populated)
    {
        sim::Settings s;
        s.set_number("sim.populated", populated);
        return s;
    }
    // The power-up: the lists, the scan's bitmap, the evaluation.
    bool power_up(const BadBlocks& bad)
    {
        bench.host().clear_records();
        SchemeBench::report(*scheme, bad);
        std::vector<u8> info(2048, 0);
        for (int s = 0; s < 4; ++s)
            for (u32 b : bad[static_cast<std::size_t>(s)])
                info[b] |= static_cast<u8>(1u << s);
        EXPECT_EQ(scheme->ReportBackBadBlock(info.data()), 0);
        return scheme->BadBlocksReadNotify();
    }
    std::array<u32, 4> at(u32 logical) { return slottest::at(*scheme, logical); }
    std::vector<u8> failed_masks() const
    {
        std::vector<u8> m;
        for (const sim::FailRecord& f : const_cast<Job*>(this)->bench.host().failures())
            m.push_back(f.mask);
        return m;
    }

    SchemeBench bench;
    testsupport::SchemePtr<> scheme;
};
} // namespace

TEST(BitmapPartitions, DataBlocksSelectedAndCountedFromTheStart)
{
    for (const u32 id : kIds) {
        SCOPED_TRACE(id);
        Job job(id, {{10, 99, 80}, {100, 299, 150}});
        job.scheme->Initialize();
        // Every block deselected, then the data blocks of each partition, then one commit.
        const std::vector<sim::ListCall>& calls = job.bench.host().list_calls();
        ASSERT_EQ(calls.size(), 2048u + 80u + 150u + 1u);
        EXPECT_EQ(calls[5], (sim::ListCall{1, 5, false}));
        EXPECT_EQ(calls[2048], (sim::ListCall{1, 10, true}));
        EXPECT_EQ(calls[2048 + 79], (sim::ListCall{1, 89, true}));
        EXPECT_EQ(calls[2048 + 80], (sim::ListCall{1, 100, true}));
        EXPECT_EQ(calls[2048 + 229], (sim::ListCall{1, 249, true}));
        EXPECT_EQ(calls.back(), sim::kCommit);
        EXPECT_EQ(job.scheme->NumBlocksProgGet(), 2048u);
        EXPECT_EQ(job.scheme->NumBlocksReadGet(), 2048u);

        // Socket 1: bad 5 below Start and 11, 13 in partition 0; socket 2: 101 .. 125 bad.
        EXPECT_FALSE(job.power_up(BadBlocks{{{}, {5, 11, 13}, Blocks(101, 25), {}}}));
        EXPECT_EQ(job.at(10), (std::array<u32, 4>{10, 10, 10, 10}));
        EXPECT_EQ(job.at(11), (std::array<u32, 4>{11, 12, 11, 11}));
        EXPECT_EQ(job.at(12), (std::array<u32, 4>{12, 14, 12, 12}));
        EXPECT_EQ(job.at(100), (std::array<u32, 4>{100, 100, 100, 100}));
        EXPECT_EQ(job.at(101), (std::array<u32, 4>{101, 101, 126, 101}));
        EXPECT_EQ(job.at(179), (std::array<u32, 4>{179, 179, 204, 179}));
        // Blocks in no partition have no device block (a read of them reads nothing).
        EXPECT_EQ(job.at(5), (std::array<u32, 4>{kUnused, kUnused, kUnused, kUnused}));
        EXPECT_EQ(job.at(300), (std::array<u32, 4>{kUnused, kUnused, kUnused, kUnused}));
        EXPECT_EQ(job.failed_masks(), std::vector<u8>{});
        EXPECT_EQ(job.bench.host().events(), std::vector<std::string>{});
    }
}

TEST(BitmapPartitions, KeysUpToTheFirstPartitionNotInUse)
{
    for (const u32 id : kIds) {
        SCOPED_TRACE(id);
        {
            // Partition 1 Start -1: no partition in use, refused before the program list is
            // touched (nothing would be programmed).
            Job job(id, {});
            const sim::HostError e = host_error([&] { job.scheme->Initialize(); });
            EXPECT_EQ(e.code(), 553u);
            EXPECT_EQ(e.message(), "No partition is used: no \"QMP Partition N Start\" with a Length above 0.");
            EXPECT_TRUE(job.bench.host().list_calls().empty());
            const auto& keys = job.bench.host().keys_asked();
            EXPECT_EQ(std::count_if(keys.begin(), keys.end(),
                                    [](const std::string& k) { return k.rfind("QMP Partition", 0) == 0; }),
                      4);
        }
        {
            // Two in use: partition 3's four keys are required, partition 4's never read.
            Job job(id, {{0, 9, 5}, {10, 19, 5}});
            job.bench.settings().erase("QMP Partition 3 Attribute");
            const sim::HostError e = host_error([&] { job.scheme->Initialize(); });
            EXPECT_EQ(e.code(), 553u);
            EXPECT_EQ(e.message(), "Missing parameter: QMP Partition 3 Attribute");
            EXPECT_EQ(e.file(), std::string("..\\") + (id == 379   ? "BBMgr_Skip_MPF_BCH8_7B"
                                                       : id == 380 ? "BBMgr_Skip_MPF_BCH8_QSC"
                                                                   : "BBMgr_Skip_MPF_BLOCK_ONE"));
            job.bench.settings().set_number("QMP Partition 3 Attribute", 0);
            job.bench.settings().erase("QMP Partition 4 Start");
            job.scheme->Initialize();
            const auto& keys = job.bench.host().keys_asked();
            EXPECT_EQ(std::count(keys.begin(), keys.end(), "QMP Partition 4 Start"), 0);
        }
    }
}

TEST(BitmapPartitions, AllPartitionsInUseReadNoFurtherKey)
{
    for (const u32 id : kIds) {
        SCOPED_TRACE(id);
        const u32 slots = id == 379 ? 256 : 16;
        std::vector<Slot> used;
        for (u32 k = 0; k < slots; ++k)
            used.push_back({k * 8, k * 8 + 7, 6});
        Job job(id, used);
        job.bench.settings().set_number("QMP Partition " + std::to_string(slots + 1) + " Start", 5000);
        job.scheme->Initialize();
        const auto& keys = job.bench.host().keys_asked();
        EXPECT_EQ(std::count(keys.begin(), keys.end(), "QMP Partition " + std::to_string(slots + 1) + " Start"), 0);
        const auto& calls = job.bench.host().list_calls();
        EXPECT_EQ(calls.size(), 2048u + slots * 6 + 1);
        // The last partition: three bad blocks in socket 0 exceed its two spare blocks.
        const u32 last = (slots - 1) * 8;
        EXPECT_FALSE(job.power_up(BadBlocks{{{last + 1, last + 2, last + 3}, {}, {}, {}}}));
        EXPECT_EQ(job.failed_masks(), std::vector<u8>{0x01});
    }
}

TEST(BitmapPartitions, SocketChecksPerId)
{
    using Lines = std::vector<std::string>;
    struct Row {
        const char* what;
        BadBlocks bad;
        u32 populated;
        std::vector<u8> failed[3]; // 379, 380, 382
        Lines lines[3];            // the event log's line for each failure
    };
    // Partition 1: 10 .. 19 with 8 data blocks (2 spare); partition 2: 20 .. 29 with 10. Socket
    // index s is DUT 4 - s.
    const Lines first_bad_dut3 = {"Partition 1: its first block 10 is bad on DUT3 \n"};
    const Lines first_bad_dut4 = {"Partition 1: its first block 10 is bad on DUT4 \n"};
    const Lines short_dut4 = {
        "Partition 1: image block 17 has no good block up to its End 19 on DUT4 (3 bad, 2 spare) \n"};
    const Lines no_spare_dut2 = {
        "Partition 2: image block 29 has no good block up to its End 29 on DUT2 (1 bad, 0 spare) \n"};
    const Lines no_spare_dut4 = {
        "Partition 2: image block 29 has no good block up to its End 29 on DUT4 (1 bad, 0 spare) \n"};
    const std::vector<Row> rows = {
        {"first block bad", BadBlocks{{{}, {10}, {}, {}}}, 0xF, {{}, {0x02}, {0x02}},
         {{}, first_bad_dut3, first_bad_dut3}},
        {"short of good blocks", BadBlocks{{{11, 12, 13}, {}, {}, {}}}, 0xF, {{0x01}, {0x01}, {0x01}},
         {short_dut4, short_dut4, short_dut4}},
        {"no spare in partition 2", BadBlocks{{{}, {}, {25}, {}}}, 0xF, {{0x04}, {0x04}, {0x04}},
         {no_spare_dut2, no_spare_dut2, no_spare_dut2}},
        {"inactive socket", BadBlocks{{{}, {}, {}, {10, 11, 12}}}, 0x7, {{}, {}, {}}, {}},
        {"spares enough", BadBlocks{{{12, 19}, {}, {}, {}}}, 0xF, {{}, {}, {}}, {}},
        {"each socket once", BadBlocks{{{10, 11, 25}, {}, {}, {}}}, 0xF, {{0x01}, {0x01}, {0x01}},
         {no_spare_dut4, first_bad_dut4, first_bad_dut4}},
    };
    for (const Row& row : rows)
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(::testing::Message() << row.what << " " << kIds[i]);
            Job job(kIds[i], {{10, 19, 8}, {20, 29, 10}}, row.populated);
            job.scheme->Initialize();
            EXPECT_FALSE(job.power_up(row.bad));
            EXPECT_EQ(job.failed_masks(), row.failed[i]);
            EXPECT_EQ(job.bench.host().events(), row.lines[i]);
        }
    // 379 maps a partition whose first block is bad from the next good block.
    Job job(379, {{10, 19, 8}});
    job.scheme->Initialize();
    job.power_up(BadBlocks{{{}, {10}, {}, {}}});
    EXPECT_EQ(job.at(10)[1], 11u);
    EXPECT_EQ(job.at(17)[1], 18u);
}

// A Length past the End, or an End below the Start, leaves data blocks without a device block on
// every device: refused at Initialize in every variant; 382 logs the sizes first.
TEST(BitmapPartitions, LengthPastTheEndOrEndBelowStart)
{
    for (const u32 id : kIds) {
        SCOPED_TRACE(id);
        {
            Job job(id, {{10, 19, 8}, {20, 29, 12}});
            const sim::HostError e = host_error([&] { job.scheme->Initialize(); });
            EXPECT_EQ(e.code(), 553u);
            EXPECT_EQ(e.message(), "Partition length exceeds the end block");
            EXPECT_EQ(job.bench.host().events(),
                      id == 382 ? std::vector<std::string>{"Partition = 1, size = 0000000A, length = 0000000C"}
                                : std::vector<std::string>{});
        }
        Job job(id, {{10, 19, 8}, {20, 0, 0}});
        const sim::HostError e = host_error([&] { job.scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "QMP Partition 2 End lies below its Start");
    }
}

TEST(BitmapPartitions, CountsEveryScannedBadBlockAndStopsOnAnAnswerOfZero)
{
    // The bitmap holds all bad blocks of the scan, not only the listed maximum.
    {
        Job job(380, {{100, 199, 60}});
        job.scheme->Initialize();
        SchemeBench::report(*job.scheme, BadBlocks{});
        std::vector<u8> info(2048, 0);
        for (u32 b = 100; b < 150; ++b)
            info[b] = 0x01;
        job.scheme->ReportBackBadBlock(info.data());
        EXPECT_EQ(job.at(100)[0], 150u);
        EXPECT_EQ(job.at(100)[1], 100u);
    }
    // The host answers 0 when the last socket fails: the evaluation ends there.
    Job job(382, {{10, 19, 8}}, 0x1);
    job.scheme->Initialize();
    EXPECT_TRUE(job.power_up(BadBlocks{{{10}, {10}, {}, {}}}));
    EXPECT_EQ(job.failed_masks(), std::vector<u8>{0x01});
}
