// Id 160: the QMP partitions with a per-socket flash bad-block table page in page 0 of every
// block from the last used partition's Start on: the 2-bit table in chunk 0's main area, "Bbt0"
// and version 1, and the NFC Reed-Solomon parity of chunk 0 (worked out here by long division).
#include <gtest/gtest.h>

#include <algorithm>

#include "support/HostErrors.h"
#include "tests/schemes/controller_ecc/table_page_models.h"

using namespace gmpftest;
using tablemodel::linbbt_page;
using testsupport::host_error;

namespace {
constexpr u32 kId = 160;

std::vector<u16> mark_list(BadBlockMgr& scheme)
{
    const u16* d = scheme.GetSpecialBBmark();
    return d ? std::vector<u16>(d, d + 64) : std::vector<u16>{};
}
} // namespace

TEST(NfcLinBbt, TablePagePerSocket)
{
    GmpfRig rig(kId, {{0, 99, 90}, {1000, 2047, 1000}});
    rig.init();
    // Socket 3's bad block 0 fails it in the base's evaluation; its page is built all the same.
    ASSERT_FALSE(rig.power_up(BadBlocks{{{}, {5, 13}, {1, 2, 3}, {0, 0x7FF}}}));
    const auto pages = page0_per_socket(*rig.scheme, rig.g, 1000, BadBlockMgr::DATA_MODE_PER_SOCKET);
    // No bad block: the parity of the blank table.
    EXPECT_EQ(range_of(pages[0], 512, 528),
              (Page{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
    EXPECT_EQ(pages[1][1], 0xF3);
    EXPECT_EQ(pages[1][3], 0xF3);
    EXPECT_EQ(pages[2][0], 0x03);
    EXPECT_EQ(pages[3][0], 0xFC);
    EXPECT_EQ(pages[3][511], 0x3F);
    const std::array<std::vector<u32>, 4> listed{{{}, {5, 13}, {1, 2, 3}, {0, 0x7FF}}};
    for (std::size_t s = 0; s < 4; ++s)
        EXPECT_EQ(pages[s], linbbt_page(listed[s])) << s;
    EXPECT_EQ(rig.scheme->FillBadBlocksWithZeros(), 1);
}

// Partition 2 at 2040 .. 2047 with Length 8: page 0 of each of its blocks is the table page,
// its other pages and every block below are the image's. A bad block there leaves the partition
// short: that socket is failed, and its last block has no device block, which the translation
// lets pass for the socket out of use; a block without a device block in a socket in use is
// error 40.
TEST(NfcLinBbt, EveryBlockFromTheLastPartitionsStart)
{
    GmpfRig rig(kId, {{0, 15, 10}, {2040, 2047, 8}});
    rig.init();
    ASSERT_FALSE(rig.power_up(BadBlocks{{{}, {}, {}, {2042}}}));
    for (u32 b = 2040; b < 2048; ++b) {
        const auto pages = page0_per_socket(*rig.scheme, rig.g, b, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(pages[1], linbbt_page({})) << b;
        EXPECT_EQ(pages[3], linbbt_page({2042})) << b;
    }
    // Socket 3's blocks move on by one behind 2042: logical 2047 has no device block there.
    EXPECT_EQ(rig.at(2043), (std::array<u32, 4>{2043, 2043, 2043, 2044}));
    EXPECT_EQ(rig.at(2047), (std::array<u32, 4>{2047, 2047, 2047, 2048}));
    EXPECT_EQ(host_error([&] { rig.at(100); }).code(), 40u);
    for (const auto& [block, page] : {std::pair{2040u, 1u}, std::pair{15u, 0u}, std::pair{0u, 0u}}) {
        BlockWindow w(rig.g, block);
        const PageData d = page_data(*rig.scheme, w, block, page);
        EXPECT_EQ(d.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(d.data[0], w.page_p(rig.g, page));
    }
    EXPECT_TRUE(rig.posted("Not enough blocks in partition 1 on DUT1 \n"));
    EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x08, 0, 1}}));
}

// Only partition 1 in use: no block carries a table page.
TEST(NfcLinBbt, OnlyPartitionOneWritesNoTable)
{
    GmpfRig rig(kId, {{0, 2047, 2000}});
    rig.init();
    ASSERT_FALSE(rig.power_up(BadBlocks{}));
    for (u32 b : {0u, 1999u}) {
        BlockWindow w(rig.g, b);
        EXPECT_EQ(page_data(*rig.scheme, w, b, 0).mode, BadBlockMgr::DATA_MODE_GANG);
    }
}

// Program list 1: every block out, the data blocks in, never committed.
TEST(NfcLinBbt, SelectsDataWithoutCommit)
{
    GmpfRig rig(kId, {{0, 15, 3}, {20, 29, 2}});
    rig.init();
    std::vector<sim::ListCall> want;
    for (u32 b = 0; b < 2048; ++b)
        want.push_back({1, b, false});
    for (u32 b : {0u, 1u, 2u, 20u, 21u})
        want.push_back({1, b, true});
    EXPECT_EQ(rig.bench.host().list_calls(), want);
    EXPECT_EQ(rig.bench.host().commits(), 0);
}

// A logical block that no partition maps, in any socket, is error 40; so is a page beyond the
// block or a block beyond the device.
TEST(NfcLinBbt, ErrorFortyOutsideThePartitions)
{
    GmpfRig rig(kId, {{0, 15, 10}, {20, 29, 5}});
    rig.init();
    ASSERT_FALSE(rig.power_up(BadBlocks{{{}, {3}, {}, {}}}));
    EXPECT_EQ(rig.at(5), (std::array<u32, 4>{5, 6, 5, 5}));
    EXPECT_EQ(host_error([&] { rig.at(17); }).code(), 40u);
    BlockWindow w(rig.g, 0);
    EXPECT_EQ(host_error([&] { page_data(*rig.scheme, w, 0, 64); }).code(), 40u);
    EXPECT_EQ(host_error([&] { page_data(*rig.scheme, w, 2048, 0); }).code(), 40u);
}

// A socket over the maximum of bad blocks is failed; the others get their pages.
TEST(NfcLinBbt, SocketOverTheMaximumFails)
{
    std::vector<u32> many;
    for (u32 b = 100; b < 141; ++b)
        many.push_back(b);
    GmpfRig rig(kId, {{0, 15, 10}, {100, 2047, 1000}});
    rig.init();
    EXPECT_FALSE(rig.power_up(BadBlocks{{{}, many, {}, {}}}));
    ASSERT_FALSE(rig.bench.host().failures().empty());
    EXPECT_EQ(rig.bench.host().failures()[0], (sim::FailRecord{AlgorithmTypes::READ, 0x02, 0, 1}));
    const auto pages = page0_per_socket(*rig.scheme, rig.g, 100, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(pages[0], linbbt_page({}));
}

TEST(NfcLinBbt, SixteenBitBus)
{
    Geometry g;
    g.page_size = 1024;
    g.spare_words = 32;
    g.dev_width_bits = 16;
    GmpfRig rig(kId, {{0, 15, 10}, {500, 2047, 100}}, {}, g);
    rig.init();
    ASSERT_FALSE(rig.power_up(BadBlocks{{{}, {}, {6}, {}}}));
    const auto pages = page0_per_socket(*rig.scheme, g, 600, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(pages[2], linbbt_page({6}, 2112, true));
    EXPECT_EQ(range_of(pages[0], 512, 518), (Page{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01}));
    std::vector<u16> want(64, 0);
    want[0] = want[5] = 1;
    want[6] = 15;
    EXPECT_EQ(mark_list(*rig.scheme), want);
}

TEST(NfcLinBbt, MarkListOnTheByteBus)
{
    GmpfRig rig(kId, {{0, 15, 10}});
    rig.init();
    std::vector<u16> want(64, 0);
    want[0] = want[53] = 3;
    want[54] = 15;
    EXPECT_TRUE(rig.scheme->HasSpecialBBmark());
    EXPECT_EQ(mark_list(*rig.scheme), want);
}

TEST(NfcLinBbt, RefusedSettingsAndDevices)
{
    struct Case {
        std::vector<Slot> slots;
        u32 dev_blocks;
        const char* message;
    };
    const Case cases[] = {
        {{{0, 2048, 10}}, 2048, "Partition End Address exceeds device size."},
        {{{0, 15, 10}, {2049, 0xFFFFFFFF, 1}}, 2048, "Partition Start Address is invalid value."},
        {{{0, 15, 10}, {2040, 2047, 9}}, 2048, "Partition Length is invalid value."},
        {{{0, 15, 10}}, 4096, "BBTable format is wrong."},
    };
    for (const Case& c : cases) {
        Geometry g;
        g.dev_blocks = g.img_blocks = c.dev_blocks;
        GmpfRig rig(kId, c.slots, {}, g);
        const sim::HostError e = host_error([&] { rig.init(); });
        EXPECT_EQ(e.code(), 553u) << c.message;
        EXPECT_EQ(e.message(), c.message);
    }
}

// A map or a table page the host has no memory for ends Initialize.
TEST(NfcLinBbt, HostMemoryRefused)
{
    for (u32 n = 1; n <= 8; ++n) {
        GmpfRig rig(kId, {{0, 15, 10}});
        rig.bench.settings().set_number("sim.alloc_fail_at", rig.bench.host().alloc_count() + n);
        const sim::HostError e = host_error([&] { rig.init(); });
        EXPECT_EQ(e.code(), 553u) << n;
        EXPECT_EQ(e.message(), "No Enough memory allocated\n") << n;
    }
}
