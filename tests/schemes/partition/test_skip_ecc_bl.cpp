// Id 261: the boot loader's first page carries, per socket, the low bytes of the device blocks
// of logical blocks 1 .. 32 and a SmartMedia code per 256 bytes; every other page is the image's.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "schemes/skip/skip_checks.h"
#include "support/HostErrors.h"
#include "support/SchemeRig.h"
#include "support/SmartMediaModel.h"

using skiptest::ImageWindow;
using slottest::set_slots;
using slottest::Slot;
using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::host_error;

namespace {
constexpr u32 kMain = 2048, kPage = 2176;

struct Rig : testsupport::SchemeRig<> {
    Rig(const std::vector<Slot>& slots, const Geometry& g = {})
    {
        set_slots(bench.settings(), slots);
        scheme = bench.construct(261, g);
        scheme->Initialize();
    }
    // Page 0 of block 0 as handed to each socket, with the window's page 0 main area of `fill`.
    std::array<std::vector<u8>, 4> page0(ImageWindow& window, u8 fill)
    {
        std::fill_n(window.page(0, 0), kMain, fill);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[4] = {};
        scheme->PageDataGet(0, 0, mode, data, window.info());
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        std::array<std::vector<u8>, 4> pages;
        for (std::size_t s = 0; s < 4; ++s)
            pages[s].assign(data[s], data[s] + kPage);
        return pages;
    }
};

// The page a socket must get: the main area of `fill` with `list` at bytes 8 .., the codes of
// the eight sections at spare 4j .. 4j + 2, every other spare byte 0xFF.
std::vector<u8> Expected(u8 fill, const std::vector<u8>& list)
{
    std::vector<u8> page(kPage, 0xFF);
    std::fill_n(page.begin(), kMain, fill);
    std::copy(list.begin(), list.end(), page.begin() + 8);
    for (unsigned j = 0; j < 8; ++j) {
        const std::array<u8, 3> code = testsupport::SmartMediaModel(std::span<const u8>(page).subspan(256 * j, 256));
        std::copy(code.begin(), code.end(), page.begin() + kMain + 4 * j);
    }
    return page;
}

std::vector<u8> Ascending(u8 first)
{
    std::vector<u8> list(32);
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i] = static_cast<u8>(first + i);
    return list;
}
} // namespace

TEST(SkipEccBl, ListOfLogicalBlocksOneToThirtyTwo)
{
    Rig rig({{0, 99, 90}});
    ASSERT_FALSE(rig.power_up(BadBlocks{{{}, {}, {3}, {}}}));
    ImageWindow window(*rig.scheme, 2);
    const auto pages = rig.page0(window, 0xFF);
    std::vector<u8> moved = Ascending(1);
    for (std::size_t i = 2; i < moved.size(); ++i)
        ++moved[i]; // logical 3 and behind one block further on
    for (std::size_t s = 0; s < 4; ++s)
        EXPECT_EQ(pages[s], Expected(0xFF, s == 2 ? moved : Ascending(1))) << s;
    EXPECT_EQ(std::vector<u8>(pages[0].begin() + 8, pages[0].begin() + 12), (std::vector<u8>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<u8>(pages[2].begin() + 8, pages[2].begin() + 12), (std::vector<u8>{1, 2, 4, 5}));
    // An all-0xFF main area: only section 0, which holds the list, has a code other than FF FF FF.
    for (unsigned j = 1; j < 8; ++j)
        EXPECT_EQ(std::vector<u8>(pages[0].begin() + kMain + 4 * j, pages[0].begin() + kMain + 4 * j + 3),
                  (std::vector<u8>{0xFF, 0xFF, 0xFF}));

    // The image's spare bytes are not used; the main area is.
    std::fill_n(window.page(0, 0) + kMain, kPage - kMain, u8{0x00});
    EXPECT_EQ(rig.page0(window, 0x5A)[1], Expected(0x5A, Ascending(1)));
}

// Block numbers keep their low 8 bits.
TEST(SkipEccBl, LowBytesOfTheDeviceBlocks)
{
    std::vector<u32> bad;
    for (u32 b = 5; b < 300; ++b)
        bad.push_back(b);
    Rig rig({{0, 2047, 20}}, testsupport::WithMaxBad(400));
    ASSERT_FALSE(rig.power_up(BadBlocks{{bad, bad, bad, bad}}));
    ImageWindow window(*rig.scheme, 2);
    const auto pages = rig.page0(window, 0x00);
    std::vector<u8> list(32);
    for (u32 i = 0; i < 32; ++i) // logical 1 .. 4 in place, 5 and behind from device block 300 on
        list[i] = static_cast<u8>(i + 1 < 5 ? i + 1 : 300 + (i + 1 - 5));
    EXPECT_EQ(pages[3][12], 0x2C); // logical 5 on device block 300
    for (std::size_t s = 0; s < 4; ++s)
        EXPECT_EQ(pages[s], Expected(0x00, list)) << s;
}

// Logical blocks in no partition have no device block: their list bytes stay 0xFF.
TEST(SkipEccBl, BlocksInNoPartition)
{
    Rig rig({{0, 15, 10}, {20, 29, 5}});
    ASSERT_FALSE(rig.power_up(BadBlocks{}));
    ImageWindow window(*rig.scheme, 2);
    std::vector<u8> list(32, 0xFF);
    for (u32 i = 0; i < 32; ++i)
        if (i + 1 <= 15 || (i + 1 >= 20 && i + 1 <= 29))
            list[i] = static_cast<u8>(i + 1);
    EXPECT_EQ(rig.page0(window, 0x00)[0], Expected(0x00, list));
}

TEST(SkipEccBl, OtherPagesAreTheImagesInOneBuffer)
{
    Rig rig({{0, 99, 90}});
    ASSERT_FALSE(rig.power_up(BadBlocks{{{}, {}, {3}, {}}}));
    ImageWindow window(*rig.scheme, 2);
    for (const auto& [block, page] : {std::pair{0u, 1u}, std::pair{1u, 0u}}) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        u8* data[4] = {};
        rig.scheme->PageDataGet(block, page, mode, data, window.info());
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
        const u8* want = window.page(block, page);
        EXPECT_EQ(std::vector<u8*>(data, data + 4), std::vector<u8*>(4, const_cast<u8*>(want)));
    }
}

TEST(SkipEccBl, RefusesPagesItsLayoutCannotHold)
{
    Geometry big;
    big.page_size = 4096;
    big.spare_words = 224;
    Geometry wide;
    wide.page_size = 1024;
    wide.spare_words = 32;
    wide.dev_width_bits = 16;
    for (const Geometry& g : {big, wide}) {
        testsupport::SchemeBench bench;
        set_slots(bench.settings(), {{0, 99, 90}});
        auto scheme = bench.construct(261, g);
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Page Size is not supported");
    }
}
