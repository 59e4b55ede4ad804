// TI X-Loader and FlashFX 3.0 (id 141): the image layout and its lines, the boot images laid on
// good blocks, the padding checks, the FlashFX area's map pages and the refused layouts.
#include <gtest/gtest.h>

#include "schemes/ftl/flashfx_bench.h"
#include "support/HostErrors.h"

using namespace flashfxtest;
using flashfx::BMP_ENTRY_MAP;
using sim::FailRecord;
using testsupport::host_error;
using testsupport::SchemePtr;

namespace {
constexpr const char* kFile = "..\\BBMgr_TI_XL_FFX3";
constexpr const char* kOrder = "Image 1 followed by 2 then File System";
constexpr u32 kMapLogical = 2048 - 40; // the build's device with 40 reserve blocks
constexpr std::size_t kPageBytes = 2048 + 128;

SchemePtr<> Initialized(SchemeBench& bench)
{
    SchemePtr<> scheme = bench.construct(141);
    scheme->Initialize();
    return scheme;
}

std::string Padding(int image, u32 blocks, int dut)
{
    return "There are too many bad blocks in Image " + std::to_string(image) + " on the device need:" +
           std::to_string(blocks) + " blocks of padding on DUT" + std::to_string(dut) + " \n";
}

u32 Socket(BadBlockMgr& scheme, u32 logical, int s) { return Translate(scheme, logical)[static_cast<std::size_t>(s)]; }
} // namespace

TEST(TiXlFfx3, DefaultLayout)
{
    SchemeBench bench;
    auto scheme = Initialized(bench);
    const std::vector<std::string> lines = {"Bad blocking scheme = TI X-Loader and FFX3.0",
                                            "1st ptn, start at blk #0, total #52 blks\n",
                                            "2nd ptn, start at blk #53, total #56 blks\n",
                                            "FFX ptn, start at blk #165\n"};
    EXPECT_EQ(bench.host().events(), lines);
    // The paddings are out of the program list, the map blocks in it.
    for (u32 b : {52u, 109u, 140u, 164u})
        EXPECT_EQ(bench.host().SectorSelectGet(1, b), 0) << b;
    for (u32 b : {0u, 51u, 53u, 108u, 165u, kMapLogical, kMapLogical + 1})
        EXPECT_EQ(bench.host().SectorSelectGet(1, b), 1) << b;
    EXPECT_EQ(scheme->NumBlocksProgGet(), kMapLogical + 2);
    EXPECT_EQ(scheme->NumBlocksReadGet(), kMapLogical);

    ASSERT_FALSE(PowerUp(*scheme, {}));
    for (u32 b : {0u, 51u, 53u, 108u, 165u, 2000u})
        EXPECT_EQ(Translate(*scheme, b), (std::array<u32, 4>{b, b, b, b}));
    EXPECT_EQ(Translate(*scheme, 52), (std::array<u32, 4>{}));
    EXPECT_EQ(Translate(*scheme, 109), (std::array<u32, 4>{}));
    EXPECT_EQ(Translate(*scheme, kMapLogical), (std::array<u32, 4>{2046, 2046, 2046, 2046}));

    // F = 2048 - 165 = 1883: A = 1839 (eight 1-bits, so bit 31 set), B = 2048 x 64 cut to 16
    // bits = 0 (stored 0x8000), C = 44 (three 1-bits, bit 15 clear); no code in the spare area.
    const std::vector<u8> header = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C, 0x2F, 0x07, 0x00,
                                    0x80, 0x00, 0x80, 0x00, 0x00, 0x2F, 0x07, 0x00, 0x80, 0x00, 0x80,
                                    0x00, 0x08, 0xFF, 0xFF, 0x2C, 0x00, 0x2C, 0x00, 0xFF, 0xFF};
    const std::vector<u8> copy0 = PageOf(*scheme, kMapLogical, 0, 2, kPageBytes);
    EXPECT_EQ(std::vector<u8>(copy0.begin(), copy0.begin() + 32), header);
    EXPECT_EQ(Entries(copy0, 3), (std::vector<u32>{BMP_ENTRY_MAP, BMP_ENTRY_MAP, 0xFFFFFFFF}));
    EXPECT_EQ(std::vector<u8>(copy0.begin() + 2048, copy0.end()), std::vector<u8>(128, 0xFF));
    std::vector<u8> copy1 = PageOf(*scheme, kMapLogical + 1, 0, 2, kPageBytes);
    EXPECT_EQ(copy1[14], 0xFF);
    copy1[14] = copy1[15] = 0x00;
    EXPECT_EQ(copy1, copy0);
}

// Bad blocks inside the boot images are skipped within their paddings; the FlashFX area's are
// replaced from the reserve area with entries relative to the FS start, odd parity in bit 31.
TEST(TiXlFfx3, BootImagesAndArea)
{
    SchemeBench bench;
    auto scheme = Initialized(bench);
    ASSERT_FALSE(PowerUp(*scheme, {{{10}, {52, 60}, {10, 53, 170, 200}, {}}}));
    EXPECT_TRUE(bench.host().failures().empty());
    // Socket 0: logical 10 to 51 on blocks 11 to 52.
    EXPECT_EQ(Socket(*scheme, 9, 0), 9u);
    EXPECT_EQ(Socket(*scheme, 10, 0), 11u);
    EXPECT_EQ(Socket(*scheme, 51, 0), 52u);
    // Socket 1: image 1 unaffected by 52; image 2 puts 60 onto 61 and 108 onto 109.
    EXPECT_EQ(Socket(*scheme, 51, 1), 51u);
    EXPECT_EQ(Socket(*scheme, 59, 1), 59u);
    EXPECT_EQ(Socket(*scheme, 60, 1), 61u);
    EXPECT_EQ(Socket(*scheme, 108, 1), 109u);
    // Socket 2: 53 counts for image 2, so image 1's one block of padding takes 10 alone.
    EXPECT_EQ(Socket(*scheme, 53, 2), 54u);
    EXPECT_EQ(Socket(*scheme, 170, 2), 2045u);
    EXPECT_EQ(Socket(*scheme, 200, 2), 2044u);
    // 170 - 165 = 5 (two 1-bits: bit 31 set), 200 - 165 = 35 (three 1-bits).
    EXPECT_EQ(Entries(PageOf(*scheme, kMapLogical, 0, 2, kPageBytes), 5),
              (std::vector<u32>{BMP_ENTRY_MAP, BMP_ENTRY_MAP, 0x80000005, 0x00000023, 0xFFFFFFFF}));
    // Boot-image bad blocks get no replacement and no entry.
    EXPECT_EQ(Entries(PageOf(*scheme, kMapLogical, 0, 1, kPageBytes), 3),
              (std::vector<u32>{BMP_ENTRY_MAP, BMP_ENTRY_MAP, 0xFFFFFFFF}));
}

TEST(TiXlFfx3, PaddingChecks)
{
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, u32>> settings;
        std::vector<u32> bad; // in socket index 1 (DUT3)
        std::string text;     // "" when the socket passes
    };
    const Case cases[] = {
        {"two bad blocks in image 1's range", {}, {10, 20}, Padding(1, 1, 3)},
        {"image 2 within its padding", {}, {52, 53, 60, 70}, ""},
        {"image 2 over its padding", {{"TI Partition: FS Image Start Block", 110}}, {60, 70}, Padding(2, 1, 3)},
        {"image 1 over and image 2 over: only image 1's text",
         {{"TI Partition: FS Image Start Block", 110}},
         {10, 20, 60, 70},
         Padding(1, 1, 3)},
        // Blocks before image 1 pushed onto its first block by a bad block below it, within
        // image 1's padding: the line names the bad block and the blocks before image 1.
        {"a bad block before image 1",
         {{"TI Parition: 1st Image Start Block", 5}, {"TI Partition: 1st Image Code Size (blocks)", 40}},
         {2},
         "Bad block 2 lies below image 1 on DUT3: the 5 blocks before image 1 (\"TI Parition: 1st Image Start "
         "Block\" = 5) have no padding, and skipping it puts the last of them on image 1's first block \n"},
        {"bad blocks before and in image 1 over its padding",
         {{"TI Parition: 1st Image Start Block", 5}, {"TI Partition: 1st Image Code Size (blocks)", 46}},
         {2, 20, 30},
         Padding(1, 2, 3)},
    };
    for (const Case& c : cases) {
        SchemeBench bench;
        for (const auto& [key, value] : c.settings)
            bench.settings().set_number(key, value);
        auto scheme = Initialized(bench);
        EXPECT_FALSE(PowerUp(*scheme, {{{}, c.bad, {}, {}}})) << c.what;
        if (c.text.empty()) {
            EXPECT_TRUE(bench.host().failures().empty()) << c.what;
            continue;
        }
        EXPECT_TRUE(Posted(bench, c.text)) << c.what;
        EXPECT_EQ(bench.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}})) << c.what;
    }
}

// Bad blocks below the FS start get no replacement yet count toward the reserve area's limit
// (38 blocks beside the two map blocks).
TEST(TiXlFfx3, BootImageBadBlocksCountTowardTheReserve)
{
    std::vector<u32> bad = {52};
    for (u32 b = 110; bad.size() < 39; ++b)
        bad.push_back(b);
    {
        SchemeBench bench;
        auto scheme = Initialized(bench);
        ASSERT_FALSE(PowerUp(*scheme, {{{bad.begin(), bad.end() - 1}, {}, {}, {}}}));
        EXPECT_TRUE(bench.host().failures().empty());
    }
    SchemeBench bench;
    auto scheme = Initialized(bench);
    EXPECT_FALSE(PowerUp(*scheme, {{bad, {}, {}, {}}}));
    EXPECT_TRUE(Posted(bench, "Reserved block array too small, need:39 blocks on DUT4 \n"));
    EXPECT_EQ(bench.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x1, 0, 1}}));
}

TEST(TiXlFfx3, RefusedLayouts)
{
    // Each with the event-log line that names the setting before the scheme's words.
    const std::pair<std::pair<const char*, u32>, const char*> cases[] = {
        {{"TI Partition: 2nd Image Start Block", 0},
         "\"TI Parition: 1st Image Start Block\" = 0 is not below \"TI Partition: 2nd Image Start Block\" = 0: image "
         "1 must come before image 2.\n"},
        {{"TI Partition: FS Image Start Block", 53},
         "\"TI Partition: 2nd Image Start Block\" = 53 is not below \"TI Partition: FS Image Start Block\" = 53: "
         "image 2 must come before the file system.\n"},
        {{"TI Partition: 1st Image Code Size (blocks)", 54}, // past image 2's start
         "\"TI Partition: 1st Image Code Size (blocks)\" = 54: image 1, from block 0, runs into image 2 at block 53 "
         "(\"TI Partition: 2nd Image Start Block\"), which leaves room for 53 blocks.\n"},
        {{"TI Partition: 2nd Image Code Size (blocks)", 113}, // past the FS start
         "\"TI Partition: 2nd Image Code Size (blocks)\" = 113: image 2, from block 53, runs into the file system at "
         "block 165 (\"TI Partition: FS Image Start Block\"), which leaves room for 112 blocks.\n"},
        {{"TI Partition: FS Image Start Block", kMapLogical}, // no FlashFX area
         "\"TI Partition: FS Image Start Block\" = 2008 with \"BB: max allowed\" = 40: the map blocks start at block "
         "2008, which leaves the FlashFX area no block.\n"},
    };
    for (const auto& [setting, line] : cases) {
        SchemeBench bench;
        bench.settings().set_number(setting.first, setting.second);
        SchemePtr<> scheme = bench.construct(141);
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u) << setting.first;
        EXPECT_EQ(e.file(), kFile);
        EXPECT_EQ(e.message(), kOrder) << setting.first;
        EXPECT_TRUE(Posted(bench, line)) << setting.first << "\n" << bench.host().event_log();
    }

    SchemeBench bench;
    SchemePtr<> scheme = bench.construct(141);
    // The fourth map.
    bench.settings().set_number("sim.alloc_fail_at", bench.host().alloc_count() + 4);
    const sim::HostError e = host_error([&] { scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.file(), kFile);
    EXPECT_EQ(e.message(), "Malloc is not successful.");
}

TEST(TiXlFfx3, DestructorLines)
{
    SchemeBench bench;
    {
        auto scheme = Initialized(bench);
        bench.dbg().clear();
    }
    EXPECT_EQ(bench.dbg().text(), "BBMgr_TI_XL_FFX3: dtor\nBadBlockMgr: dtor\n");
}
