// The read-back scheme (id 140): its settings, the blocks it reads and where they go, and its
// one-word bad-block mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "schemes/skip/mark_checks.h"
#include "schemes/skip/skip_checks.h"
#include "support/SchemeBench.h"

using skiptest::ImageWindow;
using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::SchemeBench;

namespace {
// Exercises scheme 140 through a simulated bench. Each test turns optional settings into a
// settings table, constructs the scheme for a chosen geometry and calls Initialize, which resolves
// the read range and posts it as host events. Bad blocks are reported only after that, and then
// the tests ask for block translations and page pointers. Pointers are compared with an image
// window, refusals with the debug text or a host error, and the bad-block mark list with a
// hand-built one.
constexpr const char* kFile = "..\\BBMgr_ReadBack";

Geometry Blocks(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk = 64)
{
    Geometry g;
    g.dev_blocks = dev_blocks;
    g.img_blocks = img_blocks;
    g.pages_per_blk = pages_per_blk;
    return g;
}

// An empty optional leaves its key out of the settings, which is not the same as 0: a total of 0
// asks for the rest of the device, while a missing total is resolved by its own rule.
struct ReadSettings {
    std::optional<u32> read_bad = {};
    std::optional<u32> move = {};
    std::optional<u32> from = {};
    std::optional<u32> total = {};
    std::optional<u32> style = {};
    std::optional<u32> location = {};
};

sim::Settings SettingsOf(const ReadSettings& r)
{
    sim::Settings s;
    auto put = [&s](const char* key, std::optional<u32> v) {
        // Only values that are present are written, so the scheme's handling of a missing key can
        // be tested.
        if (v)
            s.set_number(key, *v);
    };
    put("BBM RB: Read Bad Blocks", r.read_bad);
    put("BBM RB: Move Read Blocks", r.move);
    put("BBM RB: Read Chip Blocks From", r.from);
    put("BBM RB: Total Read Blocks", r.total);
    put("BBM RB: BB Mark Style", r.style);
    put("BBM RB: BB Mark Location", r.location);
    return s;
}

// The last block is inclusive, so callers pass first + count - 1: 50 blocks from 100 give 100 and
// 149.
std::string Range(u32 first, u32 last)
{
    return "Only blocks #" + std::to_string(first) + "th ~ #" + std::to_string(last) +
           "th of the chip will be read and other location of the image file is meaningless\n";
}

// Where a logical block is read to: its page 0 in the window, or nowhere.
bool IsRead(BadBlockMgr& scheme, ImageWindow& window, u32 block)
{
    // Starts null so that a refused block reads as null whether the scheme writes null or leaves
    // the pointer alone.
    u8* dest = nullptr;
    scheme.PageDataGetRead(block, 0, dest, window.info());
    if (dest) {
        // The page expected is that of the logical block, even when the scheme moves blocks:
        // logical 12 read from device block 22 still lands at image block 12.
        EXPECT_EQ(dest, window.page(block, 0)) << "block " << block;
    }
    return dest != nullptr;
}
} // namespace

TEST(ReadBack, WithoutSettingsTheDeviceIsReadInPlace)
{
    SchemeBench bench;
    auto scheme = bench.construct(140, Blocks(1024, 2048));
    // Drops whatever construction recorded, so the exact comparison below sees the texts of
    // Initialize alone.
    bench.host().clear_records();
    scheme->Initialize();
    const std::string banner(58, '!');
    EXPECT_EQ(bench.host().events(),
              (std::vector<std::string>{
                  "BBMgr_ReadBack::Initialize()\n",
                  "\n" + banner + "\n",
                  "This BBM can only be used for 'Load Master' or 'Read Job'\n",
                  "If you machine get dead while read or verify, Please ask Veltrane Algo Engineer\n",
                  "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() "
                  "properly\n",
                  "\nAnd, it's prefered to close the 'partial download' feature\n",
                  banner + "\n\n",
                  "\nAccording the default settings and/or the special feature settings, \n",
                  "This BBM will work as below information: \n",
                  Range(0, 1023),
                  "#0th ~ #1023th blocks of the chip will located at the same location of the image file.\n",
                  "\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over "
                  "range!\n",
              }));
    // The smaller of the device's 1024 blocks and the image's 2048.
    EXPECT_EQ(scheme->NumBlocksProgGet(), 1024u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 1024u);
    EXPECT_FALSE(scheme->HasSpecialBBmark());
    EXPECT_EQ(scheme->GetSpecialBBmark(), nullptr);
}

// The block count and the posted range are checked apart because they differ when blocks are not
// moved: from 100 with total 50, the posted range is 100 to 149 but the count stays 1024, as image
// blocks keep their device positions. When moving, the count is the number of blocks read.
TEST(ReadBack, SettingsResolveToAReadRange)
{
    struct Case {
        Geometry g;
        ReadSettings settings;
        u32 count;          // NumBlocksProgGet and NumBlocksReadGet
        u32 first, total;   // the posted range of device blocks
        std::string where;  // the posted placement line
    };
    const auto same = [](u32 f, u32 l) {
        return "#" + std::to_string(f) + "th ~ #" + std::to_string(l) +
               "th blocks of the chip will located at the same location of the image file.\n";
    };
    // The third argument is the last image block, not a count: 50 blocks moved to the image start
    // end at 49.
    const auto moved = [](u32 f, u32 l, u32 n) {
        return "#" + std::to_string(f) + "th ~ #" + std::to_string(l) +
               "th blocks of the chip will located from 0th ~ #" + std::to_string(n) + "th blocks of the image file.\n";
    };
    const Case cases[] = {
        {Blocks(1024, 2048), {.move = 1, .from = 100, .total = 50}, 50, 100, 50, moved(100, 149, 49)},
        // Total 0: the rest of the device, then at most the image.
        {Blocks(1024, 2048), {.move = 1, .from = 100, .total = 0}, 924, 100, 924, moved(100, 1023, 923)},
        {Blocks(1024, 500), {.move = 1, .from = 100, .total = 0}, 500, 100, 500, moved(100, 599, 499)},
        // A total that passes the device end or the image is replaced likewise.
        {Blocks(1024, 2048), {.move = 1, .from = 100, .total = 925}, 924, 100, 924, moved(100, 1023, 923)},
        // No total: the read never passes the device end.
        {Blocks(1024, 2048), {.move = 1, .from = 100}, 924, 100, 924, moved(100, 1023, 923)},
        // A start at or past the device end while moving starts at 0.
        {Blocks(1024, 2048), {.move = 1, .from = 1024, .total = 10}, 10, 0, 10, moved(0, 9, 9)},
        {Blocks(1024, 2048), {.from = 100, .total = 0}, 1024, 100, 924, same(100, 1023)},
        {Blocks(1024, 2048), {.from = 100, .total = 50}, 1024, 100, 50, same(100, 149)},
        {Blocks(1024, 2048), {.from = 100, .total = 925}, 1024, 100, 924, same(100, 1023)},
        // Not moving: a start at or past min(device, image) starts at 0; without a total the
        // count stays min(device, image).
        {Blocks(1024, 600), {.from = 600}, 600, 0, 600, same(0, 599)},
        {Blocks(1024, 600), {.from = 599}, 600, 599, 600, same(599, 1198)},
    };
    for (const Case& c : cases) {
        SchemeBench bench(SettingsOf(c.settings));
        auto scheme = bench.construct(140, c.g);
        scheme->Initialize();
        const std::vector<std::string>& events = bench.host().events();
        // The lookups below index back from the end; with fewer than three events the unsigned
        // subtraction would wrap.
        ASSERT_GE(events.size(), 3u);
        const std::string what = Range(c.first, c.first + c.total - 1);
        EXPECT_EQ(scheme->NumBlocksProgGet(), c.count) << what;
        EXPECT_EQ(scheme->NumBlocksReadGet(), c.count) << what;
        // Counted from the end because the closing note is the last event, with the placement line
        // before it and the range before that. Texts posted earlier then don't matter.
        EXPECT_EQ(events[events.size() - 3], Range(c.first, c.first + c.total - 1)) << what;
        EXPECT_EQ(events[events.size() - 2], c.where) << what;
    }
}

TEST(ReadBack, BlocksReadAndTheirTranslation)
{
    // Moving from block 10, 50 blocks; device block 12 bad in socket index 2.
    {
        // Logical blocks 0 to 49 stand for device blocks 10 to 59.
        SchemeBench bench(SettingsOf({.move = 1, .from = 10, .total = 50}));
        auto scheme = bench.construct(140, Blocks(1024, 2048, 4));
        scheme->Initialize();
        SchemeBench::report(*scheme, BadBlocks{{{}, {}, {12}, {}}});
        EXPECT_FALSE(scheme->BadBlocksReadNotify());
        // Logical 2 is device block 12, so socket index 2 gets 0 and the others 12. Logical 12
        // becomes 22 in every socket, which shows that the bad list is matched against device
        // blocks, not logical ones.
        skiptest::ExpectTranslations(*scheme, {{2, {12, 12, 0, 12}}, {12, {22, 22, 22, 22}}, {49, {59, 59, 59, 59}}},
                                     "moving");
        // Larger than the 50 blocks read, so that block 50 is turned down by the scheme's range
        // and not by the end of the window.
        ImageWindow window(*scheme, 64);
        bench.dbg().clear();
        // A read has one destination for all four sockets, so a block bad in one of them is read
        // in none.
        EXPECT_FALSE(IsRead(*scheme, window, 2));
        EXPECT_EQ(bench.dbg().text(), "PageDataGetRead Bad block at dut #2, block #2\n");
        EXPECT_TRUE(IsRead(*scheme, window, 12));
        EXPECT_TRUE(IsRead(*scheme, window, 49));
        bench.dbg().clear();
        EXPECT_FALSE(IsRead(*scheme, window, 50));
        EXPECT_EQ(bench.dbg().text(), "PageDataGetRead Block #50 over range B\n");

        // Program and verify follow the read rules, in gang mode.
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        u8* data[4] = {};
        // The mode goes in as per-socket, so finding gang mode afterwards proves that the call set
        // it.
        scheme->PageDataGet(12, 1, mode, data, window.info());
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
        for (u8* d : data)
            EXPECT_EQ(d, window.page(12, 1));
        // The array still holds the pointers of the previous call, so the nulls below must have
        // been written by this one.
        scheme->PageDataGet(50, 1, mode, data, window.info());
        for (u8* d : data)
            EXPECT_EQ(d, nullptr);
    }
    // In place from block 100, 50 blocks; a block bad in any socket is read in none.
    {
        SchemeBench bench(SettingsOf({.from = 100, .total = 50}));
        auto scheme = bench.construct(140, Blocks(1024, 256, 4));
        scheme->Initialize();
        SchemeBench::report(*scheme, BadBlocks{{{}, {}, {}, {120}}});
        ImageWindow window(*scheme, 256);
        std::vector<u32> read;
        for (u32 b = 0; b < 256; ++b)
            if (IsRead(*scheme, window, b))
                read.push_back(b);
        std::vector<u32> expected;
        for (u32 b = 100; b < 150; ++b)
            if (b != 120)
                expected.push_back(b);
        EXPECT_EQ(read, expected);
        // The read range limits which pages are handed out, not the map: block 200 lies outside
        // 100 to 149 and still translates to itself.
        skiptest::ExpectTranslations(*scheme, {{120, {120, 120, 120, 0}}, {200, {200, 200, 200, 200}}}, "in place");
    }
    // Reading bad blocks: every block in range is read and translated unchanged.
    SchemeBench bench(SettingsOf({.read_bad = 1}));
    auto scheme = bench.construct(140, Blocks(64, 64, 4));
    scheme->Initialize();
    const std::vector<std::string>& events = bench.host().events();
    EXPECT_EQ(std::count(events.begin(), events.end(),
                         "As enabled to read the bad block, Please pay attention to the below settings:\n"),
              1);
    SchemeBench::report(*scheme, BadBlocks{{{3}, {3}, {}, {}}});
    // Sockets 0 and 1 list block 3 as bad, yet get 3 here instead of the 0 that a bad block gives
    // without this setting.
    skiptest::ExpectTranslations(*scheme, {{3, {3, 3, 3, 3}}}, "reading bad blocks");
    ImageWindow window(*scheme, 64);
    EXPECT_TRUE(IsRead(*scheme, window, 3));
}

TEST(ReadBack, WindowAndDeviceBounds)
{
    // Without a total, 1024 - 100 = 924 blocks are read, logical 0 to 923.
    SchemeBench bench(SettingsOf({.move = 1, .from = 100}));
    auto scheme = bench.construct(140, Blocks(1024, 2048));
    scheme->Initialize();
    // The last block read is the device's last; a block past it is never answered.
    skiptest::ExpectTranslations(*scheme, {{923, {1023, 1023, 1023, 1023}}}, "last block");
    u32 physical[4] = {};
    // 924 + 100 = 1024 is the first block number the device does not have.
    skiptest::ExpectHostError(skiptest::HostErrorOf([&] { scheme->BlockNumTranslate(924, physical); }), 40, kFile,
                              std::nullopt, "past the device end");

    // A window holding blocks 4 to 7: pages before or after it are error 40.
    ImageWindow whole(*scheme, 8);
    ImagePageInfo info = whole.info();
    info.beg_data_p = whole.page(4, 0);
    // The offset must move together with the data pointer: both now stand for the start of block
    // 4. The product is taken in 64 bits.
    info.set_img_offset(u64{4} * scheme->m_pages_per_blk * scheme->m_page_sz_bytes);
    // The nearest blocks on either side of the window. Both are within the scheme's 924 blocks, so
    // it is the window that refuses them.
    for (u32 block : {3u, 8u}) {
        u8* dest = nullptr;
        skiptest::ExpectHostError(skiptest::HostErrorOf([&] { scheme->PageDataGetRead(block, 0, dest, info); }), 40,
                                  kFile, std::nullopt, "block " + std::to_string(block));
    }
    u8* dest = nullptr;
    // The very last page of the window must still be answered.
    scheme->PageDataGetRead(7, 63, dest, info);
    EXPECT_EQ(dest, whole.page(7, 63));
}

TEST(ReadBack, OneWordBadBlockMark)
{
    // Style 5 (high byte) at word 3 of 64 spare words on a 16-bit device.
    Geometry g;
    g.dev_width_bits = 16;
    g.page_size = 1024;
    g.spare_words = 64;
    {
        SchemeBench bench(SettingsOf({.style = 5, .location = 3}));
        auto scheme = bench.construct(140, g);
        scheme->Initialize();
        EXPECT_TRUE(scheme->HasSpecialBBmark());
        // One entry for each spare word and one more: words 0 to 2 hold 0, word 3 holds the style,
        // and the rest up to index 64 hold 15.
        std::vector<u16> list = {0, 0, 0, 5};
        list.resize(65, 15);
        const u16* got = scheme->GetSpecialBBmark();
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::vector<u16>(got, got + 65), list);
        const std::vector<std::string>& events = bench.host().events();
        EXPECT_NE(std::find(events.begin(), events.end(), "BB mark located at #3th of spare area, style is 0x5\n"),
                  events.end());

        // 64 spare words of two bytes make 128 bytes per socket; word 3 is bytes 6 and 7, high
        // byte first.
        skiptest::SocketAreas spare = skiptest::ErasedAreas(128);
        spare[1][6] = 0x00; // word 3, high byte
        spare[2][7] = 0x00; // word 3, low byte: not compared
        spare[3][0] = 0x00; // word 0: read and ignored
        // Only bit 1 is set: socket index 1 alone has its marked byte cleared, and the zeros in
        // sockets 2 and 3 must not count.
        EXPECT_EQ(skiptest::MarkedSockets(got, spare, 2), 0x2);
    }
    // A style needs a location, and with 64 spare words the last valid one is 63, so 64 is the
    // first to be refused.
    const std::pair<ReadSettings, std::string> errors[] = {
        {{.style = 5}, "'BBM RB: BB Mark Location' missed"},
        {{.style = 5, .location = 64}, "'BBM RB: BB Mark Location' has bad value"},
    };
    for (const auto& [settings, message] : errors) {
        SchemeBench bench(SettingsOf(settings));
        auto scheme = bench.construct(140, g);
        // Construction accepts these settings; the error comes from Initialize.
        skiptest::ExpectHostError(skiptest::HostErrorOf([&] { scheme->Initialize(); }), 553, kFile, message, message);
    }
}

TEST(ReadBack, RegistrationAndDestructorTexts)
{
    // The derived destructor's text comes before the base's. The style is given with a location
    // because Initialize refuses it alone.
    skiptest::ExpectUnit({140, "BBM_ReadBack", kFile, "BBMgr_ReadBack: dtor\nBadBlockMgr: dtor\n"}, {},
                         SettingsOf({.style = 3, .location = 5}));
}
