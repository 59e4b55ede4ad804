// Scheme 232, MTK JNV/RU7/TZ8 V310: the IM file's header and tables, the program list, the
// remark settings, the per-socket maps, the control pages, the remark page and the scan.
// Expected maps and page values are worked out by hand from the test image's layout.
#include <gtest/gtest.h>

#include <map>

#include "schemes/ftl/BBMgr_MTK_JNV_V310.h"
#include "schemes/ftl/mtk_v310_image.h"
#include "schemes/ftl/mtk_v310_model.h"
#include "support/HostErrors.h"
#include "support/SchemeRig.h"

using namespace v310test;
using testsupport::BadBlocks;
using testsupport::Geometry;

namespace {

Geometry SmallGeometry()
{
    Geometry g;
    g.dev_blocks = 64;
    g.img_blocks = 64;
    g.pages_per_blk = 4;
    g.blk_bad_max = 4;
    return g;
}

class V310 : public ::testing::Test {
protected:
    // The scheme on the image of `spec`, initialised.
    BBMgr_MTK_JNV_V310& make(const ImSpec& spec = StandardSpec(), const Geometry& g = SmallGeometry())
    {
        image = BuildIm(Geo{}, spec);
        rig.bench.host().set_image(image);
        rig.scheme.reset(); // the pool holds one scheme at a time
        rig.scheme = rig.bench.make<BBMgr_MTK_JNV_V310>(g);
        rig.scheme->Initialize();
        return *rig.scheme;
    }
    std::string init_error(const ImSpec& spec, const Geometry& g = SmallGeometry())
    {
        image = BuildIm(Geo{}, spec);
        rig.bench.host().set_image(image);
        rig.scheme.reset(); // the pool holds one scheme at a time
        rig.scheme = rig.bench.make<BBMgr_MTK_JNV_V310>(g);
        return testsupport::host_error([&] { rig.scheme->Initialize(); }).message();
    }
    bool selected(u32 block) { return rig.bench.host().SectorSelectGet(BBMgr_MTK_JNV_V310::SECTLIST_PROGRAM, block) != 0; }

    testsupport::SchemeRig<BBMgr_MTK_JNV_V310> rig;
    std::vector<u8> image;
};

} // namespace

TEST_F(V310, HeaderAndTables)
{
    auto& s = make();
    EXPECT_EQ(s.Header().pageSize, 2048);
    EXPECT_EQ(s.Header().blockSize, 8);
    EXPECT_EQ(s.CodeImageCount(), 2u);
    EXPECT_EQ(s.FsImageCount(), 1u);
    EXPECT_EQ(s.NormalCbrBlockCount(), 1u);
    // The control block region: its table size becomes the reserve, its count 2 x normal.
    EXPECT_EQ(s.Images()[0].blockCount, 2u);
    EXPECT_EQ(s.Images()[0].reservedBlocks, 4u);
    EXPECT_EQ(s.PhyBlkIdx().size(), 40u);
    EXPECT_EQ(s.RemarkPattern(), "REMARKED BLOCK");
    EXPECT_EQ(s.GoodBi(1), 0x1234);
}

TEST_F(V310, HeaderErrors)
{
    ImSpec fdm = StandardSpec();
    fdm.fdm = 0x501;
    EXPECT_EQ(init_error(fdm), "IM File is not supported");
    ImSpec feature = StandardSpec();
    feature.feature = 1;
    EXPECT_EQ(init_error(feature), "IM File is not supported");
    Geometry other = SmallGeometry();
    other.pages_per_blk = 8;
    EXPECT_EQ(init_error(StandardSpec(), other), "IM File is unmatch with device");
    ImSpec dummy = StandardSpec();
    dummy.boot[0] = {0, 3, 0, 0};
    EXPECT_EQ(init_error(dummy), "DummyBlk shouldn't be programmed!");
    ImSpec b_image = StandardSpec();
    b_image.images[0].flags = 0x80;
    EXPECT_EQ(init_error(b_image), "B-Image is not the last code image");
}

TEST_F(V310, CountsFromTheFileAreChecked)
{
    ImSpec past = StandardSpec();
    past.images[1] = {60, 10, 0x01, 0};
    EXPECT_EQ(init_error(past), "IM File Error.\n");
    ImSpec ctrl = StandardSpec();
    ctrl.phy.assign(65, 1);
    EXPECT_EQ(init_error(ctrl), "IM File Error.\n");
    ImSpec stuck = StandardSpec();
    stuck.regions[0].second = Region{0, 1, 0, 0, 0, {}};
    EXPECT_EQ(init_error(stuck), "IM File Error.\n");
    ImSpec slot = StandardSpec();
    slot.regions[0].second.entries[3] = (52 << 8) | 1;
    EXPECT_EQ(init_error(slot), "IM File Error.\n");
    ImSpec block = StandardSpec();
    block.regions[0].second.entries[3] = 64 << 8;
    EXPECT_EQ(init_error(block), "IM File Error.\n");
}

TEST_F(V310, MainOnlyReadCrossesPages)
{
    auto& s = make();
    std::array<u8, 16> got{};
    s.GetImageData(2040, got, true, true);
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(got[i], image[2040 + i]);
        EXPECT_EQ(got[8 + i], image[2176 + i]);
    }
}

TEST_F(V310, ProgramList)
{
    make();
    const std::vector<u32> on = {0, 1, 2, 3, 5, 6, 9, 10, 11, 13, 14, 15, 16};
    for (u32 b = 0; b < 60; ++b)
        EXPECT_EQ(selected(b), std::find(on.begin(), on.end(), b) != on.end()) << b;
}

TEST_F(V310, RemarkSettings)
{
    rig.bench.settings().set_text("MTK: Rmark pattern", std::string(600, 'A'));
    rig.bench.settings().set_number("MTK: Rmark pattern BI", 0x5AA5);
    auto& s = make();
    EXPECT_EQ(s.RemarkPattern().size(), BBMgr_MTK_JNV_V310::kRemarkTextMax);
    EXPECT_EQ(s.GoodBi(1), 0x5AA5);
}

namespace {

BadBlocks InSocket(int s, std::vector<u32> blocks)
{
    BadBlocks bad;
    bad[static_cast<std::size_t>(s)] = std::move(blocks);
    return bad;
}

} // namespace

TEST_F(V310, MapWithoutBadBlocks)
{
    auto& s = make();
    ASSERT_FALSE(rig.power_up({}));
    const std::vector<std::pair<u32, u32>> expect = {{0, 63}, {1, 0},  {2, 1},  {3, 2},   {5, 4},   {6, 5},  {9, 8},
                                                     {10, 9}, {11, 10}, {13, 55}, {14, 54}, {15, 50}, {16, 51}};
    for (const auto& [logical, device] : expect)
        EXPECT_EQ(rig.at(logical), (std::array<u32, 4>{device, device, device, device})) << logical;
    EXPECT_EQ(s.BootRegion(0, 0).first, 4u);
    EXPECT_EQ(s.BootRegion(0, 0).end, 8u);
    EXPECT_EQ(s.BootRegion(0, 0).last, 7u);
    EXPECT_EQ(s.BootRegion(0, 1).first, 8u);
    EXPECT_EQ(s.BootRegion(0, 1).end, 16u);
    EXPECT_EQ(s.BootRegion(0, 1).last, 11u);
    EXPECT_EQ(s.CbrStart(0), 4u);
    EXPECT_EQ(s.CodeRegion(0, 0).first, 16u);
    EXPECT_EQ(s.CodeRegion(0, 0).end, 31u);
    EXPECT_EQ(s.CodeRegion(0, 0).last, 23u);
    EXPECT_EQ(s.CodeRegion(0, 1).first, 32u);
    EXPECT_EQ(s.CodeRegion(0, 1).end, 43u);
    EXPECT_EQ(s.CodeRegion(0, 1).last, 43u);
    // Unmapped logical blocks answer the last device block.
    EXPECT_EQ(rig.at(4, 0), 63u);
}

TEST_F(V310, RemarkBlockBelowABadLastBlock)
{
    make();
    ASSERT_FALSE(rig.power_up(InSocket(2, {63})));
    EXPECT_EQ(rig.at(0), (std::array<u32, 4>{63, 63, 62, 63}));
}

TEST_F(V310, BadBlockInTheControlBlockRegion)
{
    auto& s = make();
    ASSERT_FALSE(rig.power_up(InSocket(1, {4})));
    // Logical 5 takes the first free position behind the region's 2 x 1 positions.
    EXPECT_EQ(rig.at(5, 1), 6u);
    EXPECT_EQ(rig.at(6, 1), 5u);
    EXPECT_EQ(s.Index(1, 5), 4u);
    EXPECT_EQ(s.Index(1, 6), 5u);
    // The next image still starts behind the region's reserve of 4 positions.
    EXPECT_EQ(rig.at(9, 1), 8u);
    EXPECT_EQ(s.CodeRegion(1, 0).last, 27u);
}

TEST_F(V310, RotatedImage)
{
    ImSpec spec = StandardSpec();
    spec.images[1].flags = 0x40;
    make(spec);
    ASSERT_FALSE(rig.power_up({}));
    EXPECT_EQ(rig.at(9, 0), 10u);
    EXPECT_EQ(rig.at(10, 0), 8u);
    EXPECT_EQ(rig.at(11, 0), 9u);
}

TEST_F(V310, FsListRunningOutFailsTheSocket)
{
    make();
    // Both reserve blocks are replaced by 54 and 55: no slot-0 block is left for the data.
    ASSERT_FALSE(rig.power_up(InSocket(3, {50, 51, 52, 53})));
    const auto& host = rig.bench.host();
    ASSERT_EQ(host.failures().size(), 1u);
    EXPECT_EQ(host.failures()[0], (sim::FailRecord{AlgorithmTypes::READ, 8, 0, 1}));
    EXPECT_NE(host.event_log().find("Not enough blocks on SKT 1 \n"), std::string::npos);
}

namespace {

struct PageOut {
    BadBlockMgr::DATA_MODE_E mode;
    std::array<std::vector<u8>, 4> data;
};

PageOut GetPage(BBMgr_MTK_JNV_V310& s, std::vector<u8>& image, u32 block, u32 page)
{
    ImagePageInfo info;
    info.beg_data_p = image.data();
    info.buf_last = image.data() + image.size() - 1;
    info.num_sectors = 64;
    BadBlockMgr::DATA_MODE_E mode{};
    u8* data[4] = {};
    s.PageDataGet(block, page, mode, data, info);
    PageOut out{mode, {}};
    for (int i = 0; i < 4; ++i)
        out.data[i].assign(data[i], data[i] + 2176);
    return out;
}

// The image page of (block, page) in the sector layout, the tail 0xFF.
std::vector<u8> Sectored(const std::vector<u8>& image, u32 block, u32 page)
{
    return v310model::Sectored(image.data() + (block * 4 + page) * 2176, false);
}

} // namespace

TEST_F(V310, FsReserveReplacement)
{
    auto& s = make();
    ASSERT_FALSE(rig.power_up(InSocket(1, {51})));
    EXPECT_EQ(rig.at(16), (std::array<u32, 4>{51, 52, 51, 51}));
    EXPECT_EQ(rig.at(13), (std::array<u32, 4>{55, 55, 55, 55}));
    // Socket 1's copy: row 2 at data byte 2 (page 0 of data block 13), row 3 at data byte
    // 8292 - 16 = 8276, page 4 byte 84: block 14, page 0.
    const PageOut first = GetPage(s, image, 13, 0);
    EXPECT_EQ(first.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(first.data[0], Sectored(image, 13, 0));
    EXPECT_EQ(first.data[1][2], 2);
    EXPECT_EQ(first.data[1][3], 0);
    EXPECT_EQ(first.data[1][0], image[13 * 4 * 2176]);
    const PageOut last = GetPage(s, image, 14, 0);
    EXPECT_EQ(last.data[1][84], 3);
    EXPECT_EQ(last.data[1][85], 0);
    // Block 14 holds 100 data bytes: page 1 is the image's.
    EXPECT_EQ(GetPage(s, image, 14, 1).mode, BadBlockMgr::DATA_MODE_GANG);
}

TEST_F(V310, UnbuiltPageIsOnlyRearranged)
{
    auto& s = make();
    ASSERT_FALSE(rig.power_up({}));
    const PageOut out = GetPage(s, image, 10, 1);
    EXPECT_EQ(out.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(out.data[0], Sectored(image, 10, 1));
}

TEST_F(V310, RemarkPage)
{
    auto& s = make();
    ASSERT_FALSE(rig.power_up({}));
    const PageOut out = GetPage(s, image, 0, 0);
    EXPECT_EQ(out.mode, BadBlockMgr::DATA_MODE_GANG);
    const std::string text = "REMARKED BLOCK";
    EXPECT_EQ(std::string(out.data[0].begin(), out.data[0].begin() + 14), text);
    for (u32 i = 14; i < 2176; ++i) {
        if (i != 512 && i != 513) {
            ASSERT_EQ(out.data[0][i], 0xFF) << i;
        }
    }
    EXPECT_EQ(out.data[0][512], 0x34);
    EXPECT_EQ(out.data[0][513], 0x12);
    const PageOut other = GetPage(s, image, 0, 1);
    EXPECT_EQ(other.data[0], std::vector<u8>(2176, 0xFF));
}

namespace {

std::vector<u8> Filled(u8 v) { return std::vector<u8>(2176, v); }

} // namespace

TEST_F(V310, BrlytPage)
{
    auto& two = make();
    ASSERT_FALSE(rig.power_up({}));
    std::vector<u8> page = Filled(0xAA);
    two.MakeBRLYTPage(page, 0);
    std::vector<u8> expect = Filled(0xAA);
    store_le32(&expect[0x0C], 8);
    store_le32(&expect[0x10], 16);
    store_le32(&expect[0x14 + 0x08], 8);
    store_le32(&expect[0x14 + 0x0C], 16);
    EXPECT_EQ(page, expect);

    ImSpec spec = StandardSpec();
    spec.boot.pop_back();
    auto& one = make(spec);
    ASSERT_FALSE(rig.power_up({}));
    page = Filled(0xAA);
    one.MakeBRLYTPage(page, 0);
    expect = Filled(0xAA);
    store_le32(&expect[0x0C], 8);
    store_le32(&expect[0x10], 8);
    EXPECT_EQ(page, expect);
}

TEST_F(V310, CbrAndListPages)
{
    auto& s = make();
    ASSERT_FALSE(rig.power_up({}));
    std::vector<u8> page = Filled(0xAA);
    s.MakeCBRPage(page, 0);
    std::vector<u8> expect = Filled(0xAA);
    store_le32(&expect[0x40], 4);
    EXPECT_EQ(page, expect);

    page = Filled(0xAA);
    s.MakeListPage(page, 0);
    expect = Filled(0xAA);
    store_le32(&expect[0x14], 3);
    store_le32(&expect[0x18], 4);
    store_le32(&expect[0x1C], 7);
    store_le32(&expect[0x30 + 4], 32);
    store_le32(&expect[0x30 + 8], 43);
    EXPECT_EQ(page, expect);
}

TEST_F(V310, SpacePageOfTheControlBlockRegionAlone)
{
    ImSpec spec = StandardSpec();
    spec.images = {{5, 4, 0, 0}};
    spec.regions.clear();
    auto& s = make(spec);
    ASSERT_FALSE(rig.power_up({}));
    std::vector<u8> page = Filled(0x00);
    s.MakeSpacePage(page, 0);
    std::vector<u8> expect = Filled(0x00);
    for (u32 o = 0x80; o <= 0x8C; o += 4)
        store_le32(&expect[o], 0xFFFFFFFF);
    store_le32(&expect[0x10C], 0xFFFFFFFC);
    EXPECT_EQ(page, expect);
}

TEST_F(V310, SpacePageOfElevenCodeImages)
{
    ImSpec spec = StandardSpec();
    spec.images = {{5, 4, 0, 0}};
    for (u32 i = 0; i < 10; ++i)
        spec.images.push_back({9 + i, 1, 0, 0});
    spec.regions.clear();
    auto& s = make(spec);
    ASSERT_FALSE(rig.power_up({}));
    std::vector<u8> page = Filled(0x11);
    s.MakeSpacePage(page, 0);
    std::vector<u8> expect = Filled(0x11);
    // Code image j + 1 sits on position 8 + j, one block: first = last = reserve end.
    for (u32 j = 0; j < 10; ++j)
        for (u32 w = 0; w < 3; ++w)
            store_le32(&expect[0x08 + 12 * j + 4 * w], 8 + j);
    for (u32 o = 0x80; o <= 0x8C; o += 4)
        store_le32(&expect[o], 0xFFFFFFFF);
    u32 sum = 0;
    for (u32 w = 0; w < 67; ++w)
        sum += load_le32(&expect[4 * w]);
    store_le32(&expect[0x10C], sum);
    EXPECT_EQ(page, expect);
}

TEST_F(V310, MappingTablePages)
{
    for (const u32 flags : {0x01u, 0x21u}) {
        ImSpec spec = StandardSpec();
        spec.images[1].flags = flags;
        auto& s = make(spec);
        ASSERT_FALSE(rig.power_up({}));
        const u32 table = flags == 0x21 ? 1 : 0;
        std::vector<u8> page = Filled(0xAA);
        EXPECT_EQ(s.MakeMappingTablePage(page, 0, 1, 1 - table), 1);
        EXPECT_EQ(page, Filled(0xAA));
        EXPECT_EQ(s.MakeMappingTablePage(page, 0, 1, table), 0);
        std::vector<u8> expect = Filled(0xAA);
        // Logical blocks 10, 11 and 12 (the last lies behind the image, not placed).
        store_le32(&expect[0], 9);
        store_le32(&expect[4], 10);
        store_le32(&expect[8], 0xFFFFFFFF);
        EXPECT_EQ(page, expect);
    }
}

TEST_F(V310, MappingTableOf600Entries)
{
    Geometry g = SmallGeometry();
    g.dev_blocks = g.img_blocks = 1024;
    ImSpec spec = StandardSpec();
    spec.images = {{5, 4, 0, 0}, {9, 600, 0x01, 0}};
    spec.regions.clear();
    spec.phy.clear();
    for (u32 b = 0; b < 700; ++b)
        spec.phy.push_back(b);
    Geo geo;
    geo.blocks = 1024;
    image = BuildIm(geo, spec);
    rig.bench.host().set_image(image);
    rig.scheme.reset();
    rig.scheme = rig.bench.make<BBMgr_MTK_JNV_V310>(g);
    auto& s = *rig.scheme;
    s.Initialize();
    ASSERT_FALSE(rig.power_up({}));
    std::vector<u8> page = Filled(0xAA);
    ASSERT_EQ(s.MakeMappingTablePage(page, 0, 1, 0), 0);
    for (u32 i = 0; i < 512; ++i)
        ASSERT_EQ(load_le32(&page[4 * i]), 9 + i) << i; // logical 10 + i on position 9 + i
    page = Filled(0xAA);
    ASSERT_EQ(s.MakeMappingTablePage(page, 0, 1, 1), 0);
    for (u32 i = 512; i < 599; ++i)
        ASSERT_EQ(load_le32(&page[4 * (i - 512)]), 9 + i) << i;
    EXPECT_EQ(load_le32(&page[4 * 87]), 0xFFFFFFFF); // logical 610 lies behind the image
    EXPECT_EQ(page[4 * 88], 0xAA);
    EXPECT_EQ(s.MakeMappingTablePage(page, 0, 1, 2), 1);
}

namespace {

// The scan's compare words of one page: bit i set where socket index i differed, in the BI
// word and (`marked`) in the factory mark, the first spare byte.
void Analyze(BBMgr_MTK_JNV_V310& s, u32 block, int k, u16 differ, u16 marked = 0)
{
    std::vector<u16> words(2176, 0);
    words[512] = words[513] = differ;
    words[2048] = marked;
    s.BB_MarkAnalyzePageResult(k, static_cast<int>(block), words.data());
}

} // namespace

class V310Scan : public V310 {
protected:
    BBMgr_MTK_JNV_V310& ready()
    {
        auto& s = make();
        for (int n = 1; n <= 4; ++n)
            rig.bench.host().SocketStateSet(1, n);
        return s;
    }
    // Every block good and unmarked, except the overrides (k = 0 and k = 1 masks) and the
    // factory marks (by block, the sockets whose page 0 carries one).
    void scan(BBMgr_MTK_JNV_V310& s, const std::map<u32, std::pair<u16, u16>>& blocks,
              const std::map<u32, u16>& marks = {})
    {
        for (u32 b = 0; b < 64; ++b) {
            const auto it = blocks.find(b);
            const auto mark = marks.find(b);
            Analyze(s, b, 0, it == blocks.end() ? 0 : it->second.first, mark == marks.end() ? 0 : mark->second);
            Analyze(s, b, 1, it == blocks.end() ? 0xF : it->second.second);
        }
    }
};

TEST_F(V310Scan, QueryPages)
{
    auto& s = ready();
    EXPECT_EQ(s.BB_QueryStyle(), 1);
    EXPECT_EQ(s.BB_MarkGetNumPages(7), 2);
    std::vector<u16> expected(2176, 0x7777), mask(2176, 0x7777);
    int page = -1;
    s.BB_MarkQueryPage(1, 5, page, expected.data(), mask.data());
    EXPECT_EQ(page, 0);
    EXPECT_EQ(expected[512], 0x34);
    EXPECT_EQ(expected[513], 0x12);
    EXPECT_EQ(mask[512], 0xFF00);
    EXPECT_EQ(mask[513], 0xFF00);
    EXPECT_EQ(expected[511], 0x7777);
    EXPECT_EQ(mask[514], 0x7777);
    EXPECT_EQ(mask[2048], 0x7777); // the factory mark is compared once, with the erased BI word
    s.BB_MarkQueryPage(0, 5, page, expected.data(), mask.data());
    EXPECT_EQ(expected[512], 0xFF);
    EXPECT_EQ(expected[513], 0xFF);
    EXPECT_EQ(expected[2048], 0xFF);
    EXPECT_EQ(mask[2048], 0xFF00);
    EXPECT_EQ(mask[2049], 0x7777);
    // One differing byte of two does not count.
    std::vector<u16> words(2176, 0);
    words[512] = 0xF;
    EXPECT_EQ(s.BB_MarkAnalyzePageResult(0, 3, words.data()), 0);
    EXPECT_EQ(testsupport::host_error([&] { s.BB_MarkAnalyzePageResult(0, 64, words.data()); }).message(),
              "Parament Error");
}

// A new device: its bad blocks are its factory marks alone (the BI words of a device this
// scheme never programmed name nothing), and every block's marks are read in full afterwards.
TEST_F(V310Scan, NewDeviceGivesItsFactoryMarks)
{
    auto& s = ready();
    scan(s, {{20, {0x2, 0xF}}}, {{7, 0x5}});
    std::vector<u8> info(64, 0x55);
    EXPECT_TRUE(s.BB_GetBadBlockInfo(info.data()));
    std::vector<u8> expect(64, 0);
    expect[7] = 0x5;
    EXPECT_EQ(info, expect);
    EXPECT_EQ(s.BB_MarkScanSockets(7), 0xF);
    EXPECT_EQ(s.BB_MarkScanSockets(30), 0xF);
}

TEST_F(V310Scan, ReprogrammedDeviceGivesItsMarks)
{
    auto& s = ready();
    scan(s, {{63, {0xF, 0xF}}, {62, {0xF, 0x0}}, {20, {0x2, 0xF}}}, {{9, 0x8}});
    std::vector<u8> info(64, 0x55);
    EXPECT_TRUE(s.BB_GetBadBlockInfo(info.data()));
    std::vector<u8> expect(64, 0);
    expect[63] = 0xF;
    expect[20] = 0x2;
    expect[9] = 0x8;
    EXPECT_EQ(info, expect);
}

// A factory-bad top block reads an erased BI word (its mark lies in the spare area): it says
// nothing of the device's history, and the walk goes on to the remark block below it.
TEST_F(V310Scan, FactoryBadTopBlockIsPassedOver)
{
    auto& s = ready();
    // Socket index 0: block 63 factory-bad (BI erased, marked), its remark on 62; the others'
    // remark blocks on 63.
    scan(s, {{63, {0xE, 0x1}}, {62, {0x1, 0xE}}}, {{63, 0x1}});
    std::vector<u8> info(64, 0x55);
    EXPECT_TRUE(s.BB_GetBadBlockInfo(info.data()));
    std::vector<u8> expect(64, 0);
    expect[63] = 0x1;
    EXPECT_EQ(info, expect);
    EXPECT_TRUE(rig.bench.host().failures().empty());
}

TEST_F(V310Scan, MixedSocketsFailTheReprogrammedOnes)
{
    auto& s = ready();
    scan(s, {{63, {0x3, 0xC}}}, {{40, 0xF}});
    std::vector<u8> info(64, 0x55);
    EXPECT_TRUE(s.BB_GetBadBlockInfo(info.data()));
    EXPECT_EQ(info[40], 0xF);
    EXPECT_EQ(info[63], 0x0); // the remark block of sockets 0 and 1, an erased one of 2 and 3
    const auto& host = rig.bench.host();
    EXPECT_NE(host.event_log().find("BYTE 3 will to disable re-program ones\n"), std::string::npos);
    ASSERT_EQ(host.failures().size(), 1u);
    EXPECT_EQ(host.failures()[0], (sim::FailRecord{AlgorithmTypes::OP_PROGRAM, 3, 0, 1}));
}

// A socket whose every block reads neither BI value is not decided: the algorithm's own rules
// apply to all.
TEST_F(V310Scan, UndecidedSocketLeavesTheScanToTheAlgorithm)
{
    auto& s = ready();
    std::map<u32, std::pair<u16, u16>> every;
    for (u32 b = 0; b < 64; ++b)
        every[b] = {0x4, 0x4};
    scan(s, every);
    std::vector<u8> info(64, 0x55);
    EXPECT_FALSE(s.BB_GetBadBlockInfo(info.data()));
    EXPECT_EQ(info, std::vector<u8>(64, 0x55));
}
