// Skip_MX31 (id 134) on 2048 + 64-byte test pages: the program list without the reserve, the
// maps (skip from the bottom, the top four counted down), the per-socket header copies against
// an independent model, and what the scheme refuses.
#include <gtest/gtest.h>

#include "support/HostErrors.h"
#include "tests/schemes/patched_boot/mx_boot_bench.h"
#include "tests/schemes/reserved_area/reserve_bench.h"

using namespace mxtest;
using reservetest::ExpectError;
using testsupport::host_error;

namespace {
constexpr u32 kId = 134;
const char* const kFile = "..\\BBMgr_Skip_MX31";
constexpr u32 kHeaderBytes = 16896; // eight 2112-byte pages

// 2048 blocks of nine 2048 + 64-byte pages, at most 40 bad blocks.
Geometry Mx31() { return reservetest::LargePage(8, 2048, 9); }

// Entries of the test image: in use in the skip area, one not in use, one in the reserve, one
// in the top blocks, one beyond the device.
const std::vector<Entry> kEntries = {{1, 5},    {2, 100},  {0xFF, 150}, {3, 2010},
                                     {4, 2046}, {5, 5000}, {6, 0},      {7, 2003}};

// A socket's copy: the image's header pages with the block fields moved onto its blocks, its
// bad-block count, and the codes of the twelve chunks of the first three pages.
Bytes ModelCopy(Bytes p, const std::set<u32>& bad, const Geometry& g)
{
    PatchModelFields(p, bad, g, 16);
    for (std::size_t n = 0; n < 12; ++n) {
        const std::size_t c = 528 * n;
        const u32 code = qnrtest::NfcHamming(Bytes(p.begin() + c, p.begin() + c + 512), 9);
        const u32 spare = qnrtest::NfcHamming(Bytes(p.begin() + c + 512, p.begin() + c + 515), 2);
        p[c + 518] = static_cast<u8>(code);
        p[c + 519] = static_cast<u8>(code >> 8);
        p[c + 520] = static_cast<u8>(code >> 16);
        p[c + 521] = static_cast<u8>(spare);
        p[c + 522] = static_cast<u8>(spare >> 8);
    }
    return p;
}

struct Mx31Rig : Rig {
    Mx31Rig() : Rig(kId, Mx31(), HeaderImage(Mx31(), kHeaderBytes, 16, kEntries)) {}
    Bytes header() { return HeaderOf(bench.host().image(), kHeaderBytes); }
};
} // namespace

TEST(SkipMx31, ProgramListLeavesTheReserveOut)
{
    Mx31Rig r;
    const auto& calls = r.bench.host().list_calls();
    ASSERT_EQ(calls.size(), 2049u);
    for (u32 i = 0; i < 2048; ++i)
        EXPECT_EQ(calls[i], (sim::ListCall{1, i, i < 2004 || i >= 2044})) << i;
    EXPECT_EQ(calls.back(), sim::kCommit);
    EXPECT_EQ(r.s->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(r.s->NumBlocksReadGet(), 2048u);
}

TEST(SkipMx31, MapsSkipFromTheBottomAndCountTheTopDown)
{
    Mx31Rig r;
    const BadBlocks bad = {{{2046}, {3, 2000}, {2044, 2045, 2047}, {}}};
    ASSERT_FALSE(r.power_up(bad));
    // The example of the bad block 2046.
    EXPECT_EQ(r.at(2047, 0), 2047u);
    EXPECT_EQ(r.at(2046, 0), 2045u);
    EXPECT_EQ(r.at(2045, 0), 2044u);
    EXPECT_EQ(r.at(2044, 0), 2043u);
    for (int s = 0; s < 4; ++s)
        for (u32 logical : {0u, 2u, 3u, 1999u, 2000u, 2003u, 2004u, 2030u, 2043u, 2044u, 2047u})
            EXPECT_EQ(r.at(logical, s), ModelBlock(logical, SetOf(bad[static_cast<std::size_t>(s)]), r.g))
                << "logical " << logical << " socket index " << s;
}

TEST(SkipMx31, HeaderCopiesPatchedPerSocket)
{
    Mx31Rig r;
    const BadBlocks bad = {{{}, {4, 2046}, {100, 101, 2047}, {1, 2, 3, 2044}}};
    ASSERT_FALSE(r.power_up(bad));
    Window top(r.g, 2045);
    std::array<Bytes, 4> copies;
    for (u32 page = 0; page < 8; ++page) {
        const Handed h = PageOf(*r.s, top, 2045, page);
        ASSERT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        for (int s = 0; s < 4; ++s) {
            const Bytes got = h.of(s, 2112);
            copies[static_cast<std::size_t>(s)].insert(copies[static_cast<std::size_t>(s)].end(), got.begin(), got.end());
        }
    }
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(copies[static_cast<std::size_t>(s)], ModelCopy(r.header(), SetOf(bad[static_cast<std::size_t>(s)]), r.g))
            << "socket index " << s;

    using qnrtest::At;
    using qnrtest::EntryAt;
    const Bytes& c2 = copies[2];
    EXPECT_EQ(qnrtest::Le32(c2, At(52)), 2006u); // logical 2004 past bad 100 and 101
    EXPECT_EQ(qnrtest::Le32(c2, At(68)), 3u);
    EXPECT_EQ(qnrtest::Le32(c2, EntryAt(1)), 102u);
    EXPECT_EQ(qnrtest::Le32(c2, EntryAt(2)), 150u);        // not in use: as the image has it
    EXPECT_EQ(qnrtest::Le32(c2, EntryAt(3)), 0xFFFFFFFFu); // the reserve has no blocks
    EXPECT_EQ(qnrtest::Le32(c2, EntryAt(4)), 2045u);       // 2047 bad: counted down from 2046
    EXPECT_EQ(qnrtest::Le32(c2, EntryAt(5)), 5000u);       // beyond the device: as the image has it
    EXPECT_EQ(qnrtest::Le32(copies[3], EntryAt(6)), 0u);
    EXPECT_EQ(qnrtest::Le32(copies[3], EntryAt(0)), 8u);

    // Every top block hands the same copies; page 8 of a top block and the blocks below are
    // the image's.
    for (u32 block : {2044u, 2047u}) {
        Window w(r.g, block);
        EXPECT_EQ(PageOf(*r.s, w, block, 3).of(1, 2112), Bytes(copies[1].begin() + 3 * 2112, copies[1].begin() + 4 * 2112));
        const Handed h = PageOf(*r.s, w, block, 8);
        EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(h.of(0, 2112), w.page_bytes_of(8));
    }
    Window below(r.g, 2043);
    const Handed h = PageOf(*r.s, below, 2043, 0);
    EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(h.of(3, 2112), below.page_bytes_of(0));
}

TEST(SkipMx31, EachPowerUpPatchesFromTheImage)
{
    Mx31Rig r;
    ASSERT_FALSE(r.power_up({{{10}, {10}, {10}, {10}}}));
    const BadBlocks bad = {{{}, {7}, {2047}, {1}}};
    ASSERT_FALSE(r.power_up(bad));
    Window top(r.g, 2047);
    const Handed h = PageOf(*r.s, top, 2047, 0);
    for (int s = 0; s < 4; ++s) {
        const Bytes copy = ModelCopy(r.header(), SetOf(bad[static_cast<std::size_t>(s)]), r.g);
        EXPECT_EQ(h.of(s, 2112), Bytes(copy.begin(), copy.begin() + 2112)) << "socket index " << s;
    }
}

TEST(SkipMx31, RejectedSocketStopsBeforeMapping)
{
    Mx31Rig r;
    r.bench.host().set_fail_policy(sim::FailPolicy::Stop);
    EXPECT_TRUE(r.power_up({{{0}, {}, {}, {}}})); // block 0 bad
    EXPECT_EQ(r.at(5, 1), 0xFFFFFFFFu);
}

TEST(SkipMx31, Refusals)
{
    struct Case {
        const char* what;
        Geometry g;
        u32 work_space;
        bool signature;
        std::size_t image_cut;
        u32 code;
        const char* message; // null: none
    };
    const Geometry build_device = reservetest::LargePage(8, 2048, 9);
    Geometry wide = build_device;
    wide.spare_words = 128; // this build's device
    const Case cases[] = {
        {"this build's page", wide, 0, true, 0, 553, "Page Size is not supported"},
        {"small work space", build_device, 5 * kHeaderBytes - 1, true, 0, 545,
         "Work Space not large enough, check Database !!!"},
        {"short image", build_device, 0, true, 1, 552, "Image Error: QNR block could not be read."},
        {"no signature", build_device, 0, false, 0, 40, nullptr},
    };
    for (const Case& c : cases) {
        Bytes image = HeaderImage(build_device, kHeaderBytes, 16, kEntries);
        if (!c.signature)
            image[image.size() - kHeaderBytes + 3] = 0x41;
        image.resize(image.size() - c.image_cut);
        SchemeBench bench;
        bench.host().set_image(std::move(image));
        if (c.work_space)
            bench.settings().set_number("sim.work_space", c.work_space);
        auto s = bench.construct(kId, c.g);
        const sim::HostError e = host_error([&] { s->Initialize(); });
        ExpectError(e, c.code, kFile, c.message ? c.message : "", c.what);
        EXPECT_EQ(e.has_message(), c.message != nullptr) << c.what;
    }
}

TEST(SkipMx31, MapMemoryRefused)
{
    // The base takes its lists first; then the four maps, of which the last is refused.
    u32 base_allocs = 0;
    {
        SchemeBench probe;
        auto base = probe.construct(1, Mx31());
        const u32 before = probe.host().alloc_count();
        base->Initialize();
        base_allocs = probe.host().alloc_count() - before;
    }
    SchemeBench bench;
    bench.host().set_image(HeaderImage(Mx31(), kHeaderBytes, 16, kEntries));
    auto s = bench.construct(kId, Mx31());
    bench.settings().set_number("sim.alloc_fail_at", bench.host().alloc_count() + base_allocs + 4);
    ExpectError(host_error([&] { s->Initialize(); }), 553, kFile, "Malloc is not successful.", "map");
}

TEST(SkipMx31, MarkerOffsetSetting)
{
    {
        SchemeBench bench;
        bench.settings().set_number("Bad Block Marker Offset", 1);
        EXPECT_EQ(bench.construct(kId, Mx31())->GetBadBlockMarkOffset(), 48u);
    }
    {
        SchemeBench bench;
        bench.settings().set_number("Bad Block Marker Offset", 2);
        EXPECT_EQ(bench.construct(kId, Mx31())->GetBadBlockMarkOffset(), 0u);
    }
    Geometry large = Mx31();
    large.page_size = 4096;
    large.spare_words = 224;
    SchemeBench bench;
    bench.settings().set_number("Bad Block Marker Offset", 1);
    ExpectError(host_error([&] { bench.construct(kId, large).reset(); }), 553, kFile,
                "Invalid setting for \"BB Marker Offset\"", "offset");
}

TEST(SkipMx31, ReturnsItsMemory)
{
    ExpectReturnsMemory(kId, Mx31(), HeaderImage(Mx31(), kHeaderBytes, 16, kEntries),
                        "BBMgr_Skip_MX31: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}
