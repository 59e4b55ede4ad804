// Schemes 178 and 185, MTK JNV/RU7/TZ8: their settings and errors, the program list, the
// socket failures of the FS area, the V306 U- and B-Image rules, FMD 5 records per power-up
// and a generated page on a 16-bit bus.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/endian.h"
#include "schemes/ftl/mtk_jnv_core.h"
#include "schemes/ftl/mtk_settings.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"
#include "tests/ecc/mtk_ecc_model.h"

using namespace mtktest;
using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::SchemeBench;

namespace {

struct JnvPart {
    u32 start, size, attr, max = 0;
};

// A patterned image of small blocks (four pages of 2048 + 64 bytes).
std::vector<u8> small_image(u32 blocks)
{
    std::vector<u8> image(static_cast<std::size_t>(blocks * kBlockBytes));
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<u8>(i * 11 + (i >> 10));
    return image;
}

class Jnv : public ::testing::Test {
protected:
    // The scheme `id` with the partitions and settings given; absent settings stay absent.
    testsupport::SchemePtr<MtkJnvCore> make(u32 id, const std::vector<JnvPart>& parts,
                                            std::initializer_list<std::pair<const char*, u32>> settings,
                                            const Geometry& g = small_blocks())
    {
        if (!parts.empty())
            bench.settings().set_number("Max Partitions", static_cast<u32>(parts.size()));
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::string n = "MTK Partition " + std::to_string(i) + " ";
            bench.settings().set_number(n + "Start", parts[i].start);
            bench.settings().set_number(n + "Size", parts[i].size);
            bench.settings().set_number(n + "Attribute", parts[i].attr);
            bench.settings().set_number(n + "Max Blks", parts[i].max);
        }
        for (const auto& [key, value] : settings)
            bench.settings().set_number(key, value);
        auto s = bench.construct(id, g);
        bench.host().clear_records();
        return testsupport::SchemePtr<MtkJnvCore>(static_cast<MtkJnvCore*>(s.release()));
    }
    sim::HostError error_of(MtkJnvCore& s) { return testsupport::host_error([&] { s.Initialize(); }); }

    SchemeBench bench;
};

// FMD 4.x in format 2: the table of FS placements at MTO (L first), FS from block 10 with one
// region on physical blocks 300 .. 555.
constexpr u32 kMto = kPage; // page 1 of header block 0
void fs_table_image(SchemeBench& bench, const std::vector<u32>& values)
{
    std::vector<u8> image = small_image(12);
    store_le32(&image[kMto], static_cast<u32>(values.size()));
    for (std::size_t j = 0; j < values.size(); ++j)
        store_le32(&image[kMto + 4 + 4 * j], values[j]);
    bench.host().set_image(image);
}

} // namespace

TEST_F(Jnv, SettingErrorsOfBothSchemes)
{
    struct Case {
        u32 id;
        std::vector<JnvPart> parts;
        u32 feature;
        u32 code;
        u16 line;
        const char* file;
        std::string message;
    };
    const std::vector<JnvPart> sixteen_and_one(17, JnvPart{1, 1, 0});
    const std::vector<Case> cases = {
        {178, {}, 2, 553, 466, "..\\BBMgr_MTK_JNV", "Image Error: Number of Partitions set to 0."},
        {185, {}, 2, 553, 466, "..\\BBMgr_MTK_JNV_V306", "Image Error: Number of Partitions set to 0."},
        {178, sixteen_and_one, 2, 553, 468, "..\\BBMgr_MTK_JNV", "Max Partitions exceeds 16."},
        {178, {{1, 1, 0}, {2049, 1, 0}}, 2, 553, 491, "..\\BBMgr_MTK_JNV", "Partition Address exceeds device size."},
        // 178, format 1: a U-Image must close the code partitions.
        {178, {{1, 1, 0}, {2, 1, 0x10}, {3, 1, 0}, {4, 8, 0x4}}, 1, 553, 658, "..\\BBMgr_MTK_JNV",
         "U-Image is not the last code image"},
        // 185: a B-Image only on the last code partition, a U-Image only before a closing B-Image.
        {185, {{1, 1, 0}, {2, 1, 0x80}, {3, 1, 0}}, 1, 553, 652, "..\\BBMgr_MTK_JNV_V306",
         "B-Image is not the last code image"},
        {185, {{1, 1, 0}, {2, 1, 0x10}, {3, 1, 0x10}}, 1, 553, 658, "..\\BBMgr_MTK_JNV_V306",
         "U-Image is not the last code image"},
    };
    for (const Case& c : cases) {
        bench.settings() = sim::Settings{};
        auto s = make(c.id, c.parts, {{"Feature set", c.feature}, {"FielSystem Start Block", 0xFFFFFFFF}});
        const sim::HostError e = error_of(*s);
        EXPECT_EQ(e.code(), c.code) << c.message;
        EXPECT_EQ(e.line(), c.line) << c.message;
        EXPECT_EQ(e.file(), c.file);
        EXPECT_EQ(e.message(), c.message);
    }
}

TEST_F(Jnv, V306UImageBeforeAClosingBImage)
{
    struct Case {
        std::vector<u32> attrs;
        int u_image;
    };
    for (const Case& c : {Case{{0, 0, 0, 0x10, 0x80}, 3}, Case{{0, 0x10, 0, 0x10, 0x80}, 3},
                          Case{{0, 0x10, 0, 0, 0x80}, 1}, Case{{0, 0, 0, 0, 0x10}, -1}}) {
        bench.settings() = sim::Settings{};
        std::vector<JnvPart> parts;
        for (u32 i = 0; i < c.attrs.size(); ++i)
            parts.push_back({1 + 2 * i, 2, c.attrs[i]});
        auto s = make(185, parts, {{"Feature set", 1}});
        s->Initialize();
        EXPECT_EQ(s->UImageIndex(), c.u_image);
        // No FS partition: N is "Max Partitions" and nothing is an FS area.
        EXPECT_EQ(s->CodePartitions(), 5u);
        EXPECT_FALSE(s->HasFs());
        EXPECT_EQ(s->FsStart(), 2048u);
    }
}

TEST_F(Jnv, ProgramListLeavesOutHeaderBlocksGapsAndBlocksWithoutAPlace)
{
    // Format 2: header blocks 0, 1; gap 5 .. 6 behind partition 1; partition 2 fixed at Max[1]
    // = 10 after partition 1's first block (a gap 9 .. 9 behind it up to F); FS blocks 10 .. 11,
    // pattern block 12, nothing from 13 on.
    fs_table_image(bench, {0, 1});
    auto s = make(178, {{2, 1, 0}, {3, 2, 0, 10}, {7, 2, 0}},
                  {{"Feature set", 2}, {"Map Table Offset", kMto}, {"FielSystem Start Block", 10},
                   {"FielSystem Start Physical Block", 300}, {"FileSystem Physical number of Blocks", 256}});
    s->Initialize();
    std::vector<u32> programmed;
    for (u32 b = 0; b < 20; ++b)
        if (bench.host().SectorSelectGet(1, b))
            programmed.push_back(b);
    EXPECT_EQ(programmed, (std::vector<u32>{2, 3, 4, 7, 8, 10, 11, 12}));

    // Format 0 places no code block: a code partition with blocks is refused, and so is a
    // layout that then leaves no block to program.
    for (const auto& [size, text] :
         {std::pair<u32, const char*>{4, "Format 0 of Feature set places no block of MTK Partition 0 (blocks 2 to 5)."},
          {0, "No MTK Partition is used: no block would be programmed."}}) {
        bench.settings() = sim::Settings{};
        bench.host().select_all(true);
        auto f0 = make(178, {{2, size, 0}}, {{"Feature set", 0}, {"FielSystem Start Block", 0xFFFFFFFF}});
        const sim::HostError e = error_of(*f0);
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), text);
    }
}

// A region with 12 bad blocks holds 232 FS blocks; 13 fail the socket before any map.
TEST_F(Jnv, FsAreaAllowsCapacityLessLogicalBlocks)
{
    std::vector<u32> values(232);
    for (u32 j = 0; j < values.size(); ++j)
        values[j] = j;
    fs_table_image(bench, values);
    auto s = make(178, {{1, 2, 0}},
                  {{"Feature set", 3}, {"Map Table Offset", kMto}, {"FielSystem Start Block", 3},
                   {"FielSystem Start Physical Block", 300}, {"FileSystem Physical number of Blocks", 256}});
    s->Initialize();
    std::vector<u32> twelve, thirteen;
    for (u32 b = 0; b < 12; ++b)
        twelve.push_back(310 + b);
    thirteen = twelve;
    thirteen.push_back(555);
    SchemeBench::report(*s, BadBlocks{{twelve, thirteen, {}, {}}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(bench.host().event_log(), "Found too many bad blocks in FS area: 13, on DUT3, max allowed is 12 \n");
    EXPECT_EQ(bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 2, 0, 1}}));
    // Socket 0: the pattern block on 300, FS block j on good block j + 1 of the region.
    EXPECT_EQ(translate(*s, 3 + 232)[0], 300u);
    EXPECT_EQ(translate(*s, 3)[0], 301u);
    EXPECT_EQ(translate(*s, 3 + 8)[0], 309u);
    EXPECT_EQ(translate(*s, 3 + 9)[0], 322u);
    EXPECT_EQ(translate(*s, 3 + 231)[0], 544u); // good block 232: 10 below the bad run, 222 after it
}

// The first region's pattern block is its first good block from the physical start: a last
// code block on the start itself would share it, and fails the socket too.
TEST_F(Jnv, FsStartCheckFailsAtOrPastThePhysicalStart)
{
    fs_table_image(bench, {0});
    auto s = make(178, {{0, 10, 0}},
                  {{"Feature set", 3}, {"Map Table Offset", kMto}, {"FielSystem Start Block", 10},
                   {"FielSystem Start Physical Block", 10}, {"FileSystem Physical number of Blocks", 256}});
    s->Initialize();
    SchemeBench::report(*s, BadBlocks{{{}, {4}, {}, {}}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(bench.host().event_log(),
              "Image block 9, the last code block, goes to block 10 on DUT3: the first FS region's pattern block "
              "(\"FielSystem Start Physical Block\" 10), which the code must end below.\n"
              "FS Image start after 10, on DUT3, currently 10 \n");
    EXPECT_EQ(bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 2, 0, 1}}));
    EXPECT_EQ(translate(*s, 11)[0], 10u); // the pattern block of a socket that passed
}

// Format 1 with FMD 4.x and an FS partition cannot be mapped: every socket is failed, the
// first check being the FS start (format 1 has no physical FS start: 0).
TEST_F(Jnv, Fmd4InFormat1FailsEverySocket)
{
    bench.host().set_image(small_image(8));
    auto s = make(178, {{1, 2, 0}, {3, 2, 0}, {5, 2, 0x4}}, {{"Feature set", 1}});
    s->Initialize();
    EXPECT_EQ(s->CodePartitions(), 2u);
    EXPECT_TRUE(s->HasFs());
    SchemeBench::report(*s, BadBlocks{});
    EXPECT_TRUE(s->BadBlocksReadNotify()); // the last active socket failed
    EXPECT_EQ(bench.host().failures().size(), 4u);
    EXPECT_EQ(bench.host().events().size(), 4u);
}

// FMD 5 in format 2: one FS disk of one region from block 4 (header block 4, map block 5,
// data blocks 6, 7). The records of a power-up are those of its own scan.
TEST_F(Jnv, V306RecordsHoldOnlyTheLastScansReplacements)
{
    std::vector<u8> image = small_image(8);
    const u32 header[12] = {1, 1, 6, 2, 0, 2, 0, 64, 0, 0, 0, 0};
    const u32 table[6] = {100 << 8, 101 << 8, 102 << 8, 103 << 8, 104 << 8, 105 << 8};
    for (u32 w = 0; w < 12; ++w)
        store_le32(&image[4 * kBlockBytes + 4 * w], header[w]);
    for (u32 t = 0; t < 6; ++t)
        store_le32(&image[4 * kBlockBytes + 48 + 4 * t], table[t]);
    // At MTO 0: L, then the code table, entry t naming block t.
    store_le32(&image[0], 4);
    for (u32 t = 0; t < 16; ++t)
        store_le32(&image[4 + 4 * t], t);
    bench.host().set_image(image);
    auto s = make(185, {{1, 1, 0}, {2, 2, 0}},
                  {{"FMD Version", 0x500}, {"Feature set", 2}, {"FielSystem Start Block", 4},
                   {"Map Table Offset", 0}, {"FielSystem Start Physical Block", 0},
                   {"FileSystem Physical number of Blocks", 256}});
    s->Initialize();
    EXPECT_EQ(s->Regions(), 1u);
    SchemeBench::report(*s, BadBlocks{{{101}, {}, {}, {}}});
    ASSERT_FALSE(s->BadBlocksReadNotify());
    ASSERT_EQ(s->RemapRecords(0).size(), 1u);
    EXPECT_EQ(s->RemapRecords(0)[0].data_blk_idx, 1);
    EXPECT_EQ(s->RemapRecords(0)[0].remap_data_idx, 2);
    EXPECT_EQ(translate(*s, 7)[0], 102u);
    EXPECT_EQ(translate(*s, 5)[0], 105u);
    SchemeBench::report(*s, BadBlocks{});
    ASSERT_FALSE(s->BadBlocksReadNotify());
    EXPECT_TRUE(s->RemapRecords(0).empty());
    EXPECT_EQ(translate(*s, 7)[0], 101u);
}

TEST_F(Jnv, RegionHeaderErrors)
{
    struct Case {
        u32 group_num, physical, data, header_blocks, group_byte;
    };
    for (const Case c : {Case{0, 4, 2, 1, 0}, Case{2, 4, 2, 1, 2}, Case{1, 4, 2, 0xFFFFFFFF, 0},
                         Case{1, 0x10000000, 2, 1, 0}, Case{1, 1, 2, 1, 0}}) {
        bench.settings() = sim::Settings{};
        std::vector<u8> image = small_image(8);
        const u32 header[12] = {c.header_blocks, c.group_num, c.physical, c.data, 0, 0, 0, 64, 0, 0, 0, 0};
        for (u32 w = 0; w < 12; ++w)
            store_le32(&image[4 * kBlockBytes + 4 * w], header[w]);
        for (u32 t = 0; t < 4; ++t)
            store_le32(&image[4 * kBlockBytes + 48 + 4 * t], (100 + t) << 8 | c.group_byte);
        store_le32(&image[0], 4);
        bench.host().set_image(image);
        auto s = make(178, {{1, 1, 0}}, {{"FMD Version", 0x500}, {"Feature set", 2}, {"FielSystem Start Block", 4}});
        const sim::HostError e = error_of(*s);
        EXPECT_EQ(e.code(), 552u) << c.group_num << " " << c.physical << " " << c.group_byte;
        EXPECT_EQ(e.message(), "FS region header error");
    }
}

// On a 16-bit bus the space page is written on the pair-exchanged image page, its spare
// computed there, and handed out exchanged back; the FS block count is read the same way.
TEST_F(Jnv, SpacePageOnA16BitBus)
{
    Geometry g = small_blocks();
    g.dev_width_bits = 16;
    g.page_size = 1024;
    g.spare_words = 32;
    std::vector<u8> image = small_image(12);
    auto exchange = [](u8* p, std::size_t n) {
        for (std::size_t i = 0; i + 1 < n; i += 2)
            std::swap(p[i], p[i + 1]);
    };
    u8 l_bytes[4];
    store_le32(l_bytes, 1);
    exchange(l_bytes, 4);
    std::copy(l_bytes, l_bytes + 4, &image[kMto]);
    std::fill_n(&image[kMto + 4], 4, u8{0}); // placement value 0
    bench.host().set_image(image);
    auto s = make(178, {{1, 1, 0}, {2, 2, 0}, {4, 3, 0}, {7, 2, 0}},
                  {{"Feature set", 2}, {"Map Table Offset", kMto}, {"FielSystem Start Block", 9},
                   {"FielSystem Start Physical Block", 300}, {"FileSystem Physical number of Blocks", 256}},
                  g);
    s->Initialize();
    EXPECT_EQ(bench.host().SectorSelectGet(1, 10), 1); // the pattern block F + L with L = 1
    EXPECT_EQ(bench.host().SectorSelectGet(1, 11), 0);
    SchemeBench::report(*s, BadBlocks{{{}, {5}, {}, {}}});
    ASSERT_FALSE(s->BadBlocksReadNotify());
    BadBlockMgr::DATA_MODE_E mode{};
    auto pages = pages_of(*s, image, 2, 1, mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (std::size_t k = 0; k < 4; ++k) {
        std::vector<u8> want(image.begin() + static_cast<std::ptrdiff_t>(2 * kBlockBytes + kPage),
                             image.begin() + static_cast<std::ptrdiff_t>(2 * kBlockBytes + 2 * kPage));
        exchange(want.data(), want.size());
        std::fill(want.begin() + 4, want.begin() + 268, u8{0});
        store_le32(&want[4], 2); // partitions 2 and 3
        // Format 2 without Max spans: block b on good block b - 1; socket index 1 has block 5 bad.
        auto p = [&](u32 b) { return b - 1 + (k == 1 && b - 1 >= 5 ? 1 : 0); };
        const u32 p4 = p(4), p6 = p(6), p7 = p(7), p8 = p(8);
        const u32 slots[2][3] = {{p4, p6, p6}, {p7, p8, p8}};
        for (u32 i = 0; i < 2; ++i)
            for (u32 w = 0; w < 3; ++w)
                store_le32(&want[8 + 12 * i + 4 * w], slots[i][w]);
        std::fill(want.begin() + 128, want.begin() + 144, u8{0xFF});
        u32 sum = 0;
        for (u32 w = 0; w < 67; ++w)
            sum += load_le32(&want[4 * w]);
        store_le32(&want[268], sum);
        u8* spare = want.data() + 2048;
        for (u32 q = 0; q < 4; ++q) {
            const auto e = mtkmodel::ecc512(want.data() + 512 * q);
            std::copy(e.begin(), e.end(), spare + 44 + 4 * q);
        }
        u32 ssum = 0;
        for (u32 w = 0; w + 1 < 32; ++w)
            ssum += load_le16(spare + 2 * w);
        store_le16(spare + 62, static_cast<u16>(ssum));
        exchange(want.data(), want.size());
        EXPECT_EQ(pages[k], want) << "socket index " << k;
    }
}

// V306, format 1, a U-Image on partition 1 before the closing B-Image (partition 5): both
// counts one less, partition 1's values at space byte 128, the B-Image's at 136.
TEST_F(Jnv, V306UImageOnPartition1)
{
    bench.host().set_image(small_image(10));
    auto s = make(185, {{1, 1, 0}, {2, 2, 0x10}, {4, 1, 0}, {5, 1, 0}, {6, 1, 0}, {7, 2, 0x80}}, {{"Feature set", 1}});
    s->Initialize();
    EXPECT_EQ(s->UImageIndex(), 1);
    SchemeBench::report(*s, BadBlocks{});
    ASSERT_FALSE(s->BadBlocksReadNotify());
    BadBlockMgr::DATA_MODE_E mode{};
    std::vector<u8> image = bench.host().image();
    const auto space = pages_of(*s, image, 4, 1, mode);
    EXPECT_EQ(load_le32(&space[0][4]), 1u); // e = 5, f = 3, less the U-Image
    // Blocks from partition 3 on lie five good blocks further.
    EXPECT_EQ((std::array<u32, 4>{load_le32(&space[0][128]), load_le32(&space[0][132]), load_le32(&space[0][136]),
                                  load_le32(&space[0][140])}),
              (std::array<u32, 4>{1, 2, 7 - 1 + 5, 8 - 1 + 5}));
    const auto list = pages_of(*s, image, 4, 2, mode);
    EXPECT_EQ(load_le32(&list[0][160]), 2u);
}

// An Ex-Header that ends exactly at the end of a page's main area: that page receives all of
// it; the next page is rebuilt by 178 and is the image page with 185.
TEST_F(Jnv, ExHeaderEndingAtTheMainAreaEnd)
{
    for (const u32 id : {178u, 185u}) {
        bench.settings() = sim::Settings{};
        bench.host().set_image(small_image(10));
        // Partition 3 on block 6: blocks 1 .. 5 are skipped from the first good block.
        auto s = make(id, {{1, 1, 0}, {2, 3, 0}, {5, 1, 0}, {6, 1, 0}},
                      {{"Feature set", 1}, {"Ex-Header Block", 2 | 3 << 16}, {"Ex-Header Addr", 2048 - 128}});
        s->Initialize();
        SchemeBench::report(*s, BadBlocks{{{}, {1}, {}, {}}});
        ASSERT_FALSE(s->BadBlocksReadNotify());
        std::vector<u8> image = bench.host().image();
        for (const u32 block : {2u, 3u}) {
            BadBlockMgr::DATA_MODE_E mode{};
            const auto p0 = pages_of(*s, image, block, 0, mode);
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            for (std::size_t k = 0; k < 4; ++k) {
                const u32 shift = k == 1 ? 1 : 0; // socket index 1 has block 1 bad
                const u8* ex = &p0[k][2048 - 128];
                EXPECT_EQ((std::array<u32, 4>{load_le32(ex + 32), load_le32(ex + 40), load_le32(ex + 48),
                                              load_le32(ex + 108)}),
                          (std::array<u32, 4>{1 + shift, 2 + shift, 3 + shift, 3 + shift}))
                    << id << " block " << block;
                // The bytes between the entries: 185 keeps the block's own image bytes, 178
                // writes the Ex-Header read from block 2 into both blocks.
                const u32 source = id == 178 ? 2 : block;
                EXPECT_EQ(ex[36], image[source * kBlockBytes + 2048 - 128 + 36]) << id << " block " << block;
            }
            pages_of(*s, image, block, 1, mode);
            EXPECT_EQ(mode, id == 178 ? BadBlockMgr::DATA_MODE_PER_SOCKET : BadBlockMgr::DATA_MODE_GANG) << id;
        }
    }
}

TEST_F(Jnv, DebugLinesOf178OnlyAndTooManyRegions)
{
    bench.host().set_image(small_image(4));
    auto s = make(178, {{1, 1, 0}}, {{"Feature set", 2}, {"FielSystem Start Block", 0xFFFFFFFF}});
    EXPECT_EQ(bench.dbg().text(), "BBMgr_MTK_JNV: ctor\n");
    s.reset();
    EXPECT_NE(bench.dbg().text().find("BBMgr_MTK_JNV: dtor\n"), std::string::npos);
    bench.dbg().clear();
    auto v306 = make(185, {{1, 1, 0}}, {{"Feature set", 2}, {"FielSystem Start Block", 0xFFFFFFFF}});
    v306->Initialize();
    SchemeBench::report(*v306, BadBlocks{});
    v306->BadBlocksReadNotify();
    v306.reset();
    // Only the base classes' own lines.
    EXPECT_EQ(bench.dbg().text().find("JNV"), std::string::npos);
    EXPECT_EQ(bench.dbg().text().find("m_"), std::string::npos);

    // 256 one-block regions (no header block, no data block: the map block alone).
    bench.settings() = sim::Settings{};
    std::vector<u8> image = small_image(260);
    for (u32 r = 0; r < 256; ++r) {
        const u64 at = u64{4 + r} * kBlockBytes;
        std::fill_n(&image[at], 48, u8{0});
        store_le32(&image[at + 4], 1); // one group
    }
    store_le32(&image[0], 256); // L
    bench.host().set_image(image);
    auto many = make(178, {{1, 1, 0}, {2, 2, 0}}, {{"FMD Version", 0x500}, {"Feature set", 2}, {"FielSystem Start Block", 4}});
    const sim::HostError e = error_of(*many);
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Too many FS regions");
}
