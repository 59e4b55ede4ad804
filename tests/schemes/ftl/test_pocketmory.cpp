// Samsung PocketMory (id 111) through the registry: settings and their refusals, banks, the
// program list, the power-up's failures, block translation, and the pages it hands out.
#include <gtest/gtest.h>

#include <map>

#include "schemes/ftl/flashfx_bench.h"
#include "support/BlockWindow.h"
#include "support/HexBytes.h"
#include "support/HostErrors.h"
#include "tests/schemes/ftl/pocketmory_reference.h"
#include "tests/schemes/ftl/pocketmory_settings.h"

using namespace flashfxtest;
using namespace pocketmorytest;
using sim::FailRecord;
using testsupport::BlockWindow;
using testsupport::Hex;
using testsupport::host_error;
using testsupport::SchemePtr;

namespace {
constexpr const char* kFile = "..\\BBMgr_SAM_PocketMory";
constexpr std::size_t kMain = 2048, kPage = 2048 + 128;
const Geometry k128Pages{2048, 2048, 128, 40, 2048, 128, 8};

SchemePtr<> Initialized(SchemeBench& bench, const Parts& parts = OneBank(), const Geometry& g = {})
{
    SetParts(bench.settings(), parts);
    SchemePtr<> scheme = bench.construct(111, g);
    scheme->Initialize();
    return scheme;
}

// The power-up with the host's records of Initialize cleared.
bool Scan(SchemeBench& bench, BadBlockMgr& scheme, const testsupport::BadBlocks& bad)
{
    bench.host().clear_records();
    return PowerUp(scheme, bad);
}

// Page `page` of image block `block` as the scheme hands it to socket index s (empty: not
// written), with the window's image page in the gang case.
std::vector<u8> Handed(BadBlockMgr& scheme, u32 block, u32 page, int s, const Geometry& g = {},
                       BadBlockMgr::DATA_MODE_E* mode_out = nullptr, BlockWindow* window = nullptr)
{
    BlockWindow own(g, block);
    BlockWindow& w = window ? *window : own;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
    u8* data[4] = {};
    scheme.PageDataGet(block, page, mode, data, w.info());
    if (mode_out)
        *mode_out = mode;
    const u8* p = data[mode == BadBlockMgr::DATA_MODE_PER_SOCKET ? s : 0];
    return p ? std::vector<u8>(p, p + testsupport::PageBytesOf(g)) : std::vector<u8>{};
}

std::string Check553(const Parts& parts, const Geometry& g = {})
{
    SchemeBench bench;
    SetParts(bench.settings(), parts);
    SchemePtr<> scheme = bench.construct(111, g);
    const sim::HostError e = host_error([&] { scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.file(), kFile);
    return e.message();
}
} // namespace

TEST(PocketMory, SettingsAndRefusals)
{
    {
        SchemeBench bench;
        Parts p = OneBank();
        p[2].end = 2048; // E3 = m_dev_blocks passes
        p[0].end = 0xFFFFFFFF;
        Initialized(bench, p);
    }
    Parts past = OneBank();
    past[2].end = 2049;
    EXPECT_EQ(Check553(past), "Partition End Address exceeds device size.");
    Parts gap = OneBank();
    gap[3].length = 45; // partition 4's data runs into partition 5
    EXPECT_EQ(Check553(gap), "PocketMory partition settings out of range");
    EXPECT_EQ(Check553(OneBank(), Geometry{2048, 2048, 64, 40, 512, 16, 8}), "Only 2048 or 4096 byte pages supported");
    EXPECT_EQ(Check553(OneBank(), Geometry{2048, 2048, 64, 40, 2048, 63, 8}), "Only 2048 or 4096 byte pages supported");
    EXPECT_EQ(Check553(OneBank(), Geometry{2048, 2048, 64, 40, 4096, 103, 8}),
              "Only 2048 or 4096 byte pages supported");
    {
        SchemeBench bench;
        SetParts(bench.settings(), OneBank());
        bench.settings().erase("PocketMory 3 Length");
        SchemePtr<> scheme = bench.construct(111);
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Missing parameter: PocketMory 3 Length");
    }
    {
        SchemeBench bench;
        SetParts(bench.settings(), OneBank());
        SchemePtr<> scheme = bench.construct(111);
        bench.settings().set_number("sim.alloc_fail_at", bench.host().alloc_count() + 2);
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.code(), 545u);
    }
}

// One bank without bad blocks: every block on itself; the program list without the gaps
// between the partitions and partition 7's tail, with block 0 and the context block.
TEST(PocketMory, OneBankNoBadBlocks)
{
    SchemeBench bench;
    auto scheme = Initialized(bench);
    EXPECT_NE(bench.dbg().text().find("m_dwTotBankNum = 1\n"), std::string::npos);
    EXPECT_NE(bench.dbg().text().find("dwBankCnt = 0, dwStart = 0, m_dwPad[4] = 24\n"), std::string::npos);
    std::map<u32, bool> selected;
    for (const sim::ListCall& c : bench.host().list_calls())
        if (c.list == 1)
            selected[c.block] = c.selected;
    EXPECT_EQ(bench.host().list_calls().back(), sim::kCommit);
    std::set<u32> out, in;
    for (const auto& [block, sel] : selected)
        (sel ? in : out).insert(block);
    std::set<u32> gaps;
    for (const auto& [from, to] : {std::pair<u32, u32>{5, 9}, {14, 19}, {40, 63}, {65, 71}, {2000, 2047}})
        for (u32 b = from; b <= to; ++b)
            gaps.insert(b);
    EXPECT_EQ(out, gaps);
    EXPECT_EQ(in, (std::set<u32>{0, 64}));

    EXPECT_EQ(scheme->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 2048u);
    ASSERT_FALSE(Scan(bench, *scheme, {}));
    EXPECT_TRUE(bench.host().failures().empty());
    for (u32 b : {0u, 4u, 10u, 25u, 150u, 2047u})
        EXPECT_EQ(Translate(*scheme, b), (std::array<u32, 4>{b, b, b, b})) << b;
    EXPECT_EQ(Translate(*scheme, 64), (std::array<u32, 4>{65, 65, 65, 65})); // slot 0, single mode
    EXPECT_EQ(host_error([&] { Translate(*scheme, 2048); }).code(), 40u);
    // On 64-page blocks page 126 does not exist.
    EXPECT_EQ(host_error([&] { Handed(*scheme, 0, 126, 0); }).code(), 40u);
}

// The Part's map cases, one per socket: TOC moves, partition 3 pairs, a replaced block, slot
// flags 1 0 1 1; and the failures the power-up posts.
TEST(PocketMory, MapsAndFailures)
{
    SchemeBench bench;
    auto scheme = Initialized(bench);
    ASSERT_FALSE(Scan(bench, *scheme, {{{4, 5}, {4, 5, 6, 12}, {25, 65, 69, 71, 150}, {4, 5, 6, 7}}}));
    EXPECT_EQ(Translate(*scheme, 4), (std::array<u32, 4>{6, 7, 4, 7}));
    EXPECT_EQ(Translate(*scheme, 12), (std::array<u32, 4>{12, 14, 12, 12}));
    EXPECT_EQ(Translate(*scheme, 13), (std::array<u32, 4>{13, 15, 13, 13}));
    EXPECT_EQ(Translate(*scheme, 25), (std::array<u32, 4>{25, 25, 72, 25}));
    EXPECT_EQ(Translate(*scheme, 150), (std::array<u32, 4>{150, 150, 73, 150}));
    EXPECT_EQ(Translate(*scheme, 64), (std::array<u32, 4>{65, 65, 67, 65}));
    EXPECT_EQ(bench.host().events(), std::vector<std::string>{"Not enough blocks in TOC on DUT1 \n"});
    EXPECT_EQ(bench.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x8, 0, 1}}));

    // Socket index 2's context page: ring index 0, the flags 1 0 1 1, entries 25 and 150.
    const std::vector<u8> page = Handed(*scheme, 64, 0, 2);
    EXPECT_EQ(std::vector<u8>(page.begin() + 140, page.begin() + 152), Hex("00 00 00 00 05 00 00 00 00 00 05 00"));
    EXPECT_EQ(std::vector<u8>(page.begin() + 152, page.begin() + 158), Hex("19 00 96 00 00 00"));
    EXPECT_EQ(std::vector<u8>(page.begin() + 2008, page.begin() + 2012), Hex("01 00 01 01"));
}

TEST(PocketMory, ShortagesFailSockets)
{
    {
        // The reserve of 2 blocks with one bad: two bad blocks in partition 4 are one too many.
        SchemeBench bench;
        Parts p = OneBank();
        p[5].end = 74;
        auto scheme = Initialized(bench, p);
        EXPECT_FALSE(Scan(bench, *scheme, {{{}, {25, 73}, {25, 30, 73}, {}}}));
        EXPECT_EQ(bench.host().events(), std::vector<std::string>{"Not enough blocks in VFS reserved area on DUT2 \n"});
    }
    {
        // Partition 3 a pair short, and the host stops: the power-up fails.
        SchemeBench bench;
        bench.host().set_fail_policy(sim::FailPolicy::Stop);
        auto scheme = Initialized(bench);
        EXPECT_TRUE(Scan(bench, *scheme, {{{12, 14}, {}, {}, {}}}));
        EXPECT_EQ(bench.host().events(), std::vector<std::string>{"Not enough blocks in partition 3 on DUT4 \n"});
        EXPECT_EQ(bench.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x1, 0, 1}}));
    }
    {
        // Two banks: bank 1's system block bad in socket index 0.
        SchemeBench bench;
        auto scheme = Initialized(bench, TwoBanks());
        EXPECT_NE(bench.dbg().text().find("m_dwTotBankNum = 2\n"), std::string::npos);
        EXPECT_FALSE(Scan(bench, *scheme, {{{1024}, {}, {}, {}}}));
        EXPECT_EQ(bench.host().events(), std::vector<std::string>{"System block is bad, 1024 bad block in socket 4 \n"});
        EXPECT_EQ(bench.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x1, 0, 1}}));
        EXPECT_EQ(Translate(*scheme, 1024 + 25), (std::array<u32, 4>{1049, 1049, 1049, 1049}));
    }
}

// The context page of bank 1 and the blank pages: image pages that are all 0xFF are not
// written, any other image page is handed on whole.
TEST(PocketMory, ContextPageAndBlankPages)
{
    SchemeBench bench;
    auto scheme = Initialized(bench, TwoBanks());
    ASSERT_FALSE(Scan(bench, *scheme, {{{}, {}, {1024 + 30}, {}}}));
    BadBlockMgr::DATA_MODE_E mode{};
    const std::vector<u8> page = Handed(*scheme, 1024 + 64, 0, 2, {}, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(std::vector<u8>(page.begin(), page.begin() + 28),
              Hex("01 00 00 00 64 00 65 00 66 00 67 00 68 00 69 00 6A 00 6B 00 6C 00 6D 00 FF FF FF FF"));
    EXPECT_EQ(std::vector<u8>(page.begin() + 130, page.begin() + 152),
              Hex("FF FF FF FF 00 00 FF FF FF FF 03 00 00 00 01 00 00 00 00 00 01 00"));
    EXPECT_EQ(std::vector<u8>(page.begin() + 152, page.begin() + 156), Hex("1E 00 00 00"));
    EXPECT_EQ(page[1752 + 0], 0xEFu); // block 30's group: bit 7 - 3 of byte 0
    EXPECT_EQ(std::vector<u8>(page.begin() + 2012, page.begin() + kMain), std::vector<u8>(kMain - 2012, 0));
    EXPECT_EQ(page[kMain + 8], 0x00);
    EXPECT_EQ(std::vector<u8>(page.begin() + kMain, page.end()), RefSpare(page, kMain, 128, true));
    // Bank 0's record in socket index 2 lists nothing.
    const std::vector<u8> bank0 = Handed(*scheme, 64, 0, 2);
    EXPECT_EQ(std::vector<u8>(bank0.begin(), bank0.begin() + 4), Hex("00 00 00 00"));
    EXPECT_EQ(bank0[152], 0x00);

    // Page 1 of the context block and page 0 of another block come from the image.
    BlockWindow window({}, 1024 + 64);
    EXPECT_EQ(Handed(*scheme, 1024 + 64, 1, 0, {}, &mode, &window),
              std::vector<u8>(window.page_p({}, 1), window.page_p({}, 1) + kPage));
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    std::fill_n(window.page_p({}, 1), kPage, u8{0xFF});
    EXPECT_EQ(Handed(*scheme, 1024 + 64, 1, 0, {}, &mode, &window), std::vector<u8>{});
    window.page_p({}, 1)[kPage - 1] = 0xFE;
    EXPECT_EQ(Handed(*scheme, 1024 + 64, 1, 0, {}, &mode, &window).size(), kPage);
}

// Page 126 of a bank's first block on 128-page blocks: each socket its own flags.
TEST(PocketMory, FlagPageOn128PageBlocks)
{
    SchemeBench bench;
    Parts p = OneBank();
    p[5].start = 70; // six slot blocks: slot 3's flag stays 0xFF
    auto scheme = Initialized(bench, p, k128Pages);
    ASSERT_FALSE(Scan(bench, *scheme, {{{}, {65}, {67, 69}, {}}}));
    const std::vector<u8> flags[] = {Hex("00 00 00 FF"), Hex("01 00 00 FF"), Hex("00 01 01 FF")};
    for (int s = 0; s < 3; ++s) {
        const std::vector<u8> page = Handed(*scheme, 0, 126, s, k128Pages);
        EXPECT_EQ(std::vector<u8>(page.begin(), page.begin() + 4), flags[s]) << s;
        EXPECT_EQ(std::vector<u8>(page.begin() + 4, page.begin() + kMain), std::vector<u8>(kMain - 4, 0xFF));
        EXPECT_EQ(page[kMain + 8], 0xFF);
        EXPECT_EQ(std::vector<u8>(page.begin() + kMain, page.end()), RefSpare(page, kMain, 128, false));
    }
    bench.dbg().clear();
    scheme.reset();
    EXPECT_EQ(bench.dbg().text(), "BBMgr_SAMSUNG_Pocketmory: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(bench.host().live_allocations(), 0u);
}
