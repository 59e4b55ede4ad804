// Mark pages of a block and the special bad-block-mark descriptor, evaluated against the spare
// areas of four simulated devices.
#include <gtest/gtest.h>

#include "core/vuvaraz_rig.h"
#include "sim/AddressMap.h"

using namespace vuvtest;

TEST(VuvArazMarks, MarkPagesFollowTheOptionWord)
{
    struct Case {
        u32 reserved4;
        std::vector<int> pages;
    };
    const Case cases[] = {
        {0x2050, {0, 1, 63}}, // this build
        {0x0000, {0, 1}},
        {0x0030, {62, 63}},
        {0x2070, {0, 1, 62, 63}},
        {0x0040, {0}},
    };
    for (const Case& c : cases) {
        RigConfig config;
        config.device = [&c](sim::TestDevice& d) { d.parms().reserved4 = c.reserved4; };
        Rig rig(config);
        std::vector<int> pages;
        for (int n = 0; n < rig.alg().GetBBMarkPages(5); ++n)
            pages.push_back(rig.alg().GetRealBBMarkPage(5, n));
        EXPECT_EQ(pages, c.pages) << std::hex << c.reserved4;
    }
    Rig rig;
    EXPECT_EQ(rig.alg().GetRealBBMarkPage(0, 4), 4);
    EXPECT_NE(rig.dbg().text().find("GetRealBBMarkPage non right condition met!\n"), std::string::npos);
}

namespace {
// 8 pages of 64 + 8 bytes per block, 8-bit bus.
const sim::TestDeviceShape kSmallPages{16, 8, 64, 8, 8, 4};
constexpr u32 kBlock = 2, kPage = 1;

// Gives socket s's page spare bytes (offset, value).
void spare(Rig& rig, int s, std::vector<std::pair<u32, u8>> bytes)
{
    std::vector<u8> page(64 + 8, 0xFF);
    for (const auto& [offset, value] : bytes)
        page[64 + offset] = value;
    rig.nand(s).load_page(kBlock, kPage, page);
}

// Reads the page from the first spare word on, as the scan does, and evaluates the descriptor
// against compare value `value`.
u16 evaluate(Rig& rig, std::vector<u16> descriptor, u32 limit = 8, u16 value = 0xFFFF)
{
    NANDHardwareAPI& bus = *rig.alg().m_NandApi_p;
    const u32 row = kBlock * 8 + kPage;
    bus.CmdWrite(0x00);
    for (u32 b : {64u, 0u, row, row >> 8, row >> 16})
        bus.AddrWrite(static_cast<u16>(b & 0xFF));
    bus.CmdWrite(0x30);
    rig.alg().BusyWait(10, AlgorithmTypes::READ, 0, true);
    bus.CmdWrite(0x00);
    hw::Reg16(sim::addr::COMPARE_MASK).write(0xFF00);
    hw::Reg16(sim::addr::COMPARE).write(value);
    rig.trace(true);
    return rig.alg().SpecialBBmarkCompare(descriptor.data(), limit);
}

RigConfig small_pages()
{
    RigConfig c;
    c.shape = kSmallPages;
    return c;
}
} // namespace

TEST(VuvArazMarks, LowBytesCombinedByAnd)
{
    // Bad only where both spare bytes 0 and 5 differ from 0xFF.
    Rig rig(small_pages());
    rig.init_and_select();
    spare(rig, 0, {{0, 0x00}, {5, 0x00}});
    spare(rig, 1, {{0, 0x00}});
    spare(rig, 2, {{5, 0x00}});
    EXPECT_EQ(evaluate(rig, {3, 0, 0, 0, 0, 3, 15}), 0x1);
    EXPECT_EQ(reads(rig.nand(3)), 6);
    EXPECT_EQ(hw::Reg16(sim::addr::COMPARE_MASK).read(), 0xFF00); // restored
    EXPECT_EQ(hw::Reg16(sim::addr::COMPARE).read(), 0xFFFF);
}

TEST(VuvArazMarks, AFirstAndCodeThatMatchesEverywhereEndsTheWalk)
{
    Rig rig(small_pages());
    rig.init_and_select();
    spare(rig, 2, {{5, 0x00}});
    EXPECT_EQ(evaluate(rig, {3, 0, 0, 0, 0, 3, 15}), 0);
    EXPECT_EQ(reads(rig.nand(2)), 1); // byte 5 is not read
}

// Whole words compared: an erased byte of the 8-bit bus reads as the word 0x00FF.
TEST(VuvArazMarks, WholeWordsCombinedByAndThenOr)
{
    {
        Rig rig(small_pages());
        rig.init_and_select();
        EXPECT_EQ(evaluate(rig, {1, 2, 15}, 8, 0x00FF), 0);
        EXPECT_EQ(reads(rig.nand(0)), 1);
    }
    Rig rig(small_pages());
    rig.init_and_select();
    spare(rig, 1, {{0, 0x7F}});
    spare(rig, 2, {{1, 0x00}});
    EXPECT_EQ(evaluate(rig, {1, 2, 15}, 8, 0x00FF), 0x2 | 0x4);
    EXPECT_EQ(reads(rig.nand(0)), 2);
}

TEST(VuvArazMarks, ADescriptorWithoutCompareCodesFindsNothing)
{
    Rig rig(small_pages());
    rig.init_and_select();
    spare(rig, 0, {{0, 0x00}, {1, 0x00}});
    EXPECT_EQ(evaluate(rig, {0, 0, 15}), 0);
    EXPECT_EQ(reads(rig.nand(0)), 2);
}

TEST(VuvArazMarks, TheWalkEndsAtItsLimit)
{
    // No end code within the spare area's 8 words: the walk reads those and stops.
    Rig rig(small_pages());
    rig.init_and_select();
    spare(rig, 0, {{0, 0x00}});
    std::vector<u16> list(12, 0);
    list.push_back(2);
    list.push_back(15);
    EXPECT_EQ(evaluate(rig, list, 8), 0);
    EXPECT_EQ(reads(rig.nand(0)), 8);
}

TEST(VuvArazMarks, MatchModeFindsTheFlagValueInActiveSockets)
{
    RigConfig c = small_pages();
    c.settings.set_number("Bad Block Flag Type", 1);
    c.settings.set_number("Special BB flag", 0x5A);
    Rig rig(c);
    rig.init_and_select();
    spare(rig, 0, {{0, 0x5A}});
    spare(rig, 1, {{0, 0x5A}});
    spare(rig, 2, {{0, 0x00}});
    rig.host().SocketStateSet(SKT_STATE_DISABLED, socket_number(1));
    EXPECT_EQ(evaluate(rig, {4, 15}), 0x1);
}
