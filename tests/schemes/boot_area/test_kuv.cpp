// The KUV boot-area schemes (ids 127 and 169): the geometry table, the program-list deselection,
// the replacements counted down from the boot area's end, the per-socket limits of both ids and
// the used-up reserve.
#include <gtest/gtest.h>

#include "schemes/reserved_area/reserve_bench.h"

using namespace reservetest;
using sim::FailRecord;
using testsupport::host_error;

namespace {
constexpr const char* kFile127 = "..\\BBMgr_KUV_No_Map";
constexpr const char* kFile169 = "..\\BBMgr_KUV_No_Map_Config";

// The build's device, with room in the bad-block lists for the tests' counts.
Geometry Device(u8 width = 8)
{
    Geometry g;
    g.blk_bad_max = 60;
    if (width == 16) {
        g.page_size = 1024;
        g.spare_words = 64;
        g.dev_width_bits = 16;
    }
    return g;
}

struct Kuv {
    explicit Kuv(u32 id, sim::Settings settings = {}) : bench(std::move(settings)), s(bench.construct(id, Device()))
    {
        s->Initialize();
    }
    SchemeBench bench;
    testsupport::SchemePtr<> s;
};

std::vector<u32> Range(u32 first, u32 count)
{
    std::vector<u32> v(count);
    for (u32 i = 0; i < count; ++i)
        v[i] = first + i;
    return v;
}
} // namespace

TEST(KuvBootArea, WorkingPartProgrammedRestDeselected)
{
    for (const u32 id : {127u, 169u}) {
        Kuv k(id);
        EXPECT_EQ(k.s->NumBlocksProgGet(), 480u) << id;
        EXPECT_EQ(k.s->NumBlocksReadGet(), 480u) << id;
        const auto& calls = k.bench.host().list_calls();
        ASSERT_EQ(calls.size(), 2048u - 480u) << id; // no commit
        for (std::size_t i = 0; i < calls.size(); ++i)
            EXPECT_EQ(calls[i], (sim::ListCall{1, static_cast<u32>(480 + i), false})) << id;
        ASSERT_FALSE(Evaluate(*k.s, BadBlocks{}));
        EXPECT_EQ(PhysicalOf(*k.s, 0, 0), 0u);
        EXPECT_EQ(PhysicalOf(*k.s, 479, 3), 479u);
        EXPECT_EQ(PhysicalOf(*k.s, 600, 3), 600u); // past the boot area: no map entry
    }
}

TEST(KuvBootArea, GeometryNotInTable)
{
    for (const auto& [id, file] : {std::pair{127u, kFile127}, std::pair{169u, kFile169}}) {
        SchemeBench bench;
        const sim::HostError e = host_error([&] { bench.construct(id, Device(16)); });
        ExpectError(e, 40, file, "Device with these parameters is not found in table", std::to_string(id));
    }
    // The other rows are found: 512 words of 32 pages, 4096 words of 64 pages.
    SchemeBench bench;
    Geometry small = Device();
    small.page_size = 512;
    small.spare_words = 16;
    small.pages_per_blk = 32;
    small.img_blocks = 4096;
    small.dev_blocks = 4096;
    EXPECT_EQ(bench.construct(127, small)->NumBlocksProgGet(), 1024u - 32u);
    Geometry big = Device();
    big.page_size = 4096;
    EXPECT_EQ(bench.construct(169, big)->NumBlocksProgGet(), 256u - 16u);
}

TEST(KuvBootArea, ReplacementsFromTheBootAreaEnd)
{
    for (const u32 id : {127u, 169u}) {
        Kuv k(id);
        ASSERT_FALSE(Evaluate(*k.s, BadBlocks{{{3, 10, 511}, {3, 10, 480, 481, 510, 511, 600}, {}, {479}}}));
        EXPECT_EQ(PhysicalOf(*k.s, 3, 0), 510u) << id;
        EXPECT_EQ(PhysicalOf(*k.s, 10, 0), 509u) << id;
        EXPECT_EQ(PhysicalOf(*k.s, 4, 0), 4u) << id;
        // Bad blocks of the reserve part are passed over, and keep their own number.
        EXPECT_EQ(PhysicalOf(*k.s, 3, 1), 509u) << id;
        EXPECT_EQ(PhysicalOf(*k.s, 10, 1), 508u) << id;
        EXPECT_EQ(PhysicalOf(*k.s, 479, 3), 511u) << id;
        EXPECT_EQ(PhysicalOf(*k.s, 3, 2), 3u) << id;
        EXPECT_TRUE(k.bench.host().failures().empty()) << id;
    }
}

// 33 bad blocks above the boot area: id 127 counts them, id 169 does not.
TEST(KuvBootArea, SocketLimits)
{
    const BadBlocks above{{{}, Range(1000, 33), Range(1000, 32), {}}};
    {
        Kuv k(127);
        ASSERT_FALSE(Evaluate(*k.s, above));
        EXPECT_EQ(k.bench.host().events().back(), "Too many bad blocks in SKT3 (33 bad blks)");
        EXPECT_EQ(k.bench.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}}));
    }
    {
        Kuv k(169);
        ASSERT_FALSE(Evaluate(*k.s, above));
        EXPECT_TRUE(k.bench.host().failures().empty());
    }
    // Id 169 counts the boot area's bad blocks, the reserve part's included, against its
    // setting: 11 fail the socket (its map is built all the same), 10 pass.
    sim::Settings settings;
    settings.set_number("# of Allowable Bad Blocks in Boot Area", 10);
    std::vector<u32> fail = {100, 101, 102};
    for (u32 b : Range(480, 8))
        fail.push_back(b);
    Kuv k(169, settings);
    ASSERT_FALSE(Evaluate(*k.s, BadBlocks{{fail, {}, {}, Range(480, 10)}}));
    EXPECT_EQ(k.bench.host().events().back(), "Too many bad blocks in Boot Storage Area of SKT4 (11 bad blks)");
    EXPECT_EQ(k.bench.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x1, 0, 1}}));
    EXPECT_EQ(PhysicalOf(*k.s, 102, 0), 509u);
}

// Id 169 with the limit set to 40: 35 bad blocks in the boot area pass the socket test, but 33
// of them in the working part leave the 32 reserve blocks short: that socket fails alone.
TEST(KuvBootArea, ReserveUsedUp)
{
    sim::Settings settings;
    settings.set_number("# of Allowable Bad Blocks in Boot Area", 40);
    std::vector<u32> bad = Range(200, 33);
    bad.push_back(490);
    bad.push_back(500);
    {
        Kuv k(169, settings);
        ASSERT_FALSE(Evaluate(*k.s, BadBlocks{{{}, bad, {}, {}}}));
        EXPECT_EQ(k.bench.host().events().back(), "Too many bad blocks in Device on SKT3");
        EXPECT_EQ(k.bench.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}}));
    }
    // 30 in the working part and two in the reserve part fit exactly: the last takes block 480.
    std::vector<u32> fits = Range(200, 30);
    fits.push_back(490);
    fits.push_back(500);
    Kuv k(169, settings);
    ASSERT_FALSE(Evaluate(*k.s, BadBlocks{{{}, fits, {}, {}}}));
    EXPECT_EQ(PhysicalOf(*k.s, 229, 1), 480u);
    EXPECT_EQ(PhysicalOf(*k.s, 200, 1), 511u);
}
