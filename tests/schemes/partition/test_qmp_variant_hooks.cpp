// What sets single QMP partition variants apart: 153's blank pages while programming, 136's
// formatted keys, 265's 256 partitions, 276's exemption from "MTD1 Start block" on and its
// unmapped tails, 221's valid page counts, 259's on-chip ECC answers, and 105's walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "schemes/skip/skip_checks.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"

using skiptest::ImageWindow;
using skiptest::PagesWithoutData;
using slottest::set_slots;
using slottest::Slot;
using testsupport::BadBlocks;
using testsupport::host_error;
using testsupport::SchemeBench;

namespace {
constexpr auto READ = AlgorithmTypes::READ;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr int kOpProgram = 3, kOpProgramVerify = 10, kOpVerify = 13;

std::vector<u32> translated(BadBlockMgr& scheme, u32 block)
{
    u32 p[4];
    scheme.BlockNumTranslate(block, p);
    return {p[0], p[1], p[2], p[3]};
}
} // namespace

// An all-0xFF page, main and spare area, is left unwritten only in a plain program.
TEST(QmpVariantHooks, BlankPagesOf153)
{
    SchemeBench bench;
    set_slots(bench.settings(), {{0, 9, 8}});
    auto scheme = bench.construct(153);
    scheme->Initialize();
    ImageWindow window(*scheme, 3);
    const std::size_t bytes = window.page_bytes();
    ASSERT_EQ(bytes, 2176u);
    std::fill_n(window.page(2, 7), bytes, u8{0xFF});
    std::fill_n(window.page(2, 8), bytes, u8{0xFF});
    window.page(2, 8)[bytes - 1] = 0xFE; // one spare byte not blank
    std::fill_n(window.page(2, 9), bytes, u8{0xFF});
    window.page(2, 9)[0] = 0x7F; // one main byte not blank

    const struct {
        int op;
        std::vector<u32> withheld;
    } cases[] = {{kOpProgram, {7}}, {kOpProgramVerify, {}}, {kOpVerify, {}}};
    for (const auto& c : cases) {
        bench.host().set_operation(c.op);
        bench.dbg().clear();
        EXPECT_EQ(PagesWithoutData(*scheme, window, 2), c.withheld) << c.op;
        EXPECT_EQ(bench.dbg().text(), c.withheld.empty() ? "" : "Page Skip on Blk = 2, Page = 7\n") << c.op;
    }
}

TEST(QmpVariantHooks, FormattedKeysOf136)
{
    {
        SchemeBench bench;
        set_slots(bench.settings(), {{0, 99, 90}}, 16, "IMP");
        bench.construct(136)->Initialize();
        const auto& asked = bench.host().keys_asked();
        for (const char* key : {"IMP Partition 1 Start", "IMP Partition 1 Length", "IMP Partition 16 Start",
                                "IMP Partition 16 Length"})
            EXPECT_EQ(std::count(asked.begin(), asked.end(), key), 1) << key;
    }
    SchemeBench bench;
    set_slots(bench.settings(), {{0, 99, 90}}, 15, "IMP");
    bench.settings().set_number("IMP Partition 16 Start", kNone);
    auto scheme = bench.construct(136);
    const sim::HostError e = host_error([&] { scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Missing parameter: IMP Partition 16 End");
    EXPECT_EQ(e.file(), "..\\BBMgr_InfinionMPF");
}

TEST(QmpVariantHooks, TwoHundredFiftySixPartitionsOf265)
{
    {
        SchemeBench bench;
        set_slots(bench.settings(), {{0, 99, 90}}, 16);
        auto scheme = bench.construct(265);
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.message(), "Missing parameter: QMP Partition 17 Start");
    }
    // 200 partitions of ten blocks, eight of data; socket index 2 with three bad blocks in
    // partition 200 (index 199).
    std::vector<Slot> slots;
    for (u32 k = 0; k < 200; ++k)
        slots.push_back({10 * k, 10 * k + 9, 8});
    SchemeBench bench;
    set_slots(bench.settings(), slots, 256);
    auto scheme = bench.construct(265);
    scheme->Initialize();
    EXPECT_TRUE(bench.host().SectorSelectGet(1, 1997));
    EXPECT_FALSE(bench.host().SectorSelectGet(1, 1998));
    EXPECT_FALSE(bench.host().SectorSelectGet(1, 2047));
    bench.host().clear_records();
    SchemeBench::report(*scheme, BadBlocks{{{}, {}, {1990, 1991, 1992}, {}}});
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    EXPECT_EQ(bench.host().events(), std::vector<std::string>{"Not enough blocks in partition 199 on SKT 2 \n"});
    EXPECT_EQ(bench.host().failures(), (std::vector<sim::FailRecord>{{READ, 0x04, 0, 1}}));
    EXPECT_EQ(translated(*scheme, 1990), (std::vector<u32>{1990, 1990, 1993, 1990}));
}

// The tail behind a used partition 256 leaves program list 1 as well.
TEST(QmpVariantHooks, LastPartitionTailOf265)
{
    std::vector<Slot> slots;
    for (u32 k = 0; k < 256; ++k)
        slots.push_back({4 * k, 4 * k + 3, 2});
    SchemeBench bench;
    set_slots(bench.settings(), slots, 256);
    bench.construct(265)->Initialize();
    EXPECT_TRUE(bench.host().SectorSelectGet(1, 1021));
    for (u32 b : {1022u, 1023u, 1024u, 2047u})
        EXPECT_FALSE(bench.host().SectorSelectGet(1, b)) << b;
}

namespace {
// Small pages and blocks, so that an image window reaches past block 1300.
testsupport::Geometry small_blocks()
{
    testsupport::Geometry g;
    g.pages_per_blk = 4;
    g.page_size = 512;
    g.spare_words = 16;
    return g;
}

// Nine partitions of 80 blocks below block 720, then partition 10 at `start` (100 blocks, no
// spare block), with three bad blocks in it in socket index 1.
struct MtdJob {
    SchemeBench bench;
    testsupport::SchemePtr<> scheme;

    MtdJob(u32 start, bool with_mtd1)
    {
        std::vector<Slot> slots;
        for (u32 k = 0; k < 9; ++k)
            slots.push_back({80 * k, 80 * k + 79, 80});
        slots.push_back({start, start + 99, 100});
        set_slots(bench.settings(), slots, 256);
        if (with_mtd1)
            bench.settings().set_number("MTD1 Start block", 1000);
        scheme = bench.construct(276, small_blocks());
        scheme->Initialize();
        bench.host().clear_records();
        bench.dbg().clear();
        SchemeBench::report(*scheme, BadBlocks{{{}, {start + 10, start + 50, start + 60}, {}, {}}});
        EXPECT_FALSE(scheme->BadBlocksReadNotify());
    }
};
} // namespace

TEST(QmpVariantHooks, MtdTailsOf276)
{
    // At or above "MTD1 Start block": no shortage, three unmapped tail blocks with their lines.
    {
        MtdJob job(1200, true);
        EXPECT_TRUE(job.bench.host().events().empty());
        EXPECT_TRUE(job.bench.host().failures().empty());
        for (u32 b : {1297u, 1298u, 1299u})
            EXPECT_EQ(translated(*job.scheme, b), (std::vector<u32>{b, kNone, b, b})) << b;
        EXPECT_EQ(translated(*job.scheme, 1296), (std::vector<u32>{1296, 1299, 1296, 1296}));
        EXPECT_EQ(job.bench.dbg().text(), "m_dwBlockMap[3][511]=ffffffff\nm_dwBlockMap[3][512]=ffffffff\n"
                                          "m_dwBlockMap[3][513]=ffffffff\n");
        // Socket index 1 gets no data for those blocks, the others the image page.
        ImageWindow window(*job.scheme, 1300);
        for (u32 b : {1296u, 1297u}) {
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
            u8* data[4] = {};
            job.scheme->PageDataGet(b, 3, mode, data, window.info());
            u8* const page = window.page(b, 3);
            if (b == 1296) {
                EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
                EXPECT_EQ(data[1], page);
            } else {
                EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
                EXPECT_EQ(data[1], nullptr);
            }
            for (int s : {0, 2, 3})
                EXPECT_EQ(data[s], page) << b << " socket " << s;
            // A read takes the image page whatever the map says.
            u8* dest = nullptr;
            job.scheme->PageDataGetRead(b, 3, dest, window.info());
            EXPECT_EQ(dest, page);
        }
        for (const auto& [block, page] : {std::pair{2048u, 0u}, std::pair{0u, 4u}}) {
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
            u8* data[4] = {};
            const sim::HostError e = host_error([&] { job.scheme->PageDataGet(block, page, mode, data, window.info()); });
            EXPECT_EQ(e.code(), 40u);
        }
    }
    // Below it: the shortage is reported, the tail is unmapped all the same, without lines.
    {
        MtdJob job(800, true);
        EXPECT_EQ(job.bench.host().events(), std::vector<std::string>{"Not enough blocks in partition 9 on SKT 3 \n"});
        EXPECT_EQ(job.bench.host().failures(), (std::vector<sim::FailRecord>{{READ, 0x02, 0, 1}}));
        for (u32 b : {897u, 898u, 899u})
            EXPECT_EQ(translated(*job.scheme, b)[1], kNone) << b;
        EXPECT_EQ(job.bench.dbg().text(), "");
    }
    // Without "MTD1 Start block" no partition is exempt and no tail is traced.
    {
        MtdJob job(1200, false);
        EXPECT_EQ(job.bench.host().events(), std::vector<std::string>{"Not enough blocks in partition 9 on SKT 3 \n"});
        EXPECT_EQ(translated(*job.scheme, 1299)[1], kNone);
        EXPECT_EQ(job.bench.dbg().text(), "");
    }
}

// The walk's and the settings' lines on the debug channel; a second Initialize takes the MTD
// settings again, and a later scan follows the new "MTD1 Start block".
TEST(QmpVariantHooks, DebugLinesAndSecondInitializeOf276)
{
    SchemeBench bench;
    set_slots(bench.settings(), {{0, 99, 90}, {100, 199, 100}}, 256);
    bench.settings().set_number("MTD2 Start block", 0x40);
    auto scheme = bench.construct(276);
    bench.dbg().clear();
    scheme->Initialize();
    // Partition 3 (index 2) unused behind a used one: its gap 2048 - 200 = 0x738.
    const std::string text = bench.dbg().text();
    EXPECT_EQ(text.substr(text.find("m_dwPad")),
              "m_dwPad[2]=738\nPassCCCCC\nPassCCCCC\nm_dwPad[0]=0\nm_MTD2_StartBLK=40\n");

    const BadBlocks bad{{{}, {}, {}, {150}}};
    SchemeBench::report(*scheme, bad);
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    EXPECT_EQ(bench.host().failures(), (std::vector<sim::FailRecord>{{READ, 0x08, 0, 1}}));

    bench.settings().set_number("MTD1 Start block", 100);
    bench.dbg().clear();
    scheme->Initialize();
    EXPECT_NE(bench.dbg().text().find("m_MTD1_StartBLK=64\nm_MTD2_StartBLK=40\n"), std::string::npos);
    bench.host().clear_records();
    bench.dbg().clear();
    SchemeBench::report(*scheme, bad);
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    EXPECT_TRUE(bench.host().failures().empty());
    EXPECT_EQ(bench.dbg().text(), "m_dwBlockMap[3][c7]=ffffffff\n");
}

namespace {
// Partitions 1 to 4 of 20 blocks, then partitions from block 100 on: partition 5 at
// [100, 109] with three blocks of data, and `more` further partitions of ten blocks.
std::vector<Slot> counted_slots(u32 more)
{
    std::vector<Slot> slots = {{0, 19, 10}, {20, 39, 10}, {40, 59, 10}, {60, 79, 10}, {100, 109, 3}};
    for (u32 k = 0; k < more; ++k)
        slots.push_back({110 + 10 * k, 119 + 10 * k, 5});
    return slots;
}

std::vector<std::string> valid_keys_asked(SchemeBench& bench)
{
    std::vector<std::string> keys;
    for (const std::string& k : bench.host().keys_asked())
        if (k.find("validpagecnt") != std::string::npos)
            keys.push_back(k);
    return keys;
}
} // namespace

TEST(QmpVariantHooks, ValidPageCountsOf221)
{
    for (u32 valid : {150u, 100u, 191u}) {
        SCOPED_TRACE(valid);
        SchemeBench bench;
        set_slots(bench.settings(), counted_slots(0));
        bench.settings().set_number("QMP Partition 5 validpagecnt", valid);
        auto scheme = bench.construct(221);
        scheme->Initialize();
        EXPECT_EQ(valid_keys_asked(bench), std::vector<std::string>{"QMP Partition 5 validpagecnt"});
        ImageWindow window(*scheme, 103);
        // Block 102 is the last data block: pages from position 150 - 128 + 1 = 23 on are trimmed.
        std::vector<u32> trimmed;
        if (valid == 150)
            for (u32 p = 23; p < 64; ++p)
                trimmed.push_back(p);
        EXPECT_EQ(PagesWithoutData(*scheme, window, 102), trimmed);
        EXPECT_EQ(PagesWithoutData(*scheme, window, 101), std::vector<u32>{});
        EXPECT_EQ(PagesWithoutData(*scheme, window, 100), std::vector<u32>{});
        // Reads are not trimmed.
        for (u32 p = 0; p < 64; ++p) {
            u8* dest = nullptr;
            scheme->PageDataGetRead(102, p, dest, window.info());
            EXPECT_EQ(dest, window.page(102, p)) << p;
        }
    }
}

TEST(QmpVariantHooks, ValidPageKeysOf221)
{
    // Partitions 1 to 4 only: no key.
    {
        SchemeBench bench;
        set_slots(bench.settings(), {{0, 19, 10}, {20, 39, 10}, {40, 59, 10}, {60, 79, 10}});
        bench.construct(221)->Initialize();
        EXPECT_TRUE(valid_keys_asked(bench).empty());
    }
    // Partitions 1 to 6 in use: the keys of partitions 5 and 6, the first one missing.
    {
        SchemeBench bench;
        set_slots(bench.settings(), counted_slots(1));
        bench.settings().set_number("QMP Partition 6 validpagecnt", 10);
        auto scheme = bench.construct(221);
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.message(), "Missing parameter: QMP Partition 5 validpagecnt");
        bench.settings().set_number("QMP Partition 5 validpagecnt", 10);
        bench.host().clear_records();
        scheme->Initialize();
        EXPECT_EQ(valid_keys_asked(bench),
                  (std::vector<std::string>{"QMP Partition 5 validpagecnt", "QMP Partition 6 validpagecnt"}));
    }
}

TEST(QmpVariantHooks, OnChipEccOf259)
{
    const struct {
        const char* name;
        std::vector<Slot> slots;
        u32 first_on; // the first block answered 15; kNone: none
    } cases[] = {
        {"partition 2 at 40", {{0, 39, 30}, {40, 99, 50}}, 40},
        {"partition 2 at 64", {{0, 39, 30}, {64, 99, 30}}, 64},
        {"partition 2 unused", {{0, 39, 30}}, kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench;
        set_slots(bench.settings(), c.slots);
        bench.settings().set_number("Special BB Mark Valid", 1);
        bench.settings().set_number("Bad Block Marker Offset", 3);
        auto scheme = bench.construct(259);
        scheme->Initialize();
        EXPECT_FALSE(scheme->HasSpecialBBmark());
        for (u32 b : {0u, 39u, 40u, 63u, 64u, 99u, 500u, 2047u})
            EXPECT_EQ(scheme->QueryExpOnChipECCState(static_cast<int>(b)), b >= c.first_on ? 15 : 0) << b;
    }
}

// 105 never commits; its walk takes the tail behind a used slot 15 (index 15) out as the core
// does, and the tail behind slot 14 when slot 15 is unused.
TEST(QmpVariantHooks, WalkOf105)
{
    for (u32 used : {15u, 16u}) {
        SCOPED_TRACE(used);
        std::vector<Slot> slots;
        for (u32 k = 0; k < used; ++k)
            slots.push_back({10 * k, 10 * k + 9, 8});
        SchemeBench bench;
        set_slots(bench.settings(), slots);
        auto scheme = bench.construct(105);
        scheme->Initialize();
        EXPECT_EQ(bench.host().commits(), 0);
        const u32 data_end = 10 * (used - 1) + 8;
        EXPECT_TRUE(bench.host().SectorSelectGet(1, data_end - 1));
        for (u32 b : {data_end, data_end + 1, 2047u})
            EXPECT_FALSE(bench.host().SectorSelectGet(1, b)) << b;
        // Each block leaves the list once, from the top of each range down.
        const auto& calls = bench.host().list_calls();
        EXPECT_EQ(calls.front(), (sim::ListCall{1, 2047, false}));
        EXPECT_EQ(calls.size(), 2048 - data_end + 2 * (used - 1));
    }
}
