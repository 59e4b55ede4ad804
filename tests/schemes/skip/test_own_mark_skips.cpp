// Skips with bad-block marks of their own: a mark list from two settings (id 60), a fixed list
// for 8-bit devices (id 150) and a page check of two words in pages 0 and 1 (id 290).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes/skip/mark_checks.h"
#include "schemes/skip/skip_checks.h"
#include "support/SchemeBench.h"

using skiptest::Bytes;
using skiptest::ErasedAreas;
using skiptest::MarkedSockets;
using skiptest::SocketAreas;
using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::SchemeBench;

namespace {
constexpr const char* kFile60 = "..\\BBMgr_Skip_BBMark";
constexpr const char* kFile150 = "..\\BBMgr_Duskmere_Nav_Skip";
constexpr const char* kFile290 = "..\\BBMgr_Skip_MTK8636";

Geometry Wide()
{
    Geometry g;
    g.dev_width_bits = 16;
    g.page_size = 1024;
    g.spare_words = 64;
    return g;
}

// The 2048 + 64-byte, 8-bit device id 290 serves; few blocks keep the scan short.
Geometry Page2k64(u32 blocks = 2048)
{
    Geometry g;
    g.dev_blocks = blocks;
    g.img_blocks = blocks;
    g.blk_bad_max = blocks == 2048 ? 40 : 4;
    g.spare_words = 64;
    return g;
}

sim::Settings MarkSettings(u32 offset, std::optional<u32> masks = std::nullopt)
{
    sim::Settings s;
    s.set_number("Bad Block Marker Offset", offset);
    if (masks)
        s.set_number("Bad Block Mark Masks", *masks);
    return s;
}

// A list of 32 codes: `codes` at their entries, the end code in the last one.
std::vector<u16> List32(std::initializer_list<std::pair<u32, u16>> codes)
{
    std::vector<u16> list(32, 0);
    for (auto [entry, code] : codes)
        list[entry] = code;
    list[31] = 15;
    return list;
}

std::vector<u16> ListOf(BadBlockMgr& scheme, std::size_t entries)
{
    const u16* list = scheme.GetSpecialBBmark();
    return list ? std::vector<u16>(list, list + entries) : std::vector<u16>{};
}
} // namespace

TEST(OwnMarkSkips, Id60BuildsItsListFromTheSettings)
{
    struct Case {
        u8 width;
        u32 offset;
        std::optional<u32> masks;
        std::vector<u16> list;
    };
    const Case cases[] = {
        {8, 0, std::nullopt, List32({{0, 3}, {5, 3}})},
        {8, 2, std::nullopt, List32({{0, 3}, {2, 3}, {5, 3}})},
        // "Bad Block Mark Masks" is not used on the 8-bit bus.
        {8, 7, 2, List32({{0, 3}, {5, 3}, {7, 3}})},
        // An offset of 31 is the end code's entry.
        {8, 31, std::nullopt, List32({{0, 3}, {5, 3}})},
        {16, 7, std::nullopt, List32({{0, 1}, {5, 1}, {7, 1}})},
        {16, 7, 0, List32({{0, 1}, {5, 1}, {7, 1}})},
        {16, 9, 2, List32({{0, 5}, {5, 5}, {9, 5}})},
        // On the 16-bit bus words 1 to 4 are cleared after the chosen word: offset 2 compares nothing.
        {16, 2, 1, List32({{0, 3}, {5, 3}})},
        {16, 7, 3, List32({})},
    };
    for (const Case& c : cases) {
        SchemeBench bench(MarkSettings(c.offset, c.masks));
        auto scheme = bench.construct(60, c.width == 8 ? Geometry{} : Wide());
        scheme->Initialize();
        EXPECT_TRUE(scheme->HasSpecialBBmark());
        EXPECT_EQ(ListOf(*scheme, 32), c.list) << int{c.width} << "-bit bus, offset " << c.offset;
    }
}

TEST(OwnMarkSkips, Id60MarksAgainstSpareAreas)
{
    // 8-bit bus, offset 2: spare bytes 0, 2 and 5 must all differ from 0xFF.
    {
        SchemeBench bench(MarkSettings(2));
        auto scheme = bench.construct(60);
        scheme->Initialize();
        SocketAreas spare = ErasedAreas(128);
        for (std::size_t k : {0, 2, 5})
            spare[0][k] = 0x00;
        spare[1][0] = spare[1][5] = 0x00; // byte 2 still erased
        for (std::size_t k : {0, 2, 5})
            spare[3][k] = 0x12;
        spare[2][6] = 0x00; // not a mark byte
        EXPECT_EQ(MarkedSockets(scheme->GetSpecialBBmark(), spare, 1), 0x9);
    }
    // 16-bit bus, high bytes of words 0, 5 and 7.
    {
        SchemeBench bench(MarkSettings(7, 2));
        auto scheme = bench.construct(60, Wide());
        scheme->Initialize();
        SocketAreas spare = ErasedAreas(128);
        for (std::size_t w : {0, 5, 7}) {
            spare[1][2 * w] = 0x00;     // high byte: marked
            spare[2][2 * w + 1] = 0x00; // low byte: not compared
        }
        EXPECT_EQ(MarkedSockets(scheme->GetSpecialBBmark(), spare, 2), 0x2);
    }
    // No compare code: no block is ever marked.
    SchemeBench bench(MarkSettings(7, 3));
    auto scheme = bench.construct(60, Wide());
    scheme->Initialize();
    EXPECT_EQ(MarkedSockets(scheme->GetSpecialBBmark(), SocketAreas{Bytes(128, 0), Bytes(128, 0), Bytes(128, 0),
                                                                    Bytes(128, 0)},
                            2),
              0);
}

TEST(OwnMarkSkips, Id60Errors)
{
    struct Case {
        sim::Settings settings;
        u8 width;
        std::string message;
    };
    const Case cases[] = {
        {{}, 8, "Missing parameter: Bad Block Marker Offset"},
        // The offset names an entry of the 32-entry list.
        {MarkSettings(32), 8, "the value of 'Bad Block Marker Offset' is over range!"},
        {MarkSettings(0xFFFFFFFF), 16, "the value of 'Bad Block Marker Offset' is over range!"},
        {MarkSettings(5), 32, "device data width specified niether 16 nor 8!?"},
    };
    for (const Case& c : cases) {
        SchemeBench bench(c.settings);
        Geometry g;
        g.dev_width_bits = c.width;
        auto scheme = bench.construct(60, g);
        skiptest::ExpectHostError(skiptest::HostErrorOf([&] { scheme->Initialize(); }), 553, kFile60, c.message,
                                  c.message);
        EXPECT_EQ(scheme->GetSpecialBBmark(), nullptr);
    }
    SchemeBench bench(MarkSettings(5));
    auto scheme = bench.construct(60);
    bench.settings().set_number("sim.alloc_fail_at", bench.host().alloc_count() + 1);
    skiptest::ExpectHostError(skiptest::HostErrorOf([&] { scheme->Initialize(); }), 553, kFile60,
                              "No enough memory allocated\n", "no host memory");
}

TEST(OwnMarkSkips, ListsAreBuiltOnceAndReturnedWithTheScheme)
{
    for (u32 id : {60u, 150u}) {
        SchemeBench bench(MarkSettings(2));
        auto scheme = bench.construct(id);
        scheme->Initialize();
        const u16* list = scheme->GetSpecialBBmark();
        ASSERT_NE(list, nullptr);
        bench.settings().set_number("Bad Block Marker Offset", 9);
        scheme->Initialize();
        EXPECT_EQ(scheme->GetSpecialBBmark(), list) << id;
        EXPECT_EQ(bench.host().live_allocations(), 1u) << id;
        scheme.reset();
        EXPECT_EQ(bench.host().live_allocations(), 0u) << id;
    }
}

TEST(OwnMarkSkips, Id150ComparesTheSixthSpareByte)
{
    {
        SchemeBench bench;
        auto scheme = bench.construct(150);
        scheme->Initialize();
        EXPECT_TRUE(scheme->HasSpecialBBmark());
        std::vector<u16> list(64, 0);
        list[5] = 3;
        list[63] = 15;
        EXPECT_EQ(ListOf(*scheme, 64), list);

        SocketAreas spare = ErasedAreas(128);
        spare[1][5] = 0x00;
        spare[2][5] = 0xF0;
        spare[0][0] = 0x00; // the manufacturer's usual mark byte means nothing here
        EXPECT_EQ(MarkedSockets(scheme->GetSpecialBBmark(), spare, 1), 0x6);
    }
    // A 16-bit device is refused before the base's set-up.
    SchemeBench bench;
    auto scheme = bench.construct(150, Wide());
    bench.dbg().clear();
    skiptest::ExpectHostError(skiptest::HostErrorOf([&] { scheme->Initialize(); }), 553, kFile150,
                              "device data width specified niether 16 nor 8!?", "16-bit bus");
    EXPECT_EQ(bench.dbg().text(), "");
    EXPECT_EQ(bench.host().live_allocations(), 0u);
}

TEST(OwnMarkSkips, Id290ChecksTwoWordsInPagesZeroAndOne)
{
    sim::Settings settings;
    settings.set_number("sim.populated", 0x7); // socket index 3 is not in use
    SchemeBench bench(settings);
    const Geometry g = Page2k64(16);
    auto scheme = bench.construct(290, g);
    bench.dbg().clear();
    scheme->Initialize();
    EXPECT_NE(bench.dbg().text().find("BBMARKPOS1 = 0x1024\nBBMARKPOS2 = 0x1025\n"), std::string::npos);
    EXPECT_EQ(scheme->BB_QueryStyle(), BadBlockMgr::BBMARK_PAGECHECK);

    // Pages as the devices hold them: (block, page, byte, value, socket index).
    struct Mark {
        u32 block;
        int page;
        std::size_t byte;
        u8 value;
        std::size_t socket;
    };
    const Mark marks[] = {
        {3, 1, 1025, 0x00, 2},  // the second word, page 1: a mark
        {5, 0, 1024, 0x00, 0},  // the first word, page 0
        {5, 1, 1025, 0x00, 1},  // both pages count
        {6, 1, 1025, 0x01, 0},  // not 0x00: no mark
        {7, 2, 1024, 0x00, 0},  // page 2 is not checked
        {8, 0, 2048, 0x00, 1},  // the first spare byte is not this scheme's mark
        {9, 0, 1024, 0x00, 3},  // a socket that is not in use
    };
    const u32 page_words = g.page_size + g.spare_words;
    auto scan = [&] {
        EXPECT_EQ(scheme->BB_InitialHandleBBMark(), 1);
        for (u32 block = 0; block < g.dev_blocks; ++block) {
            ASSERT_EQ(scheme->BB_MarkGetNumPages(static_cast<int>(block)), 2);
            for (int n = 0; n < 2; ++n) {
                int page = 0;
                std::vector<u16> expected(page_words, 0xFFFF);
                std::vector<u16> mask(page_words, 0);
                ASSERT_EQ(scheme->BB_MarkQueryPage(n, static_cast<int>(block), page, expected.data(), mask.data()), 1);
                EXPECT_EQ(page, n);
                SocketAreas pages = ErasedAreas(page_words);
                for (const Mark& m : marks)
                    if (m.block == block && m.page == page)
                        pages[m.socket][m.byte] = m.value;
                std::vector<u16> result = skiptest::PageCheckResult(pages, expected, mask, 1);
                EXPECT_EQ(scheme->BB_MarkAnalyzePageResult(n, static_cast<int>(block), result.data()), 0);
            }
        }
    };
    scan();
    std::vector<u8> info(g.dev_blocks, 0xAA);
    EXPECT_TRUE(scheme->BB_GetBadBlockInfo(info.data()));
    std::vector<u8> bad(g.dev_blocks, 0);
    bad[3] = 0x04;
    bad[5] = 0x03;
    EXPECT_EQ(info, bad);

    // The next scan starts afresh.
    scan();
    std::fill(info.begin(), info.end(), u8{0xAA});
    scheme->BB_GetBadBlockInfo(info.data());
    EXPECT_EQ(info, bad);
}

TEST(OwnMarkSkips, Id290RefusesOtherDevices)
{
    Geometry wide = Page2k64();
    wide.dev_width_bits = 16;
    wide.page_size = 1024;
    const std::pair<Geometry, std::string> cases[] = {
        {Geometry{}, "Current only support 2048+64 8bit."}, // this build's device: 128 spare bytes
        {wide, "Current only support 8 bit device."},
    };
    for (const auto& [g, message] : cases) {
        SchemeBench bench;
        auto scheme = bench.construct(290, g);
        skiptest::ExpectHostError(skiptest::HostErrorOf([&] { scheme->Initialize(); }), 553, kFile290, message,
                                  message);
    }
}

TEST(OwnMarkSkips, MapAndCountAsThePlainSkip)
{
    const BadBlocks bad{{{2, 3}, {}, {7}, {}}};
    const std::vector<skiptest::Translation> rows = {
        {2, {4, 2, 2, 2}}, {7, {9, 7, 8, 7}}, {2007, {2009, 2007, 2008, 2007}}};
    skiptest::ExpectPlacement({60, {}, bad, 2008, rows}, MarkSettings(0));
    skiptest::ExpectPlacement({150, {}, bad, 2008, rows});
    skiptest::ExpectPlacement({290, Page2k64(), bad, 2008, rows});

    // A list longer than the count bound allows carries a block past the device end.
    const std::pair<u32, const char*> units[] = {{60, kFile60}, {150, kFile150}, {290, "..\\BBMgr_Skip"}};
    for (const auto& [id, file] : units) {
        SchemeBench bench(MarkSettings(0));
        auto scheme = bench.construct(id, id == 290 ? Page2k64() : Geometry{});
        scheme->Initialize();
        SchemeBench::report(*scheme, BadBlocks{{{}, {}, skiptest::Blocks(2000, 41), {}}});
        skiptest::ExpectPastDevice(*scheme, 2007, 2, std::string(file));
    }
}

TEST(OwnMarkSkips, RegistrationAndDestructorTexts)
{
    skiptest::ExpectUnit(
        {60, "Skip with Specail Bad Block Mark", kFile60, "BBMgr_Skip_BBMark: dtor\nBadBlockMgr: dtor\n"}, {},
        MarkSettings(3));
    skiptest::ExpectUnit(
        {150, "Duskmere Navigation large blocks", kFile150, "BBMgr_Duskmere_Nav_Skip: dtor\nBadBlockMgr: dtor\n"});
    skiptest::ExpectUnit(
        {290, "Skip MTK8636", kFile290, "BBMgr_Skip_MTK8636: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        Page2k64());
}
