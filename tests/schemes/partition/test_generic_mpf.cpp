// The generic multiple-partition scheme (id 116) and its two derived schemes (114, 129): the
// program list it selects itself, the Start and Length checks, the banner, the maps and the
// shortage line, the fixed mark lists and when they are offered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/build_stamp.h"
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
constexpr u32 kDev = 2048;
constexpr Slot kNoSlot{kUnused, kUnused, 0};


Geometry small_page(u8 width)
{
    Geometry g;
    g.dev_width_bits = width;
    g.page_size = 512 * 8 / width;
    g.spare_words = 16 * 8 / width;
    return g;
}

std::vector<u16> list_of(BadBlockMgr& scheme, std::size_t entries)
{
    const u16* d = scheme.GetSpecialBBmark();
    return d ? std::vector<u16>(d, d + entries) : std::vector<u16>{};
}
} // namespace

// Only slot 3 in use: every block taken out of list 1 in ascending order, its data blocks put
// back, one commit; its blocks map onto its good blocks, all others to none.
TEST(GenericMpf, SingleSlotThree)
{
    SchemeBench bench;
    set_slots(bench.settings(), {kNoSlot, kNoSlot, {200, 299, 50}});
    auto scheme = bench.construct(116);
    bench.host().clear_records();
    build::set_stamp("Dec 14 2026", "23:59:01");
    scheme->Initialize();
    build::set_stamp(nullptr, nullptr);

    std::vector<sim::ListCall> want;
    for (u32 b = 0; b < kDev; ++b)
        want.push_back({1, b, false});
    for (u32 b = 200; b < 250; ++b)
        want.push_back({1, b, true});
    want.push_back(sim::kCommit);
    EXPECT_EQ(bench.host().list_calls(), want);
    EXPECT_EQ(bench.host().events(),
              std::vector<std::string>{"Generic Multiple Partition was built on Dec 14 2026 23:59:01"});

    bench.host().clear_records();
    SchemeBench::report(*scheme, BadBlocks{{{}, {210}, {}, {250, 251}}});
    EXPECT_FALSE(scheme->BadBlocksReadNotify());
    EXPECT_TRUE(bench.host().failures().empty());
    EXPECT_EQ(at(*scheme, 199), (std::array<u32, 4>{kUnused, kUnused, kUnused, kUnused}));
    EXPECT_EQ(at(*scheme, 200), (std::array<u32, 4>{200, 200, 200, 200}));
    EXPECT_EQ(at(*scheme, 210), (std::array<u32, 4>{210, 211, 210, 210}));
    EXPECT_EQ(at(*scheme, 250), (std::array<u32, 4>{250, 251, 250, 252}));
    EXPECT_EQ(at(*scheme, 300), (std::array<u32, 4>{kUnused, kUnused, kUnused, kUnused}));
    EXPECT_EQ(scheme->NumBlocksProgGet(), kDev);
    EXPECT_EQ(scheme->NumBlocksReadGet(), kDev);
}

TEST(GenericMpf, StartAndLengthChecks)
{
    struct Case {
        std::vector<Slot> slots;
        const char* message; // nullptr: accepted
    };
    const Case cases[] = {
        // Start = D with Length 0 selects nothing, but its End would stop the power-up.
        {{{kDev, kDev, 0}}, "Partition 1 End 2048 lies past the device."},
        {{{2000, 2047, 48}}, nullptr},                 // Start + Length = D
        {{{2000, 2047, 49}}, "Partition Length is invalid value."},
        {{{kDev + 1, kDev - 1, 0}}, "Partition Start Address is invalid value."},
        {{{0x80000000, 100, 0}}, "Partition Start Address is invalid value."},
        {{{100, 199, 0x80000000}}, "Partition Length is invalid value."},
        {{{0, 99, 50}, {kDev + 1, kDev - 1, 0}}, "Partition Start Address is invalid value."},
        // A used slot behind an unused one is this scheme's to select as it is; ranges that share
        // blocks would put image blocks of both slots on one device block, data beyond End
        // blocks of the next slot or none.
        {{kNoSlot, {100, 199, 50}}, nullptr},
        {{{0, 99, 90}, {80, 199, 50}}, "Partition overlap."},
        {{{0, 99, 90}, {100, 199, 50}}, nullptr},
        {{{0, 9, 11}, {20, 199, 50}}, "Partition Length is invalid value."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.slots.back().start << " " << c.slots.back().length);
        SchemeBench bench;
        set_slots(bench.settings(), c.slots);
        auto scheme = bench.construct(116);
        slottest::expect_initialize(*scheme, c.message);
        if (c.message) {
            EXPECT_EQ(host_error([&] { scheme->Initialize(); }).file(), "..\\BBMgr_GenericMPF");
        }
    }
}

// Eleven bad blocks where ten spare blocks are: the "DUT" line, the report, the map built.
TEST(GenericMpf, Shortage)
{
    for (u32 id : {116u, 114u, 129u}) {
        SCOPED_TRACE(id);
        SchemeBench bench;
        set_slots(bench.settings(), {{0, 99, 90}});
        auto scheme = bench.construct(id);
        scheme->Initialize();
        bench.host().clear_records();
        SchemeBench::report(*scheme, BadBlocks{{{}, {}, {}, skiptest::Blocks(10, 11)}});
        EXPECT_FALSE(scheme->BadBlocksReadNotify());
        EXPECT_EQ(bench.host().events(), std::vector<std::string>{"Not enough blocks in partition 0 on DUT1 \n"});
        EXPECT_EQ(bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x08, 0, 1}}));
        EXPECT_EQ(at(*scheme, 10)[3], 21u);
    }
}

// The 18-byte list of 116 and 114, offered only with pages of up to 512 words; 129's own list,
// offered on every device, with zero fill.
TEST(GenericMpf, MarkLists)
{
    const std::vector<u16> g8 = {3, 0, 0, 0, 0, 3, 15}, g16 = {1, 0, 0, 0, 0, 1, 15};
    std::vector<u16> nfc8(64, 0);
    nfc8[0] = nfc8[53] = 3;
    nfc8[54] = 15;
    std::vector<u16> nfc16(64, 0);
    nfc16[0] = nfc16[5] = 1;
    nfc16[6] = 15;
    struct Case {
        u32 id;
        Geometry g;
        bool offered;
        std::vector<u16> list;
        int zeros;
    };
    const Case cases[] = {
        {116, Geometry{}, false, g8, 0},     {116, small_page(8), true, g8, 0},   {116, small_page(16), true, g16, 0},
        {114, Geometry{}, false, g8, 0},     {114, small_page(8), true, g8, 0},   {129, Geometry{}, true, nfc8, 1},
        {129, small_page(16), true, nfc16, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << " " << c.g.page_size << "/" << int{c.g.dev_width_bits});
        SchemeBench bench;
        set_slots(bench.settings(), {{0, 99, 90}});
        auto scheme = bench.construct(c.id, c.g);
        scheme->Initialize();
        EXPECT_EQ(scheme->HasSpecialBBmark(), c.offered);
        EXPECT_EQ(list_of(*scheme, c.list.size()), c.list);
        EXPECT_EQ(scheme->FillBadBlocksWithZeros(), c.zeros);
        // No mark setting is read.
        for (const std::string& k : bench.host().keys_asked())
            EXPECT_EQ(k.find("Mark"), std::string::npos) << k;
    }
    // The host without memory for the 18 bytes: no list, no error.
    u32 list_alloc = 0; // the list is the last piece of host memory Initialize takes
    {
        SchemeBench bench;
        set_slots(bench.settings(), {{0, 99, 90}});
        bench.construct(116, small_page(8))->Initialize();
        list_alloc = bench.host().alloc_count();
    }
    SchemeBench refusing;
    set_slots(refusing.settings(), {{0, 99, 90}});
    refusing.settings().set_number("sim.alloc_fail_at", list_alloc);
    auto scheme = refusing.construct(116, small_page(8));
    scheme->Initialize();
    EXPECT_EQ(scheme->GetSpecialBBmark(), nullptr);
}

// 114 is 116 under another name: the same list calls, events and maps on one job.
TEST(GenericMpf, XLoaderAsGeneric)
{
    auto run = [](u32 id) {
        SchemeBench bench;
        set_slots(bench.settings(), {{0, 99, 90}, {100, 299, 150}});
        auto scheme = bench.construct(id);
        bench.host().clear_records();
        scheme->Initialize();
        SchemeBench::report(*scheme, BadBlocks{{{5}, {150, 151}, {}, {99}}});
        scheme->BadBlocksReadNotify();
        std::vector<std::array<u32, 4>> maps;
        for (u32 l = 0; l < kDev; ++l)
            maps.push_back(at(*scheme, l));
        return std::make_tuple(bench.host().list_calls(), bench.host().events(), maps);
    };
    EXPECT_EQ(run(114), run(116));
}

TEST(GenericMpf, Registrations)
{
    sim::Settings settings;
    set_slots(settings, {{0, 99, 90}});
    const std::string chain = "BBMgr_GenericMPF: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";
    skiptest::ExpectUnit({116, "Generic Multiple Partition", "..\\BBMgr_GenericMPF", chain}, {}, settings);
    skiptest::ExpectUnit({114, "X-Loader Skip", "..\\BBMgr_X-Loader_Skip", "BBMgr_XLoader_Skip: dtor\n" + chain}, {},
                         settings);
    skiptest::ExpectUnit({129, "NFC MPF", "..\\BBMgr_NFC_ECC_Multiple_Partition",
                          "BBMgr_NFC_ECC_Multiple_Parition: dtor\n" + chain},
                         {}, settings);
}
