// Skip with QNR (id 84): the skip from the bottom and the four header blocks from the top, the
// per-socket header pages with their patched fields and chunk codes, and what Initialize refuses.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "support/HostErrors.h"
#include "support/SchemeBench.h"
#include "tests/schemes/patched_boot/qnr_model.h"
#include "tests/schemes/reserved_area/reserve_bench.h"

using reservetest::ExpectError;
using reservetest::PhysicalOf;
using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::host_error;
using testsupport::SchemeBench;

namespace {
constexpr u32 kId = 84;
const char* const kFile = "..\\BBMgr_Skip_QNR";
constexpr std::size_t kPage = 2048 + 128;

// This build's device with at most 4 bad blocks: N = 2044, header blocks 2040 .. 2043.
Geometry Device() { return testsupport::WithMaxBad(4); }

// One image block whose page 0 carries a QNR header, and its window.
struct HeaderBlock {
    HeaderBlock(u32 block, const std::vector<u32>& entries, u32 field52, u32 entry15)
        : bytes(std::size_t{64} * kPage)
    {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<u8>(i * 7 + (i >> 9) + block);
        std::vector<u8> p(bytes.begin(), bytes.begin() + kPage);
        qnrtest::PutLe32(p, 0, 0x400DB1B1);
        qnrtest::PutLe32(p, qnrtest::At(52), field52);
        for (u32 j = 0; j < 15; ++j)
            qnrtest::PutLe32(p, qnrtest::EntryAt(j), j < entries.size() ? entries[j] : 0);
        qnrtest::PutLe32(p, qnrtest::EntryAt(15), entry15);
        std::copy(p.begin(), p.end(), bytes.begin());
        info.beg_data_p = bytes.data();
        info.buf_last = bytes.data() + bytes.size() - 1;
        info.set_img_offset(u64{block} * bytes.size());
        info.start_sector = block;
        info.num_sectors = 1;
    }
    std::vector<u8> page(u32 p) const
    {
        return {bytes.begin() + static_cast<std::ptrdiff_t>(p * kPage), bytes.begin() + static_cast<std::ptrdiff_t>((p + 1) * kPage)};
    }
    std::vector<u8> bytes;
    ImagePageInfo info;
};

struct Handed {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    std::array<u8*, 4> data{};
};
Handed PageOf(BadBlockMgr& s, HeaderBlock& image, u32 block, u32 page)
{
    Handed h;
    s.PageDataGet(block, page, h.mode, h.data.data(), image.info);
    return h;
}

std::set<u32> SetOf(const std::vector<u32>& v) { return {v.begin(), v.end()}; }

struct PoweredUp {
    explicit PoweredUp(const BadBlocks& bad, Geometry g = Device()) : s(bench.construct(kId, g))
    {
        s->Initialize();
        SchemeBench::report(*s, bad);
        EXPECT_FALSE(s->BadBlocksReadNotify());
    }
    SchemeBench bench;
    testsupport::SchemePtr<> s;
};
} // namespace

TEST(SkipQnr, BottomSkipAndTopHeaderBlocks)
{
    PoweredUp p({{{}, {2047}, {100}, {100, 2045, 2046}}});
    EXPECT_EQ(p.s->NumBlocksProgGet(), 2044u);
    EXPECT_EQ(p.s->NumBlocksReadGet(), 2040u);
    struct Case {
        u32 logical;
        std::array<u32, 4> physical;
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0}},
        {99, {99, 99, 99, 99}},
        {100, {100, 100, 101, 101}},
        {2039, {2039, 2039, 2040, 2040}},
        {2040, {2044, 2043, 2044, 2042}},
        {2042, {2046, 2045, 2046, 2044}},
        {2043, {2047, 2046, 2047, 2047}},
    };
    for (const Case& c : cases)
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(PhysicalOf(*p.s, c.logical, s), c.physical[static_cast<std::size_t>(s)])
                << "logical " << c.logical << " socket index " << s;
}

TEST(SkipQnr, HeaderPagePatchedPerSocket)
{
    const BadBlocks bad = {{{}, {2047}, {100}, {5, 100, 2045}}};
    PoweredUp p(bad);
    // Entries 0 .. 2 rise, entry 3 lies beyond the device and entry 4 ends the rise.
    HeaderBlock image(2040, {5, 100, 120, 3000, 1}, 150, 2046);
    const Handed h = PageOf(*p.s, image, 2040, 0);
    ASSERT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (int s = 0; s < 4; ++s) {
        const std::vector<u8> got(h.data[static_cast<std::size_t>(s)], h.data[static_cast<std::size_t>(s)] + kPage);
        EXPECT_EQ(got, qnrtest::PatchedHeader(image.page(0), SetOf(bad[static_cast<std::size_t>(s)]), 2048))
            << "socket index " << s;
    }
    using qnrtest::At;
    using qnrtest::EntryAt;
    using qnrtest::Le32;
    const auto page = [&](int s) { return std::vector<u8>(h.data[static_cast<std::size_t>(s)], h.data[static_cast<std::size_t>(s)] + kPage); };
    // No bad block: the fields keep their values and the count is 0.
    EXPECT_EQ(Le32(page(0), At(52)), 150u);
    EXPECT_EQ(Le32(page(0), At(68)), 0u);
    EXPECT_EQ(Le32(page(0), EntryAt(15)), 2046u);
    // Bad block 100 moves the field and the entries of 100 and more up by one.
    EXPECT_EQ(Le32(page(2), At(52)), 151u);
    EXPECT_EQ(Le32(page(2), At(68)), 1u);
    EXPECT_EQ(Le32(page(2), EntryAt(0)), 5u);
    EXPECT_EQ(Le32(page(2), EntryAt(1)), 101u);
    EXPECT_EQ(Le32(page(2), EntryAt(2)), 121u);
    EXPECT_EQ(Le32(page(2), EntryAt(3)), 3000u);
    // Bad 2047: entry 15 is counted down from the top.
    EXPECT_EQ(Le32(page(1), EntryAt(15)), 2045u);
    EXPECT_EQ(Le32(page(3), EntryAt(0)), 6u);
    EXPECT_EQ(Le32(page(3), EntryAt(15)), 2046u); // its bad 2045 lies below
    // The image keeps its page; other pages and other blocks go to every socket alike.
    EXPECT_EQ(Le32(image.page(0), At(52)), 150u);
    for (u32 pg : {1u, 63u})
        EXPECT_EQ(PageOf(*p.s, image, 2040, pg).mode, BadBlockMgr::DATA_MODE_GANG);
    HeaderBlock below(2039, {}, 0, 0);
    EXPECT_EQ(PageOf(*p.s, below, 2039, 0).mode, BadBlockMgr::DATA_MODE_GANG);
}

TEST(SkipQnr, OnlyRisingEntriesArePatched)
{
    const BadBlocks bad = {{{0}, {}, {}, {}}};
    PoweredUp p(bad);
    HeaderBlock image(2043, {5, 9, 9, 20}, 0, 0xFFFFFFFF);
    const Handed h = PageOf(*p.s, image, 2043, 0);
    const std::vector<u8> got(h.data[0], h.data[0] + kPage);
    EXPECT_EQ(qnrtest::Le32(got, qnrtest::EntryAt(0)), 6u);
    EXPECT_EQ(qnrtest::Le32(got, qnrtest::EntryAt(1)), 10u);
    EXPECT_EQ(qnrtest::Le32(got, qnrtest::EntryAt(2)), 9u);
    EXPECT_EQ(qnrtest::Le32(got, qnrtest::EntryAt(3)), 20u);
    EXPECT_EQ(qnrtest::Le32(got, qnrtest::EntryAt(15)), 0xFFFFFFFFu); // beyond the device: as the image has it
    EXPECT_EQ(got, qnrtest::PatchedHeader(image.page(0), {0}, 2048));
}

TEST(SkipQnr, ReadsUnpatchedImagePages)
{
    PoweredUp p({{{7}, {}, {}, {}}});
    HeaderBlock image(2040, {1, 2}, 3, 4);
    u8* dest = nullptr;
    p.s->PageDataGetRead(2040, 0, dest, image.info);
    EXPECT_EQ(dest, image.bytes.data());
}

TEST(SkipQnr, MarkDescriptor)
{
    PoweredUp p({});
    ASSERT_TRUE(p.s->HasSpecialBBmark());
    const u16* d = p.s->GetSpecialBBmark();
    ASSERT_NE(d, nullptr);
    std::vector<u16> expected(56, 0);
    expected[0] = 3;
    expected[53] = 3;
    expected[54] = 15;
    EXPECT_EQ(std::vector<u16>(d, d + 56), expected);
}

TEST(SkipQnr, InitializeRefusals)
{
    Geometry wide = Device();
    wide.dev_width_bits = 16;
    wide.page_size = 1024;
    wide.spare_words = 64;
    Geometry small = Device();
    small.page_size = 512;
    small.spare_words = 16;
    const std::pair<Geometry, const char*> cases[] = {
        {wide, "device data width specified niether 16 nor 8!?"},
        {small, "Page Size is not supported"},
    };
    for (const auto& [g, message] : cases) {
        SchemeBench bench;
        auto s = bench.construct(kId, g);
        ExpectError(host_error([&] { s->Initialize(); }), 553, kFile, message, message);
    }
}

TEST(SkipQnr, HostMemoryRefused)
{
    // Initialize takes the base lists, then the descriptor, then the four page buffers.
    u32 total = 0;
    {
        SchemeBench bench;
        auto s = bench.construct(kId, Device());
        const u32 before = bench.host().alloc_count();
        s->Initialize();
        total = bench.host().alloc_count() - before;
    }
    ASSERT_GE(total, 5u);
    for (u32 k = total - 4; k <= total; ++k) {
        SchemeBench bench;
        auto s = bench.construct(kId, Device());
        bench.settings().set_number("sim.alloc_fail_at", bench.host().alloc_count() + k);
        if (k == total - 4) {
            // No descriptor: the scan reads the marks its own way.
            s->Initialize();
            EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
        } else {
            ExpectError(host_error([&] { s->Initialize(); }), 553, kFile, "Allocation of QNR Failed.", "page buffer");
        }
    }
}
