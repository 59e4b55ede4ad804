// Jorvane RBA style (222): the table's byte orders and sector code against the worked values,
// the replacements by rank and the chained translation, the count check, the block-0 pages on
// 512- and 2048-byte main areas against a model, the table read-back, the bit-error budgets and
// the refused set-ups.
#include <gtest/gtest.h>

#include "ecc/crc16.h"
#include "schemes/reserved_area/jorvane_table.h"
#include "tests/schemes/bbt/bbt_bench.h"
#include "tests/schemes/reserved_area/jorvane_model.h"
#include "support/TableWords.h"

using namespace bbttest;

namespace {
constexpr const char* kFile = "..\\BBMgr_Jorvane_RBA";

sim::Settings Jor(u32 reserved = 40, std::initializer_list<std::pair<const char*, u32>> more = {})
{
    sim::Settings s;
    s.set_number("Jor: Manufactory ID", 0x12C);
    s.set_number("Jor: Device ID", 0xDA);
    s.set_number("Jor: Number of Reserved blocks", reserved);
    for (const auto& [k, v] : more)
        s.set_number(k, v);
    return s;
}

// 512 + 16-byte pages, 32 pages per block.
Geometry SmallPage()
{
    Geometry g;
    g.pages_per_blk = 32;
    g.page_size = 512;
    g.spare_words = 16;
    return g;
}

} // namespace

TEST(Jorvane, WordOrdersAndSectorCode)
{
    u8 w[4];
    for (const auto& [mode, bytes] : {std::pair{2u, Page{0xFE, 0x07, 0x23, 0x01}}, std::pair{1u, Page{0x23, 0x01, 0xFE, 0x07}},
                                      std::pair{0u, Page{0x01, 0x23, 0x07, 0xFE}}}) {
        jorvane::StoreWord(w, 0x012307FE, mode);
        EXPECT_EQ(Page(w, w + 4), bytes) << mode;
    }
    struct Case {
        Page sector;
        u32 parity;
        u8 crc;
    };
    Page bit0(512, 0), bit4095(512, 0);
    bit0[3] = 0x01;      // input byte 0 is sector byte 3
    bit4095[508] = 0x80; // input byte 511 is sector byte 508
    for (const Case& c : {Case{Page(512, 0), 0, 0x68}, Case{Page(512, 0xFF), 0, 0x96}, Case{bit0, 0x0FFF0000, 0},
                          Case{bit4095, 0x00000FFF, 0}}) {
        u32 parity = 1;
        u8 crc = 0;
        jorvane::GenerateECCandCRC_512(std::span<const u8, 512>(c.sector.data(), 512), parity, crc);
        EXPECT_EQ(parity, c.parity);
        if (c.crc != 0) {
            EXPECT_EQ(crc, c.crc);
        }
        std::vector<u8> input(512);
        for (std::size_t i = 0; i < 512; ++i)
            input[i] = c.sector[i ^ 3];
        EXPECT_EQ(crc, jorvanemodel::Crc(input));
    }
    const u8 check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(ecc::crc16_mcrf4xx(check), 0x6F91);
}

TEST(Jorvane, ReplacementsByRankAndChains)
{
    Scheme f(222, Geometry{}, Jor());
    ASSERT_FALSE(Evaluate(*f.s, {{{}, {5, 17, 1000}, {5, 2047}, {}}}));
    EXPECT_EQ(PhysicalOf(*f.s, 5, 1), 2047u);
    EXPECT_EQ(PhysicalOf(*f.s, 17, 1), 2046u);
    EXPECT_EQ(PhysicalOf(*f.s, 1000, 1), 2045u);
    EXPECT_EQ(PhysicalOf(*f.s, 17, 0), 17u);
    // 5 -> 2047, which is listed too -> 2046.
    EXPECT_EQ(PhysicalOf(*f.s, 5, 2), 2046u);
    EXPECT_EQ(f.s->NumBlocksProgGet(), 2008u);
    std::vector<sim::ListCall> calls;
    for (u32 b = 2008; b < 2048; ++b)
        calls.push_back({1, b, false});
    calls.push_back(sim::kCommit);
    EXPECT_EQ(f.bench.host().list_calls(), calls);
}

// "Jor: Next Block of Reserved Area": the replacements count down from it. Below the blocks the
// image may occupy (replacements on image blocks, a block its own replacement) or past the
// device it is refused; above them, a socket fails that has more bad blocks than replacements
// fit in between.
TEST(Jorvane, NextBlockOfTheReserve)
{
    Geometry image100;
    image100.img_blocks = 100;
    for (const auto& [g, next] : {std::pair{Geometry{}, 2007u}, std::pair{Geometry{}, 2049u}, std::pair{Geometry{}, 6u},
                                  std::pair{image100, 99u}})
        ExpectInitRefused(222, g, kFile, "the value of 'Jor: Next Block of Reserved Area' is over range!",
                          Jor(40, {{"Jor: Next Block of Reserved Area", next}}));
    Scheme f(222, image100, Jor(40, {{"Jor: Next Block of Reserved Area", 102}}));
    ASSERT_FALSE(Evaluate(*f.s, {{{5, 99}, {1, 2, 3}, {}, {}}}));
    EXPECT_EQ(PhysicalOf(*f.s, 5, 0), 101u);
    EXPECT_EQ(PhysicalOf(*f.s, 99, 0), 100u);
    EXPECT_EQ(f.bench.host().events().back(), "Found too many bad blocks: 3, on DUT3, max allowed is 2 \n");
    EXPECT_EQ(f.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}}));
}

TEST(Jorvane, CountCheck)
{
    BadBlocks bad;
    for (u32 b = 1; b <= 3; ++b)
        bad[1].push_back(100 + b);
    bad[2] = bad[1];
    bad[2].push_back(900);
    {
        Scheme f(222, Geometry{}, Jor(3));
        EXPECT_FALSE(Evaluate(*f.s, bad));
        EXPECT_EQ(f.bench.host().events().back(), "Found too many bad blocks: 4, on DUT2, max allowed is 3 \n");
        EXPECT_EQ(f.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x4, 0, 1}}));
        EXPECT_EQ(PhysicalOf(*f.s, 101, 1), 2047u);
        // The failed socket translates as identity.
        EXPECT_EQ(PhysicalOf(*f.s, 101, 2), 101u);
    }
    // A table holds no more entries than a read-back takes back, 64, whatever the reserve.
    BadBlocks many;
    for (u32 b = 0; b < 64; ++b)
        many[2].push_back(10 + b);
    many[3] = many[2];
    many[3].push_back(200);
    Scheme f(222, testsupport::WithMaxBad(200), Jor(200));
    EXPECT_FALSE(Evaluate(*f.s, many));
    EXPECT_EQ(f.bench.host().events().back(), "Found too many bad blocks: 65, on DUT1, max allowed is 64 \n");
    EXPECT_EQ(f.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x8, 0, 1}}));
    EXPECT_EQ(PhysicalOf(*f.s, 73, 2), 2047u - 63);
}

TEST(Jorvane, BlockZeroPages)
{
    for (const Geometry& g : {Geometry{}, SmallPage()}) {
        for (u32 mode : {2u, 1u, 7u}) {
            Scheme f(222, g, Jor(40, {{"Jor: Data Swap Mode", mode}}));
            const BadBlocks bad = {{{}, {0x123, 17}, {}, {}}};
            ASSERT_FALSE(Evaluate(*f.s, bad));
            const u32 main = reservetest::MainBytes(g);
            const u32 table_page = main == 2048 ? 63 : 30;
            for (int s = 0; s < 4; ++s) {
                jorvanemodel::Table t{0x12C, 0xDA, g.page_size * g.pages_per_blk,
                                      2048 * g.page_size * g.pages_per_blk, 40, main == 2048 ? 0x1FC00u : 0x3C00u,
                                      main, mode, {}};
                if (s == 1)
                    t.entries = {{17, 2047}, {0x123, 2046}}; // in list order, ranked by block
                const ImageBlock image(g, 0);
                EXPECT_EQ(f.socket_page(0, 0, s), jorvanemodel::BlockZeroPage(image.page(0), false, t))
                    << main << " mode " << mode << " socket " << s;
                EXPECT_EQ(f.socket_page(0, table_page, s), jorvanemodel::BlockZeroPage(image.page(table_page), true, t))
                    << main << " mode " << mode << " socket " << s;
            }
            ImageBlock b(g, 0);
            EXPECT_EQ(PageOf(*f.s, b, 0, 1).mode, BadBlockMgr::DATA_MODE_GANG);
            EXPECT_EQ(host_error([&] { PageOf(*f.s, b, 2008, 0); }).code(), 40u);
        }
    }
}

// Block 0's header and table pages take the image's spare bytes but for their sector's code,
// 16 bytes from spare byte 0 on page 0 and from spare byte 32 on the table page: those bytes are
// the scheme's own, and no image byte goes there.
TEST(Jorvane, ImageSpareBytesBesideTheCode)
{
    Scheme f(222, Geometry{}, Jor());
    ASSERT_FALSE(Evaluate(*f.s, BadBlocks{}));
    struct Case {
        u32 block, page, spare_byte;
        bool image;
    };
    const Case cases[] = {
        {0, 0, 0, false},  {0, 0, 15, false}, {0, 0, 16, true},   {0, 63, 31, true}, {0, 63, 32, false},
        {0, 63, 47, false}, {0, 63, 48, true}, {0, 1, 0, true},    {1, 0, 0, true},   {1, 63, 47, true},
    };
    for (const Case& c : cases) {
        u64 at = 0;
        EXPECT_EQ(f.s->ImageSpareByte(c.block, c.page, c.spare_byte, at), c.image)
            << "block " << c.block << " page " << c.page << " spare byte " << c.spare_byte;
        if (c.image) {
            EXPECT_EQ(at, (u64{c.block} * 64 + c.page) * 2176 + 2048 + c.spare_byte);
        }
    }
}

TEST(Jorvane, TableReadBack)
{
    Scheme f(222, Geometry{}, Jor());
    int block = -1, page = -1;
    EXPECT_EQ(f.s->BB_QueryStyle(), BadBlockMgr::BBMARK_TABLE);
    EXPECT_EQ(f.s->BB_TableGetNumPages(), 1);
    ASSERT_EQ(f.s->BB_TableQueryPage(0, block, page), 1);
    EXPECT_EQ(block, 0);
    EXPECT_EQ(page, 63);
    EXPECT_EQ(f.s->BB_TableQueryPage(1, block, page), 0);

    // Socket index 0: slot 0 used, slot 1 empty, which ends the table (slot 2 is not read).
    // Socket index 1 holds no table: its page erased. Socket index 2: an empty table. Socket
    // index 3: a table that names a block past the device.
    std::array<Page, 4> pages;
    pages.fill(Page(2176, 0xFF));
    const auto slot = [&](int s, u32 k, u32 bad, u32 replacement) {
        const auto w = jorvanemodel::Word(bad << 16 | replacement, 2);
        std::copy(w.begin(), w.end(), pages[static_cast<std::size_t>(s)].begin() + 1024 + 4 * k);
    };
    slot(0, 0, 7, 2047);
    slot(0, 2, 0x0123, 2046);
    slot(3, 0, 2048, 2047);
    std::array<std::vector<be16>, 4> words;
    be16* w[4];
    for (std::size_t s = 0; s < 4; ++s) {
        if (s != 1) {
            const auto code = jorvanemodel::Code(pages[s], 1024);
            std::copy(code.begin(), code.end(), pages[s].begin() + 2080);
        }
        words[s] = testsupport::ReadWords(pages[s]);
        w[s] = words[s].data();
    }
    std::vector<u8> info(2048, 0xEE);
    EXPECT_EQ(f.s->BB_InitialHandleBBMark(), 1);
    EXPECT_FALSE(f.s->BB_GetBadBlockInfo(info.data()));
    EXPECT_EQ(f.s->BB_TableAnalyzeResult(0, w), 1);
    ASSERT_TRUE(f.s->BB_GetBadBlockInfo(info.data()));
    for (u32 b = 0; b < 2048; ++b) {
        const u8 want = b == 7 ? 0x1 : 0;
        ASSERT_EQ(info[b], want) << b;
        // The socket without a table has its factory marks read.
        ASSERT_EQ(f.s->BB_MarkScanSockets(b), 0x2) << b;
    }
    EXPECT_EQ(f.bench.host().events().back(), "Relocation table lists block 2048, past the device, on DUT1 \n");
    EXPECT_EQ(f.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x8, 0, 1}}));
    EXPECT_FALSE(f.s->BB_GetBadBlockInfo(nullptr));
}

// A table is taken only when each entry is one this job writes: in ascending block order, entry
// i replaced by the i-th block below "Jor: Next Block of Reserved Area", no more entries than
// the reserve (and 64). Any other table fails its socket with the entry named.
TEST(Jorvane, TableReadBackOnlyWhatTheseSettingsWrite)
{
    struct Case {
        const char* what;
        std::vector<std::pair<u32, u32>> entries;
        std::string line; // "" when the table is taken
    };
    const auto line = [](int i, u32 bad, u32 replacement) {
        return "Relocation table entry " + std::to_string(i) + " {block " + std::to_string(bad) + ", replacement " +
               std::to_string(replacement) + "} is not one these settings write, on DUT1 \n";
    };
    const Case cases[] = {
        {"as written", {{5, 2045}, {10, 2044}}, ""},
        {"a bad block that is its own replacement", {{2045, 2045}}, ""},
        {"halves the other way round", {{2045, 5}, {2044, 10}}, line(0, 2045, 5)},
        {"another next block", {{5, 2047}}, line(0, 5, 2047)},
        {"out of order", {{10, 2045}, {5, 2044}}, line(1, 5, 2044)},
        {"a block twice", {{10, 2045}, {10, 2044}}, line(1, 10, 2044)},
        {"more entries than the reserve", {{1, 2045}, {2, 2044}, {3, 2043}, {4, 2042}, {6, 2041}},
         line(4, 6, 2041)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scheme f(222, Geometry{}, Jor(4, {{"Jor: Next Block of Reserved Area", 2046}}));
        Page page(2176, 0xFF);
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            const auto w = jorvanemodel::Word(c.entries[i].first << 16 | c.entries[i].second, 2);
            std::copy(w.begin(), w.end(), page.begin() + 1024 + 4 * static_cast<std::ptrdiff_t>(i));
        }
        const auto code = jorvanemodel::Code(page, 1024);
        std::copy(code.begin(), code.end(), page.begin() + 2080);
        std::vector<be16> erased = testsupport::ReadWords(Page(2176, 0xFF));
        std::vector<be16> words = testsupport::ReadWords(page);
        // Socket index 3 (DUT1) carries the case; the others an erased page, no table.
        be16* all[4] = {erased.data(), erased.data(), erased.data(), words.data()};
        std::vector<u8> info(2048, 0xEE);
        f.s->BB_InitialHandleBBMark();
        f.bench.host().clear_records();
        EXPECT_EQ(f.s->BB_TableAnalyzeResult(0, all), 1);
        ASSERT_TRUE(f.s->BB_GetBadBlockInfo(info.data()));
        if (c.line.empty()) {
            EXPECT_TRUE(f.bench.host().failures().empty());
            std::map<u32, u8> want;
            for (const auto& [bad, replacement] : c.entries)
                want[bad] = 0x8;
            EXPECT_EQ(testsupport::MarkedBlocks(info), want);
            continue;
        }
        EXPECT_EQ(f.bench.host().events(), std::vector<std::string>{c.line});
        EXPECT_EQ(f.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x8, 0, 1}}));
        EXPECT_TRUE(testsupport::MarkedBlocks(info).empty());
    }
}

// Each entry is read in the byte order this job writes it in.
TEST(Jorvane, TableReadBackInEachSwapMode)
{
    for (u32 mode : {0u, 1u, 2u}) {
        Scheme f(222, Geometry{}, Jor(40, {{"Jor: Data Swap Mode", mode}}));
        Page page(2176, 0xFF);
        const auto w = jorvanemodel::Word(0x0123u << 16 | 2047, mode);
        std::copy(w.begin(), w.end(), page.begin() + 1024);
        const auto code = jorvanemodel::Code(page, 1024);
        std::copy(code.begin(), code.end(), page.begin() + 2080);
        std::vector<be16> words = testsupport::ReadWords(page);
        be16* all[4] = {words.data(), words.data(), words.data(), words.data()};
        std::vector<u8> info(2048, 0xEE);
        f.s->BB_InitialHandleBBMark();
        EXPECT_EQ(f.s->BB_TableAnalyzeResult(0, all), 1);
        ASSERT_TRUE(f.s->BB_GetBadBlockInfo(info.data()));
        EXPECT_EQ(testsupport::MarkedBlocks(info), (std::map<u32, u8>{{0x0123, 0xF}})) << mode;
        EXPECT_EQ(f.s->BB_MarkScanSockets(0x0123), 0) << mode;
    }
}

TEST(Jorvane, ErrorBitBudgets)
{
    {
        Scheme f(222, Geometry{}, Jor(40, {{"No Error Bits Area: Start Block", 10}, {"No Error Bits Area: Num Blocks", 5}}));
        for (int b = 9; b <= 15; ++b)
            EXPECT_EQ(f.s->ErrorBitsAllowedPerSector(b), b >= 10 && b <= 14 ? 0 : -1) << b;
        EXPECT_EQ(f.s->TotallyErrorBitsAllowedInBlock(3), -1);
        EXPECT_EQ(f.bench.host().events()[1], "Only #-1 error-bits allowed at maximum per block\n");
        EXPECT_EQ(f.bench.host().events()[2], "#5 Block(s) from #10 DO NOT allow error-bits\n");
    }
    Scheme f(222, Geometry{}, Jor(40, {{"Max Error Bits Per Block", 12}}));
    EXPECT_EQ(f.s->TotallyErrorBitsAllowedInBlock(3), 12);
}

TEST(Jorvane, RefusedSetUps)
{
    sim::Settings no_device;
    no_device.set_number("Jor: Manufactory ID", 1);
    Geometry odd_main;
    odd_main.page_size = 1024;
    odd_main.spare_words = 32;
    const std::vector<std::tuple<sim::Settings, Geometry, std::string>> cases = {
        {{}, {}, "Missed Special Feature 'Jor: Manufactory ID'"},
        {no_device, {}, "Missed Special Feature 'Jor: Device ID'"},
        {Jor(2049), {}, "the value of 'Jor: Number of Reserved blocks' is over range!"},
        {Jor(40), odd_main, "Only 512 or 2048 bytes main area supportted by this BBM now"},
    };
    for (const auto& [settings, g, message] : cases)
        ExpectInitRefused(222, g, kFile, message, settings);
    {
        Scheme all(222, Geometry{}, Jor(2048));
        EXPECT_EQ(all.s->NumBlocksProgGet(), 0u);
    }
    sim::Settings refused = Jor();
    refused.set_number("sim.alloc_fail_at", 1);
    ExpectInitRefused(222, Geometry{}, kFile, "No Enough memory allocated\n", refused);
}
