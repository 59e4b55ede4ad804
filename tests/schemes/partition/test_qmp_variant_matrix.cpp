// The QMP partition variants side by side, one row per id: their registrations, the keys they
// read and in which order, program list 1 and its commits, the mark descriptor and whether the
// scan is offered it, the main-area sizes they take, their shortage lines and their destructor
// lines; then the fixed mark lists on both bus widths and the marker offset's bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"

using slottest::set_slots;
using slottest::Slot;
using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::host_error;
using testsupport::SchemeBench;

namespace {
constexpr auto READ = AlgorithmTypes::READ;

// The mark codes of this build's 8-bit bus and of a 16-bit bus.
constexpr u16 k8 = 3, k16 = 1, kEnd = 15;

// `entries` codes, all 0 but the given ones.
std::vector<u16> codes(u32 entries, const std::map<u32, u16>& set)
{
    std::vector<u16> v(entries, 0);
    for (const auto& [at, code] : set)
        v.at(at) = code;
    return v;
}

Geometry page(u32 main_bytes, u8 width = 8)
{
    Geometry g;
    g.page_size = main_bytes * 8 / width;
    g.spare_words = g.page_size / 32;
    g.dev_width_bits = width;
    return g;
}

struct Row {
    u32 id;
    const char* name;
    const char* file;
    const char* prefix; // of the partition keys
    u32 slots;
    int commits;
    bool mark_settings;      // the three mark settings are read
    std::vector<u16> marks;  // the descriptor on this build's device with Valid 1, Offset 1
    bool offered;            // HasSpecialBBmark
    std::vector<u32> sizes;  // main-area sizes taken of 512, 1024, 2048, 4096 and 8192 bytes
    const char* shortage;    // for partition 0 short in socket index 1
    const char* dtor;
};

const std::vector<u32> kAnySize = {512, 1024, 2048, 4096, 8192};
const std::vector<u32> kTo4096 = {512, 2048, 4096};
const std::vector<u32> kTo8192 = {512, 2048, 4096, 8192};
const char* const kDut = "Not enough blocks in partition 0 on DUT3 \n";
const char* const kSkt = "Not enough blocks in partition 0 on SKT 3 \n";
// 128 spare bytes: one entry each, or 64 entries whatever the spare area.
const std::vector<u16> kSpare128 = codes(128, {{0, k8}, {1, k8}, {127, kEnd}});
const std::vector<u16> kSixtyFour = codes(64, {{0, k8}, {1, k8}, {63, kEnd}});

const std::vector<Row>& rows()
{
    static const std::vector<Row> r = {
        {153, "Multiple Parition Skip for MLC", "..\\BBMgr_SkipMPF_MLC", "QMP", 16, 16, true, kSixtyFour, true,
         kAnySize, kDut, "BBMgr_SkipMPF_MLC: dtor\n"},
        {190, "Ostrel Multiple Partition style", "..\\BBMgr_OstrelMPF", "QMP", 16, 16, true, kSixtyFour, true,
         kAnySize, kDut, "BBMgr_OstrelMPF: dtor\n"},
        {154, "Vorpa Multiple Partition style", "..\\BBMgr_VorpaQELMPF", "QMP", 16, 16, true, kSpare128, true,
         kTo4096, kSkt, "BBMgr_VorpaQELMPF: dtor\n"},
        {105, "Marvell File System", "..\\BBMgr_Marvell", "QMP", 16, 0, false,
         codes(7, {{0, k8}, {5, k8}, {6, kEnd}}), true, kAnySize, kDut, "BBMgr_Marvell: dtor\n"},
        {283, "Marvell Multiple Partition style", "..\\BBMgr_MarvellMPF", "MMP", 16, 16, false,
         codes(225, {{0, k8}, {90, k8}, {224, kEnd}}), true, kAnySize, kSkt, "MarvellMPF: dtor\n"},
        {136, "Infinion Multiple Partitions style", "..\\BBMgr_InfinionMPF", "IMP", 16, 16, false,
         codes(55, {{0, k8}, {52, k8}, {53, k8}, {54, kEnd}}), true, kAnySize, kDut, "BBMgr_InfinionMPF: dtor\n"},
        {295, "Skip With 3ByteSAMECC", "..\\BBMgr_Skip_With_3ByteSAMECC", "QMP", 16, 16, true, kSpare128, true,
         kTo4096, kSkt, "BBMgr_Skip_With_3ByteSAMECC: dtor\n"},
        {265, "BBM_Brevanto", "..\\BBMgr_Brevanto", "QMP", 256, 256, true, kSpare128, true, kTo4096, kSkt,
         "BBMgr_Brevanto: dtor\n"},
        {276, "BBM_Brevanto_UBI", "..\\BBMgr_Brevanto_UBI", "QMP", 256, 256, true, kSpare128, true, kTo8192, kSkt,
         "BBMgr_Brevanto_UBI: dtor\n"},
        {221, "Ostrel Multiple Partition V2 style", "..\\BBMgr_OstrelMPF_V2", "QMP", 16, 16, true, kSixtyFour, true,
         kAnySize, kDut, "BBMgr_OstrelMPF_V2: dtor\n"},
        {259, "Skip with mixed ECC", "..\\BBMgr_Skip_MixedECC", "QMP", 16, 16, true, kSpare128, false, kTo4096, kSkt,
         "BBMgr_Skip_MixedECC: dtor\n"},
    };
    return r;
}

const std::vector<Slot> kTwoSlots = {{0, 99, 90}, {100, 199, 95}};

void set_job(sim::Settings& settings, const Row& r)
{
    set_slots(settings, kTwoSlots, r.slots, r.prefix);
    settings.set_number("Special BB Mark Valid", 1);
    settings.set_number("Bad Block Marker Offset", 1);
}

// The row's scheme on this build's device with the two-slot job, initialised.
testsupport::SchemePtr<> initialised(SchemeBench& bench, const Row& r)
{
    set_job(bench.settings(), r);
    auto scheme = bench.construct(r.id);
    scheme->Initialize();
    return scheme;
}

bool is_mark_key(const std::string& k)
{
    return k == "Special BB Mark Valid" || k == "Bad Block Marker Offset" || k == "Bad Block Mark Masks";
}
} // namespace

TEST(QmpVariantMatrix, Registrations)
{
    SchemeBench bench;
    for (const Row& r : rows()) {
        SCOPED_TRACE(r.id);
        BadBlockMgr::QueryFunc query = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(r.id), &query));
        void* out = nullptr;
        ASSERT_TRUE(query(BadBlockMgr::BB_SUPPORT_QUERY_SCHEME_NAME, &out));
        EXPECT_STREQ(static_cast<const char*>(out), r.name);
        ASSERT_TRUE(query(BadBlockMgr::BB_SUPPORT_QUERY_FILE_NAME, &out));
        EXPECT_STREQ(static_cast<const char*>(out), r.file);
    }
}

// Keys in slot order (Start, End, Length of each), then the mark settings where the scheme
// reads them; program list 1 keeps the data blocks only, committed once per slot (never by 105).
TEST(QmpVariantMatrix, KeysListsAndDescriptor)
{
    for (const Row& r : rows()) {
        SCOPED_TRACE(r.id);
        SchemeBench bench;
        auto scheme = initialised(bench, r);

        std::vector<std::string> want_keys;
        for (u32 n = 1; n <= r.slots; ++n)
            for (const char* what : {" Start", " End", " Length"})
                want_keys.push_back(std::string(r.prefix) + " Partition " + std::to_string(n) + what);
        if (r.mark_settings)
            want_keys.insert(want_keys.end(), {"Special BB Mark Valid", "Bad Block Marker Offset", "Bad Block Mark Masks"});
        std::vector<std::string> asked;
        for (const std::string& k : bench.host().keys_asked())
            if (k.find(" Partition ") != std::string::npos || is_mark_key(k))
                asked.push_back(k);
        EXPECT_EQ(asked, want_keys);

        EXPECT_EQ(bench.host().commits(), r.commits);
        for (u32 b : {0u, 89u, 100u, 194u})
            EXPECT_TRUE(bench.host().SectorSelectGet(1, b)) << b;
        for (u32 b : {90u, 99u, 195u, 2047u})
            EXPECT_FALSE(bench.host().SectorSelectGet(1, b)) << b;

        EXPECT_EQ(scheme->HasSpecialBBmark(), r.offered);
        if (r.id == 259) {
            EXPECT_EQ(scheme->GetSpecialBBmark(), nullptr);
            continue;
        }
        const u16* d = scheme->GetSpecialBBmark();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(std::vector<u16>(d, d + r.marks.size()), r.marks);
    }
}

TEST(QmpVariantMatrix, MainAreaSizes)
{
    for (const Row& r : rows()) {
        for (u32 main : {512u, 1024u, 2048u, 4096u, 8192u}) {
            SCOPED_TRACE(::testing::Message() << r.id << ", main area " << main);
            SchemeBench bench;
            set_job(bench.settings(), r);
            auto scheme = bench.construct(r.id, page(main));
            const bool taken = std::find(r.sizes.begin(), r.sizes.end(), main) != r.sizes.end();
            if (taken) {
                scheme->Initialize();
                continue;
            }
            const sim::HostError e = host_error([&] { scheme->Initialize(); });
            EXPECT_EQ(e.code(), 553u);
            EXPECT_EQ(e.message(), "Page Size is not supported");
            EXPECT_EQ(e.file(), r.file);
        }
    }
}

// Eleven bad blocks in partition 0 (ten spare blocks) of socket index 1: the scheme's line with
// partition 0 and host socket 3, a failure with mask 0x02, the map built all the same.
TEST(QmpVariantMatrix, ShortageLines)
{
    for (const Row& r : rows()) {
        SCOPED_TRACE(r.id);
        SchemeBench bench;
        auto scheme = initialised(bench, r);
        bench.host().clear_records();
        std::vector<u32> bad;
        for (u32 b = 10; b < 21; ++b)
            bad.push_back(b);
        SchemeBench::report(*scheme, BadBlocks{{{}, bad, {}, {}}});
        EXPECT_FALSE(scheme->BadBlocksReadNotify());
        EXPECT_EQ(bench.host().events(), std::vector<std::string>{r.shortage});
        EXPECT_EQ(bench.host().failures(), (std::vector<sim::FailRecord>{{READ, 0x02, 0, 1}}));
        u32 p[4];
        scheme->BlockNumTranslate(10, p);
        EXPECT_EQ(p[0], 10u);
        EXPECT_EQ(p[1], 21u);
        // The walk of 276 gives none of partition 0's blocks a block behind its End.
        scheme->BlockNumTranslate(99, p);
        EXPECT_EQ(p[1], r.id == 276 ? 0xFFFFFFFFu : 110u);
    }
}

TEST(QmpVariantMatrix, DestructorLines)
{
    const std::string chain = "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";
    for (const Row& r : rows()) {
        SchemeBench bench;
        auto scheme = initialised(bench, r);
        bench.dbg().clear();
        scheme.reset();
        EXPECT_EQ(bench.dbg().text(), r.dtor + chain) << r.id;
        EXPECT_EQ(bench.host().live_allocations(), 0u) << r.id;
    }
}

// The fixed lists on a 16-bit bus: the same spare words, code 1; and 136 offers its list only
// with more than 512 main-area words.
TEST(QmpVariantMatrix, FixedListsOn16BitBus)
{
    const struct {
        u32 id;
        const char* prefix;
        std::vector<u16> want;
    } cases[] = {
        {105, "QMP", codes(7, {{0, k16}, {5, k16}, {6, kEnd}})},
        {283, "MMP", codes(113, {{0, k16}, {45, k16}, {112, kEnd}})},
        {136, "IMP", codes(29, {{0, k16}, {26, k16}, {27, k16}, {28, kEnd}})},
    };
    for (const auto& c : cases) {
        SchemeBench bench;
        set_slots(bench.settings(), kTwoSlots, 16, c.prefix);
        auto scheme = bench.construct(c.id, page(2048, 16));
        scheme->Initialize();
        const u16* d = scheme->GetSpecialBBmark();
        ASSERT_NE(d, nullptr) << c.id;
        EXPECT_EQ(std::vector<u16>(d, d + c.want.size()), c.want) << c.id;
    }
    for (u32 words : {512u, 513u}) {
        SchemeBench bench;
        set_slots(bench.settings(), kTwoSlots, 16, "IMP");
        Geometry g;
        g.page_size = words;
        g.spare_words = 16;
        auto scheme = bench.construct(136, g);
        scheme->Initialize();
        EXPECT_EQ(scheme->HasSpecialBBmark(), words > 512) << words;
        EXPECT_NE(scheme->GetSpecialBBmark(), nullptr);
    }
}

// A marker offset must name an entry before the end code: 62 of the 64-entry lists is taken, 63
// (the end code's entry) and past it are refused, as in the core.
TEST(QmpVariantMatrix, MarkerOffsetBound)
{
    for (u32 id : {153u, 190u, 221u}) {
        for (u32 offset : {62u, 63u, 200u}) {
            SCOPED_TRACE(::testing::Message() << id << ", offset " << offset);
            SchemeBench bench;
            set_slots(bench.settings(), kTwoSlots);
            bench.settings().set_number("Special BB Mark Valid", 1);
            bench.settings().set_number("Bad Block Marker Offset", offset);
            // A spare area of 16 bytes: the list still has 64 entries.
            auto scheme = bench.construct(id, page(512));
            if (offset == 62) {
                scheme->Initialize();
                const u16* d = scheme->GetSpecialBBmark();
                EXPECT_EQ(std::vector<u16>(d, d + 64), codes(64, {{0, k8}, {5, k8}, {62, k8}, {63, kEnd}}));
                continue;
            }
            const sim::HostError e = host_error([&] { scheme->Initialize(); });
            EXPECT_EQ(e.code(), 553u);
            EXPECT_EQ(e.message(), "the value of 'Bad Block Marker Offset' is over range!");
        }
    }
}
