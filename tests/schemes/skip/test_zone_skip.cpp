// The zone skip schemes: zones of 1000 logical blocks per 1024 device blocks (ids 21 and 54).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes/skip/skip_checks.h"
#include "support/BlockWindow.h"
#include "support/SchemeBench.h"

using sim::FailRecord;
using skiptest::Blocks;
using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::SchemeBench;

namespace {
constexpr auto READ = AlgorithmTypes::READ;
constexpr const char* kFile21 = "..\\BBMgr_1000_Logical_Block_Skip";
constexpr const char* kFile54 = "..\\BBMgr_1000_Logical_Block_Skip_2";

Geometry Device(u32 dev_blocks, u32 img_blocks = 2048, u32 blk_bad_max = 40)
{
    Geometry g;
    g.dev_blocks = dev_blocks;
    g.img_blocks = img_blocks;
    g.blk_bad_max = blk_bad_max;
    return g;
}

std::vector<u32> Join(std::vector<u32> a, const std::vector<u32>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST(ZoneSkip, TranslationsAndBlockCounts)
{
    const skiptest::Placement cases[] = {
        // Zone 0 of id 21 holds logical blocks 0 to 1000, zone 1 starts with 1001.
        {21, Device(2048), {}, 2001,
         {{0, {0, 0, 0, 0}}, {1000, {1000, 1000, 1000, 1000}}, {1001, {1024, 1024, 1024, 1024}},
          {2000, {2023, 2023, 2023, 2023}}}},
        {54, Device(2048), {}, 2000,
         {{999, {999, 999, 999, 999}}, {1000, {1024, 1024, 1024, 1024}}, {1999, {2023, 2023, 2023, 2023}}}},
        // A bad block moves only the logical blocks of its own zone, in its own socket.
        {54, Device(2048), BadBlocks{{{}, {1030}, {5, 999}, {}}}, 2000,
         {{4, {4, 4, 4, 4}},
          {5, {5, 5, 6, 5}},
          {998, {998, 998, 1000, 998}},
          {999, {999, 999, 1001, 999}},
          {1000, {1024, 1024, 1024, 1024}},
          {1005, {1029, 1029, 1029, 1029}},
          {1006, {1030, 1031, 1030, 1030}}}},
        {21, Device(2048), BadBlocks{{{}, {}, {}, {1000, 1024}}}, 2001,
         {{999, {999, 999, 999, 999}}, {1000, {1000, 1000, 1000, 1001}}, {1001, {1024, 1024, 1024, 1025}}}},
        // One whole zone and a partial one: the blocks above zone 0 still go to 1024 and up.
        {21, Device(1536), {}, 1513, {{1001, {1024, 1024, 1024, 1024}}, {1512, {1535, 1535, 1535, 1535}}}},
        {54, Device(1536), {}, 1512, {{1000, {1024, 1024, 1024, 1024}}, {1511, {1535, 1535, 1535, 1535}}}},
        {21, Device(2048, 500), {}, 500, {}},
        {54, Device(2048, 500), {}, 500, {}},
    };
    for (const auto& c : cases)
        skiptest::ExpectPlacement(c);
}

TEST(ZoneSkip, SocketsFailedByTheZoneCheck)
{
    const skiptest::Evaluation cases[] = {
        // 22 bad blocks in a zone pass id 21, 23 fail; one line per socket, naming its host number
        // (socket index 1 is DUT3, index 2 DUT2).
        {21, Device(2048, 2048, 60),
         BadBlocks{{Blocks(100, 22), Blocks(1100, 23), Join(Blocks(100, 23), Blocks(1100, 23)), {}}}, false, false,
         {"Too many bad blocks in DUT3 (Zone 1: 23 blks)", "Too many bad blocks in DUT2 (Zone 0: 23 blks)"},
         {{READ, 0x2, 0, 1}, {READ, 0x4, 0, 1}}},
        // The partial zone at the end of a 1536-block device is not examined.
        {21, Device(1536), BadBlocks{{Blocks(1024, 30), {}, {}, {}}}, false, false, {}, {}},
        // The host stopped at the base evaluation's failure: no zone is examined.
        {21, Device(2048), BadBlocks{{{0}, Blocks(1100, 23), {}, {}}}, true, true, {"Block 0 is bad on Skt4"},
         {{READ, 0x1, 0, 1}}},
    };
    for (const auto& c : cases)
        skiptest::ExpectEvaluation(c);
}

// Id 54: a zone with more bad blocks than its 24 spare blocks pushes its last logical blocks
// out, onto the next zone's blocks or past the device. A socket fails only where image data
// goes onto a block that other data takes, or past the device: the zone's line, then the
// block's; a blank block in such a place is left out of the socket's pages.
TEST(ZoneSkip, Id54FailsOnlyWhereAnOverfullZoneLosesImageData)
{
    struct Case {
        const char* what;
        BadBlocks bad;
        std::vector<u32> data; // image blocks with data (the others blank)
        bool host_stops;
        std::vector<std::string> events;
        std::vector<FailRecord> failures;
        std::vector<std::pair<u32, int>> left_out; // (logical block, socket index) given no page
    };
    const Case cases[] = {
        {"24 bad blocks fit into the zone's spare blocks", BadBlocks{{Blocks(1100, 24), {}, {}, {}}}, {1999}, false,
         {}, {}, {}},
        // Zone 0's logical block 999 lands on block 1024, logical block 1000's.
        {"two blocks with data on one device block", BadBlocks{{Blocks(100, 25), {}, {}, {}}}, {999, 1000}, false,
         {"Too many bad blocks on Skt4 (Zone 0: 25 blks)",
          "Image block 1000 lands on block 1024, which image block 999 takes, on SKT 4 \n"},
         {{READ, 0x1, 0, 1}}, {}},
        {"the pushed block blank", BadBlocks{{Blocks(100, 25), {}, {}, {}}}, {1000}, false, {}, {}, {{999, 0}}},
        {"the next zone's block blank", BadBlocks{{Blocks(100, 25), {}, {}, {}}}, {999}, false, {}, {}, {{1000, 0}}},
        {"an image that never reaches the zone's end", BadBlocks{{Blocks(980, 25), {}, {}, {}}}, Blocks(0, 30), false,
         {}, {}, {}},
        // Zone 1's logical block 1999 lands on block 2048, past the device.
        {"data pushed past the device", BadBlocks{{{}, {}, {}, Blocks(1100, 25)}}, {1999}, false,
         {"Too many bad blocks on Skt1 (Zone 1: 25 blks)", "Image block 1999 has no device block on SKT 1 \n"},
         {{READ, 0x8, 0, 1}}, {}},
        {"the host stops at the failure", BadBlocks{{{}, Blocks(1100, 25), {}, {}}}, {1999}, true,
         {"Too many bad blocks on Skt3 (Zone 1: 25 blks)", "Image block 1999 has no device block on SKT 3 \n"},
         {{READ, 0x2, 0, 1}}, {}},
    };
    // One page a block keeps the image small.
    Geometry g = Device(2048);
    g.pages_per_blk = 1;
    const u32 page_bytes = g.page_size + g.spare_words;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeBench bench;
        std::vector<u8> image(std::size_t{2000} * page_bytes, 0xFF);
        for (u32 b : c.data)
            image[std::size_t{b} * page_bytes + 7] = 0x00;
        bench.host().set_image(image);
        auto scheme = bench.construct(54, g);
        scheme->Initialize();
        SchemeBench::report(*scheme, c.bad);
        bench.host().set_fail_policy(c.host_stops ? sim::FailPolicy::Stop : sim::FailPolicy::GoOnWhileActive);
        bench.host().clear_records();
        EXPECT_EQ(scheme->BadBlocksReadNotify(), c.host_stops);
        EXPECT_EQ(bench.host().events(), c.events);
        EXPECT_EQ(bench.host().failures(), c.failures);
        for (const auto& [block, s] : c.left_out) {
            testsupport::BlockWindow window(g, block);
            BadBlockMgr::DATA_MODE_E mode{};
            u8* data[4] = {};
            scheme->PageDataGet(block, 0, mode, data, window.info());
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(data[k] == nullptr, k == s) << block << " socket index " << k;
        }
    }
}

TEST(ZoneSkip, ErrorsOfDeviceSizeSettingAndRange)
{
    for (const auto& [id, file] : {std::pair{21u, kFile21}, std::pair{54u, kFile54}}) {
        {
            SchemeBench bench;
            auto scheme = bench.construct(id, Device(1023, 1023));
            skiptest::ExpectHostError(skiptest::HostErrorOf([&] { scheme->Initialize(); }), 553, file,
                                      "Device does not contain the correct number of blocks for this method",
                                      "1023 blocks");
        }
        SchemeBench bench;
        auto scheme = bench.construct(id, Device(1536));
        scheme->Initialize();
        // The partial zone has no spare blocks: a bad block there pushes its last logical
        // block past the device end.
        SchemeBench::report(*scheme, BadBlocks{{{}, {}, {1535}, {}}});
        skiptest::ExpectPastDevice(*scheme, scheme->NumBlocksProgGet() - 1, 2, "past the end");
    }
}

TEST(ZoneSkip, OnlyId21ReadsTheMarkerOffsetSetting)
{
    struct Case {
        u32 id;
        u32 setting;
        u32 page_size;
        u32 offset; // the mark offset answered; 0xFFFFFFFF: construction fails
    };
    const Case cases[] = {
        {21, 1, 2048, 53}, {21, 2, 2048, 0}, {21, 1, 1024, 0xFFFFFFFFu}, {54, 1, 2048, 0}, {54, 1, 1024, 0},
    };
    for (const Case& c : cases) {
        sim::Settings s;
        s.set_number("Bad Block Marker Offset", c.setting);
        SchemeBench bench(s);
        Geometry g;
        g.page_size = c.page_size;
        if (c.offset == 0xFFFFFFFFu) {
            skiptest::ExpectHostError(skiptest::HostErrorOf([&] { bench.construct(c.id, g); }), 553, kFile21,
                                      "Invalid setting for \"BB Marker Offset\"", "page size");
            continue;
        }
        EXPECT_EQ(bench.construct(c.id, g)->GetBadBlockMarkOffset(), c.offset) << c.id << " " << c.setting;
    }
}

TEST(ZoneSkip, RegistrationAndDestructorTexts)
{
    skiptest::ExpectUnit(
        {21, "1000 Logical Block Skip", kFile21, "BBMgr_1000_Logical_Block_Skip: dtor\nBadBlockMgr: dtor\n"});
    skiptest::ExpectUnit(
        {54, "1000 Logical Block Skip 2.0", kFile54, "BBMgr_2_1000_LogBlock_Skip: dtor\nBadBlockMgr: dtor\n"});
}
