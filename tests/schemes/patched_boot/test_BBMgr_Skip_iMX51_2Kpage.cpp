// Skip_iMX51_2Kpage (id 197): partitions in bytes choosing the programmed blocks, the skip from
// block 0, the two table blocks from the top, each socket's main and mirror table pages, and what
// Initialize refuses.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "schemes/patched_boot/BBMgr_Skip_iMX51_2Kpage.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"
#include "tests/schemes/partition/smp/smp_rig.h"
#include "tests/schemes/patched_boot/patched_bch_model.h"
#include "tests/schemes/reserved_area/reserve_bench.h"

using reservetest::ExpectError;
using reservetest::PhysicalOf;
using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::host_error;
using testsupport::SchemeBench;

namespace {
constexpr u32 kId = 197;
const char* const kFile = "..\\BBMgr_Skip_iMX51_2Kpage";
constexpr u32 kB = 64 * 2048; // main-area bytes of a block
constexpr std::size_t kPage = 2048 + 128;

// The job's partition keys, here in bytes.
using smptest::Part;
// One partition of one data block: a job that programs takes one at least.
const Part kOnePart{0, 32 * kB - 1, kB, std::nullopt};
void SetParts(sim::Settings& settings, const std::vector<Part>& parts) { smptest::set_parts(settings, parts); }

// The selection list 1 receives: block -> selected, in call order, commits left out.
std::vector<std::pair<u32, bool>> Selections(const sim::SimHost& host)
{
    std::vector<std::pair<u32, bool>> v;
    for (const sim::ListCall& c : host.list_calls()) {
        EXPECT_TRUE(c == sim::kCommit || c.list == 1);
        if (!(c == sim::kCommit))
            v.emplace_back(c.block, c.selected);
    }
    return v;
}
void Expect(std::vector<std::pair<u32, bool>>& v, u32 from, u32 to, bool selected)
{
    for (u32 b = from; b <= to; ++b)
        v.emplace_back(b, selected);
}

std::vector<u8> ModelTable(const std::vector<u32>& bad, bool main) { return bchtest::Imx51TablePage({bad.begin(), bad.end()}, main, kPage); }

// The host's current operation: a job that programs, or one that neither programs nor verifies.
sim::Settings Operation(int operation)
{
    sim::Settings settings;
    settings.set_number("sim.operation", static_cast<u32>(operation));
    return settings;
}

struct Bench {
    explicit Bench(const std::vector<Part>& parts, Geometry g = {}, int operation = CUROP_PROGRAM)
        : bench(Operation(operation)), s(bench.construct(kId, g))
    {
        SetParts(bench.settings(), parts);
    }
    void PowerUp(const BadBlocks& bad)
    {
        SchemeBench::report(*s, bad);
        EXPECT_FALSE(s->BadBlocksReadNotify());
    }
    BBMgr_Skip_iMX51_2Kpage& scheme() { return static_cast<BBMgr_Skip_iMX51_2Kpage&>(*s); }
    SchemeBench bench;
    testsupport::SchemePtr<> s;
};

// An image window over the device's last eight blocks.
struct Image {
    static constexpr u32 kFirst = 2040;
    Image() : bytes(std::size_t{8} * 64 * kPage, 0)
    {
        info.beg_data_p = bytes.data();
        info.buf_last = bytes.data() + bytes.size() - 1;
        info.set_img_offset(u64{kFirst} * 64 * kPage);
        info.start_sector = kFirst;
        info.num_sectors = 8;
    }
    std::vector<u8> bytes;
    ImagePageInfo info;
};
} // namespace

TEST(SkipImx51_2K, PartitionsChooseTheProgrammedBlocks)
{
    struct Case {
        const char* what;
        std::vector<Part> parts;
        std::vector<std::pair<u32, bool>> expected;
        int operation = CUROP_PROGRAM;
    };
    std::vector<Case> cases;
    {
        Case c{"one partition 0 .. 31, 24 data blocks", {{0, 32 * kB - 1, 24 * kB}}, {}};
        Expect(c.expected, 0, 23, true);
        Expect(c.expected, 24, 31, false);
        Expect(c.expected, 32, 2045, false);
        Expect(c.expected, 2046, 2047, true);
        cases.push_back(c);
    }
    {
        Case c{"two partitions", {{0, 32 * kB - 1, 24 * kB}, {32 * kB, 2040 * kB - 1, 2000 * kB}}, {}};
        Expect(c.expected, 0, 23, true);
        Expect(c.expected, 24, 31, false);
        Expect(c.expected, 32, 2031, true);
        Expect(c.expected, 2032, 2039, false);
        Expect(c.expected, 2040, 2045, false);
        Expect(c.expected, 2046, 2047, true);
        cases.push_back(c);
    }
    {
        // Start rounds down, Length up; an End of 0xFFFFFFFF closes no tail.
        Case c{"unaligned start and length, open end", {{3 * kB + 17, 0xFFFFFFFF, 2 * kB + 1}}, {}};
        Expect(c.expected, 3, 5, true);
        Expect(c.expected, 6, 2045, false);
        Expect(c.expected, 2046, 2047, true);
        cases.push_back(c);
    }
    {
        // The tail is cut behind the partition that ends highest, whatever their order.
        Case c{"partitions listed high first", {{32 * kB, 200 * kB - 1, 100 * kB}, {0, 32 * kB - 1, 20 * kB}}, {}};
        Expect(c.expected, 32, 131, true);
        Expect(c.expected, 132, 199, false);
        Expect(c.expected, 0, 19, true);
        Expect(c.expected, 20, 31, false);
        Expect(c.expected, 200, 2045, false);
        Expect(c.expected, 2046, 2047, true);
        cases.push_back(c);
    }
    {
        // Only a job that neither programs nor verifies takes no partition.
        Case c{"no partitions", {}, {}, CUROP_NONE};
        Expect(c.expected, 0, 2045, false);
        Expect(c.expected, 2046, 2047, true);
        cases.push_back(c);
    }
    // At most 8 bad blocks: the skip maps logical blocks 0 .. 2039, and the second partition's
    // data up to 2031 lies within them.
    for (const Case& c : cases) {
        Bench b(c.parts, testsupport::WithMaxBad(8), c.operation);
        b.s->Initialize();
        EXPECT_EQ(Selections(b.bench.host()), c.expected) << c.what;
        EXPECT_EQ(b.bench.host().list_calls().back(), sim::kCommit) << c.what;
        EXPECT_EQ(b.scheme().PartCount(), c.parts.size()) << c.what;
    }
    // With the default 40 the same data reaches 2031 of the 2008 logical blocks the skip maps:
    // refused before list 1 is touched.
    {
        Bench over(cases[1].parts);
        const sim::HostError e = host_error([&] { over.s->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "SMP Partition 2 data exceeds device size less BB: max allowed.");
        EXPECT_EQ(e.file(), kFile);
        EXPECT_TRUE(over.bench.host().list_calls().empty());
    }
    Bench b({{3 * kB + 17, 0xFFFFFFFF, 2 * kB + 1}});
    b.s->Initialize();
    EXPECT_EQ(b.scheme().PartStart(0), 3u);
    EXPECT_EQ(b.scheme().PartEnd(0), 0xFFFFFFFFu);
    EXPECT_EQ(b.scheme().PartLength(0), 3u);
}

TEST(SkipImx51_2K, SkipFromBottomAndTableBlocksFromTop)
{
    Bench b({{0, 32 * kB - 1, 24 * kB}});
    b.s->Initialize();
    b.PowerUp({{{2047}, {5, 6}, {0, 2046}, {}}});
    EXPECT_EQ(b.s->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(b.s->NumBlocksReadGet(), 2048u);
    struct Case {
        u32 logical;
        std::array<u32, 4> physical;
    };
    const Case cases[] = {
        {0, {0, 0, 1, 0}},
        {5, {5, 7, 6, 5}},
        {2007, {2007, 2009, 2008, 2007}},    // the last of the skip: N - 40 - 1
        {2008, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
        {2046, {2045, 2046, 2045, 2046}},    // mirror table block
        {2047, {2046, 2047, 2047, 2047}},    // main table block
        {2048, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}}, // past the maps
        {0xFFFFFFFF, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
    };
    for (const Case& c : cases)
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(PhysicalOf(*b.s, c.logical, s), c.physical[static_cast<std::size_t>(s)])
                << "logical " << c.logical << " socket index " << s;
}

TEST(SkipImx51_2K, ImageBlockOnATableBlockFailsTheSocket)
{
    // Blocks 0..2007 programmed; "BB: max allowed" 40. 39 bad blocks low carry logical 2007 to the
    // mirror table block 2046, 40 to the main table block 2047, 38 to 2045, which is free. The
    // partition has no End, so no block of it lies past its end.
    Bench b({{0, 0xFFFFFFFF, 2008 * kB}});
    b.s->Initialize();
    BadBlocks bad;
    for (u32 k = 0; k < 40; ++k) {
        if (k < 39)
            bad[0].push_back(100 + k);
        if (k < 38)
            bad[1].push_back(100 + k);
        bad[2].push_back(100 + k);
    }
    b.PowerUp(bad);
    EXPECT_EQ(PhysicalOf(*b.s, 2007, 0), 2046u);
    EXPECT_EQ(PhysicalOf(*b.s, 2007, 1), 2045u);
    EXPECT_EQ(PhysicalOf(*b.s, 2007, 2), 2047u);
    // Host socket numbers: socket index 0 is SKT 4, index 2 SKT 2.
    const std::vector<std::string> lines = {"Image block 2007 lands on block 2046, which holds the bad block table, on SKT 4 \n",
                                            "Image block 2006 lands on block 2046, which holds the bad block table, on SKT 2 \n"};
    for (const std::string& line : lines)
        EXPECT_NE(b.bench.host().event_log().find(line), std::string::npos) << line;
    EXPECT_EQ(b.bench.host().failures(),
              (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 1, 2046u << 12, 1},
                                            {AlgorithmTypes::READ, 4, 2046u << 12, 1}}));

}

TEST(SkipImx51_2K, ImageBelowTheTableBlocksFailsNoSocket)
{
    // 40 bad blocks low with blocks 0..1999 programmed: the skip ends at 2039.
    BadBlocks bad;
    for (u32 k = 0; k < 40; ++k)
        bad[2].push_back(100 + k);
    Bench low({{0, 2000 * kB - 1, 2000 * kB}});
    low.s->Initialize();
    low.PowerUp(bad);
    EXPECT_TRUE(low.bench.host().failures().empty());
}

TEST(SkipImx51_2K, TablePagesPerSocket)
{
    Bench b({kOnePart});
    b.s->Initialize();
    // Before a power-up every block is good.
    for (int s = 0; s < 4; ++s) {
        const auto main = b.scheme().MainPage(s);
        EXPECT_EQ(std::vector<u8>(main.begin(), main.end()), ModelTable({}, true));
    }
    const BadBlocks bad = {{{5, 6}, {4, 5, 6}, {0, 2047}, {}}};
    b.PowerUp(bad);
    for (int s = 0; s < 4; ++s) {
        const auto& list = bad[static_cast<std::size_t>(s)];
        const auto main = b.scheme().MainPage(s), mirror = b.scheme().MirrorPage(s);
        EXPECT_EQ(std::vector<u8>(main.begin(), main.end()), ModelTable(list, true)) << s;
        EXPECT_EQ(std::vector<u8>(mirror.begin(), mirror.end()), ModelTable(list, false)) << s;
    }
    EXPECT_EQ(b.scheme().MainPage(0)[1], 0xC3);
    EXPECT_EQ(b.scheme().MirrorPage(1)[1], 0xC0);
    EXPECT_EQ(b.scheme().MainPage(2)[0], 0xFC);
    EXPECT_EQ(b.scheme().MainPage(2)[511], 0x3F);
    // A device without bad blocks in socket index 0 at the next power-up: its pages mark every
    // block good again.
    b.PowerUp({{{}, {4, 5, 6}, {0, 2047}, {}}});
    const auto main = b.scheme().MainPage(0);
    EXPECT_EQ(std::vector<u8>(main.begin(), main.end()), ModelTable({}, true));
}

TEST(SkipImx51_2K, PageDataGetHandsTheTablePages)
{
    Bench b({kOnePart});
    b.s->Initialize();
    b.PowerUp({{{2047}, {}, {}, {9}}});
    Image image;
    const auto get = [&](u32 block, u32 page) {
        std::pair<BadBlockMgr::DATA_MODE_E, std::array<u8*, 4>> h{};
        b.s->PageDataGet(block, page, h.first, h.second.data(), image.info);
        return h;
    };
    for (u32 block : {2046u, 2047u}) {
        const auto h = get(block, 0);
        ASSERT_EQ(h.first, BadBlockMgr::DATA_MODE_PER_SOCKET);
        for (int s = 0; s < 4; ++s) {
            const auto want = block == 2047 ? b.scheme().MainPage(s) : b.scheme().MirrorPage(s);
            EXPECT_EQ(h.second[static_cast<std::size_t>(s)], want.data());
            EXPECT_EQ(want.size(), kPage); // a whole device page
        }
    }
    for (const auto& [block, page] : {std::pair{2046u, 1u}, std::pair{2047u, 63u}, std::pair{2045u, 0u}, std::pair{2040u, 0u}}) {
        const auto h = get(block, page);
        EXPECT_EQ(h.first, BadBlockMgr::DATA_MODE_GANG) << block;
        EXPECT_EQ(h.second[0], image.bytes.data() + (std::size_t{block - Image::kFirst} * 64 + page) * kPage) << block;
    }
}

TEST(SkipImx51_2K, ParseBlockNumAndMarkOffset)
{
    Bench b({});
    const std::pair<u32, u32> cases[] = {{0, 0xFC}, {5, 0xF3}, {6, 0xCF}, {2047, 0x3F}};
    for (const auto& [block, mask] : cases) {
        u32 at = 0, m = 0;
        b.scheme().ParseBlockNum(block, at, m);
        EXPECT_EQ(at, block / 4);
        EXPECT_EQ(m, mask) << block;
    }
    EXPECT_EQ(b.s->GetBadBlockMarkOffset(), 0u);
}

TEST(SkipImx51_2K, MarkOffsetSettingTakenAsItIs)
{
    SchemeBench bench;
    bench.settings().set_number("Bad Block Marker Offset", 7);
    auto s = bench.construct(kId);
    EXPECT_EQ(s->GetBadBlockMarkOffset(), 7u);
}

TEST(SkipImx51_2K, InitializeRefusals)
{
    Geometry big_page;
    big_page.page_size = 4096;
    big_page.spare_words = 224;
    Geometry big_device;
    big_device.dev_blocks = 4096;
    big_device.img_blocks = 4096;
    struct Case {
        const char* what;
        std::vector<Part> parts;
        Geometry g;
        u32 code;
        std::string message;
    };
    std::vector<Part> seventeen(17, Part{0, kB - 1, kB, std::nullopt});
    const Case cases[] = {
        {"end past the device", {{0, 32 * kB - 1, kB}, {0, 2049 * kB - 1, kB}}, {}, 553,
         "Partition End Address exceeds device size."},
        {"17 partitions", seventeen, {}, 553, "the value of 'SMP Partition Number' is over range!"},
        {"4096-byte main area", {{0, 32 * 2 * kB - 1, kB}}, big_page, 40, ""},
        {"4096 blocks", {{0, 32 * kB - 1, kB}}, big_device, 553, "BBTable format is wrong."},
        {"no partition in a job that programs", {}, {}, 553,
         "\"SMP Partition Number\" is 0: the job has no partition to lay the image in."},
    };
    for (const Case& c : cases) {
        Bench b(c.parts, c.g);
        ExpectError(host_error([&] { b.s->Initialize(); }), c.code, kFile, c.message, c.what);
    }
    {
        // The 4096-byte page is refused after the partitions were read and checked.
        Bench b({{0, 0xFFFFFFFF, kB}}, big_page);
        b.bench.dbg().clear();
        ExpectError(host_error([&] { b.s->Initialize(); }), 40, kFile, "", "page size");
        EXPECT_NE(b.bench.dbg().text().find("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n"),
                  std::string::npos);
    }
    {
        SchemeBench bench;
        bench.settings().set_number("SMP Partition Number", 1);
        auto s = bench.construct(kId);
        ExpectError(host_error([&] { s->Initialize(); }), 553, kFile, "Missing parameter: SMP Partition 1 Start",
                    "missing key");
    }
}

TEST(SkipImx51_2K, RefusedMemory)
{
    // Initialize takes the four maps, then the table buffer, last.
    u32 taken = 0;
    {
        SchemeBench bench;
        SetParts(bench.settings(), {kOnePart});
        auto s = bench.construct(kId);
        const u32 before = bench.host().alloc_count();
        s->Initialize();
        taken = bench.host().alloc_count() - before;
    }
    ASSERT_GE(taken, 5u);
    for (u32 refused : {taken - 4, taken - 1, taken}) {
        SchemeBench bench;
        SetParts(bench.settings(), {kOnePart});
        auto s = bench.construct(kId);
        bench.settings().set_number("sim.alloc_fail_at", bench.host().alloc_count() + refused);
        ExpectError(host_error([&] { s->Initialize(); }), 553, kFile, "Malloc is not successful.",
                    std::to_string(refused));
        s.reset();
        EXPECT_EQ(bench.host().live_allocations(), 0u);
    }
}

TEST(SkipImx51_2K, DestructorLine)
{
    SchemeBench bench;
    SetParts(bench.settings(), {kOnePart});
    auto s = bench.construct(kId);
    s->Initialize();
    bench.dbg().clear();
    s.reset();
    EXPECT_EQ(bench.dbg().text(), "BBMgr_Skip_iMX51_2Kpage: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}
