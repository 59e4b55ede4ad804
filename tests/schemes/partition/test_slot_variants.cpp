// The schemes that carry the slot-partition core under their own ids: their registrations, the
// equivalence of ids 26, 327 and 311, id 340's block-0 rule and texts, ids 354 and 356 with
// their keys, information array and first-block check, and the destructors' lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "schemes/partition/BBMgr_QualcommMPF.h"
#include "schemes/partition/slot_jobs.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"

using slottest::set_slots;
using slottest::Slot;
using testsupport::BadBlocks;
using testsupport::host_error;
using testsupport::SchemeBench;

namespace {
constexpr auto READ = AlgorithmTypes::READ;

// What a job makes of a scheme: its list calls, events, failures and all four maps.
struct Trace {
    std::vector<sim::ListCall> lists;
    std::vector<std::string> events;
    std::vector<sim::FailRecord> failures;
    std::vector<u32> maps;
    bool operator==(const Trace&) const = default;
};

Trace run(u32 id, const std::vector<Slot>& slots, const BadBlocks& bad)
{
    SchemeBench bench;
    set_slots(bench.settings(), slots);
    auto scheme = bench.construct(id);
    scheme->Initialize();
    Trace t{bench.host().list_calls(), {}, {}, {}};
    bench.host().clear_records(); // the registry's line names the scheme
    SchemeBench::report(*scheme, bad);
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    t.events = bench.host().events();
    t.failures = bench.host().failures();
    for (u32 b = 0; b < 2048; ++b) {
        u32 p[4];
        scheme->BlockNumTranslate(b, p);
        t.maps.insert(t.maps.end(), p, p + 4);
    }
    return t;
}

std::string destroyed_lines(u32 id)
{
    SchemeBench bench;
    set_slots(bench.settings(), {{0, 99, 90}}, id == 356 ? 256 : 16);
    auto scheme = bench.construct(id);
    scheme->Initialize();
    bench.dbg().clear();
    scheme.reset();
    EXPECT_EQ(bench.host().live_allocations(), 0u) << id;
    return bench.dbg().text();
}
} // namespace

TEST(SlotPartitionVariants, Registrations)
{
    struct Case {
        u32 id;
        const char* name;
        const char* file;
        bool mpf_factory; // registers BBMgr_QualcommMPF's factory
    };
    const Case cases[] = {
        {26, "Qualcomm Multiple Partition style", "..\\BBMgr_QualcommMPF", true},
        {167, "Ostrel Multiple Partition V2.1", "..\\BBMgr_OstrelMPF_V21", true},
        {256, "Ostrel Multiple Partition V3 Ylvato", "..\\BBMgr_OstrelMPF_V3", true},
        {292, "Ostrel Multiple Partition v4", "..\\BBMgr_OstrelMPF_V4", true},
        {294, "Ostrel Multiple Partition v4.1", "..\\BBMgr_OstrelMPF_V41", true},
        {296, "MP with MX6 BCH ECC", "..\\BBMgr_MP_with_MX6BCH_ECC", true},
        {330, "MP AM3354 BCH8 UBI", "..\\BBMgr_MP_AM3554_BCH8_UBI", true},
        {331, "Qualcomm IPQ40XX BCH4", "..\\BBMgr_Qualcomm_IPQ40XX_BCH4", true},
        {332, "MP VJ BCH4 32B Spare", "..\\BBMgr_BBM_MP_VJ_BCH4_32B_Spare", true},
        {348, "MP VJ BCHBCMV72", "..\\BBMgr_MP_VJ_BCHBCMV72", true},
        {355, "MP VJ BCH4BCMV72", "..\\BBMgr_MP_VJ_BCH4BCMV72", true},
        {217, "Qualcomm Multiple Partition style", "..\\BBMgr_Skip_MPF_OMAP", false},
        {311, "Skip BCH4", "..\\BBMgr_Skip_BCH4", false},
        {327, "Skip MPF unlimit BLK", "..\\BBMgr_SkipMPF_UnlimitBLK", false},
        {358, "Skip MPF PNRQ5", "..\\BBMgr_Skip_MPF_PNRQ5", false},
        {340, "SKip MPF XMM7160", "..\\BBMgr_SkipMPF_XMM7160", false},
        {354, "Skip BCH8 iMX6", "..\\BBMgr_Skip_BCH8_iMX6", false},
        {356, "Skip MPF BCH8 MDM", "..\\BBMgr_Skip_MPF_BCH8_MDM", false},
    };
    SchemeBench bench;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        BadBlockMgr::QueryFunc query = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(c.id), &query));
        void* out = nullptr;
        ASSERT_TRUE(query(BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_NAME, &out));
        EXPECT_STREQ(static_cast<const char*>(out), c.name);
        ASSERT_TRUE(query(BadBlockMgr::BB_SUPPORT_QUERY_FILE_NAME, &out));
        EXPECT_STREQ(static_cast<const char*>(out), c.file);
        ASSERT_TRUE(query(BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_CTR, &out));
        EXPECT_EQ(reinterpret_cast<BadBlockMgr::SchemeCtr>(out) == &BBMgr_QualcommMPF::Construct, c.mpf_factory);
    }
}

// The same job through ids 26, 327, 311, 154, 295 and 259, and through two ids that register
// 26's factory.
TEST(SlotPartitionVariants, SameJobSameLists)
{
    const std::vector<Slot> slots = {{0, 99, 90}, {120, 219, 95}, {300, 399, 20}};
    std::vector<u32> short_of_blocks;
    for (u32 b = 130; b < 136; ++b)
        short_of_blocks.push_back(b);
    const BadBlocks bad{{{3, 4, 150}, short_of_blocks, {}, {99, 100, 301}}};
    const Trace core = run(26, slots, bad);
    EXPECT_EQ(core.events, std::vector<std::string>{"Not enough blocks in partition 1 on SKT 3 \n"});
    for (u32 id : {327u, 311u, 167u, 355u, 154u, 295u, 259u})
        EXPECT_TRUE(run(id, slots, bad) == core) << id;
}

TEST(SlotPartitionVariants, MarkReadingOf311)
{
    SchemeBench bench;
    set_slots(bench.settings(), {{0, 99, 90}});
    bench.settings().set_number("Special BB Mark Valid", 1);
    auto scheme = bench.construct(311);
    scheme->Initialize();
    EXPECT_FALSE(scheme->HasSpecialBBmark());
    EXPECT_EQ(scheme->GetSpecialBBmark(), nullptr);
    const auto& asked = bench.host().keys_asked();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "Special BB Mark Valid"), 0);
}

// Id 340 lists a bad block 0 like any other and fails its socket, ahead of the required area's
// test; the algorithm's information byte for block 0 stays as the scan set it. A socket with
// good blocks 0 and 1 keeps them in place and skips its other bad blocks.
TEST(SlotPartitionVariants, Block0Of340)
{
    SchemeBench bench;
    set_slots(bench.settings(), {{0, 99, 90}});
    bench.settings().set_number("Required good block area: Start block", 0);
    bench.settings().set_number("Required good block area: Number of blocks", 2);
    auto scheme = bench.construct(340);
    scheme->Initialize();
    bench.host().clear_records();
    SchemeBench::report(*scheme, BadBlocks{{{}, {}, {5}, {0, 1}}});
    EXPECT_EQ(scheme->m_bad_blk_cnt[3], 2u);
    EXPECT_EQ(scheme->m_bad_blk_found[3], 2u);
    u8 info[4] = {0x08, 0x08, 0, 0};
    EXPECT_EQ(scheme->ReportBackBadBlock(info), 0);
    EXPECT_EQ(info[0], 0x08);
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    EXPECT_EQ(bench.host().events(), std::vector<std::string>{"Block 0 is bad on\tSkt1"});
    EXPECT_EQ(bench.host().failures(), (std::vector<sim::FailRecord>{{READ, 0x08, 0, 1}}));
    u32 p[4];
    scheme->BlockNumTranslate(0, p);
    EXPECT_EQ(p[2], 0u);
    scheme->BlockNumTranslate(5, p);
    EXPECT_EQ(p[2], 6u);
}

TEST(SlotPartitionVariants, EvaluationAndTextsOf340)
{
    SchemeBench bench;
    set_slots(bench.settings(), {{0, 99, 98}});
    bench.settings().set_number("Required good block area: Start block", 10);
    bench.settings().set_number("Required good block area: Number of blocks", 5);
    auto scheme = bench.construct(340, testsupport::WithMaxBad(3));
    scheme->Initialize();
    bench.host().clear_records();
    // Index 0: four bad blocks, one more than allowed; index 1: one in the required area;
    // index 2: three in partition 1, one more than its spare blocks.
    SchemeBench::report(*scheme, BadBlocks{{{1, 2, 3, 4}, {14}, {20, 21, 22}, {}}});
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    EXPECT_EQ(bench.host().events(), (std::vector<std::string>{"To many bad blocks on\tSkt4, need:5 blocks",
                                                               "Bad block\tin Required\tgood block area\ton Skt3",
                                                               "Not enough\tblocks in partition\t0 on SKT 4 \n",
                                                               "Not enough\tblocks in partition\t0 on SKT 2 \n"}));
    EXPECT_EQ(bench.host().failures(), (std::vector<sim::FailRecord>{{READ, 0x01, 0, 1},
                                                                     {READ, 0x02, 0, 1},
                                                                     {READ, 0x01, 0, 1},
                                                                     {READ, 0x04, 0, 1}}));
    EXPECT_EQ(scheme->m_bad_blk_cnt[0], 3u);
}

// A host that asks to stop after a socket failure: the power-up fails and no map is built.
TEST(SlotPartitionVariants, StopAfterEvaluationOf340)
{
    SchemeBench stop;
    set_slots(stop.settings(), {{0, 99, 98}});
    stop.host().set_fail_policy(sim::FailPolicy::Stop);
    auto stopped = stop.construct(340, testsupport::WithMaxBad(3));
    stopped->Initialize();
    SchemeBench::report(*stopped, BadBlocks{{{1, 2, 3, 4}, {}, {}, {}}});
    EXPECT_TRUE(stopped->BadBlocksReadNotify());
    u32 p[4];
    stopped->BlockNumTranslate(0, p);
    EXPECT_EQ(p[0], 0xFFFFFFFFu);
}

TEST(SlotPartitionVariants, KeysAndMemoryOf354And356)
{
    // Id 354 needs all 16 slots' keys.
    {
        SchemeBench bench;
        set_slots(bench.settings(), {{0, 99, 90}}, 15);
        auto scheme = bench.construct(354);
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Missing parameter: QMP Partition 16 Start");
    }
    // Id 356 reads 768 keys, up to "QMP Partition 256 Length", and commits once per slot.
    {
        SchemeBench bench;
        set_slots(bench.settings(), {{0, 99, 90}}, 256);
        auto scheme = bench.construct(356);
        scheme->Initialize();
        const auto& asked = bench.host().keys_asked();
        EXPECT_EQ(std::count_if(asked.begin(), asked.end(), [](const std::string& k) { return k.rfind("QMP", 0) == 0; }),
                  768);
        EXPECT_EQ(asked.back(), "QMP Partition 256 Length");
        EXPECT_EQ(bench.host().commits(), 256);
        EXPECT_FALSE(bench.host().SectorSelectGet(1, 2047));
        EXPECT_TRUE(bench.host().SectorSelectGet(1, 89));
        EXPECT_FALSE(bench.host().SectorSelectGet(1, 90));
    }
    // The information array, then the maps: each refused is an error with a TAB in its text.
    u32 total = 0;
    {
        SchemeBench bench;
        set_slots(bench.settings(), {{0, 99, 90}});
        bench.construct(354)->Initialize();
        total = bench.host().alloc_count();
    }
    for (u32 fail_at : {total - 4, total - 3, total}) {
        SchemeBench bench;
        set_slots(bench.settings(), {{0, 99, 90}});
        bench.settings().set_number("sim.alloc_fail_at", fail_at);
        auto scheme = bench.construct(354);
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.message(), "Malloc\tis not successful.") << fail_at;
        EXPECT_EQ(e.file(), "..\\BBMgr_Skip_BCH8_iMX6");
    }
}

// Id 356 fails a socket in which the first two blocks of partition 1 or 2 are bad.
TEST(SlotPartitionVariants, FirstBlocksOf356)
{
    struct Case {
        std::vector<Slot> slots;
        BadBlocks bad;
        std::vector<std::string> events;
        std::vector<sim::FailRecord> failures;
    };
    const Case cases[] = {
        {{{8, 99, 80}, {100, 199, 80}},
         BadBlocks{{{}, {8, 9}, {8}, {100, 101}}},
         {"Not\tenough good\tblocks in partition\t0 on DUT3, found bad blocks 8 \n",
          "Not\tenough good\tblocks in partition\t1 on DUT1, found bad blocks 100 \n"},
         {{READ, 0x02, 0, 1}, {READ, 0x08, 0, 1}}},
        // Partition 2 not in use: only partition 1 is looked at; a shortage comes first.
        {{{8, 19, 10}},
         BadBlocks{{{8, 9, 10}, {}, {}, {}}},
         {"Not enough blocks in partition 0 on SKT 4 \n",
          "Not\tenough good\tblocks in partition\t0 on DUT4, found bad blocks 8 \n"},
         {{READ, 0x01, 0, 1}, {READ, 0x01, 0, 1}}},
        // Partition 3 is not looked at.
        {{{0, 9, 5}, {10, 19, 5}, {20, 29, 5}}, BadBlocks{{{20, 21}, {}, {}, {}}}, {}, {}},
    };
    for (const Case& c : cases) {
        SchemeBench bench;
        set_slots(bench.settings(), c.slots, 256);
        auto scheme = bench.construct(356);
        scheme->Initialize();
        bench.host().clear_records();
        SchemeBench::report(*scheme, c.bad);
        EXPECT_FALSE(scheme->BadBlocksReadNotify());
        EXPECT_EQ(bench.host().events(), c.events);
        EXPECT_EQ(bench.host().failures(), c.failures);
    }
}

TEST(SlotPartitionVariants, DestructorLines)
{
    const std::string chain = "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";
    const struct {
        u32 id;
        const char* own;
    } cases[] = {
        {26, "BBMgr_QualcommMPF: dtor\n"}, {332, "BBMgr_QualcommMPF: dtor\n"},
        {217, "BBMgr_Skip_MPF_OMAP: dtor\n"}, {327, "BBMgr_SkipMPFUnLimitBLK: dtor\n"},
        {311, "BBMgr_Skip_BCH4: dtor\n"},   {358, "BBMgr_Skip_MPF_PNRQ5: dtor\n"},
        {340, "BBMgr_SkipMPFXMM7160: dtor\n"}, {354, ""}, {356, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(destroyed_lines(c.id), c.own + chain) << c.id;
}
