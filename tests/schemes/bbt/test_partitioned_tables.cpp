// The tables of the partitioned skip frame: 309's work-space pages, 319's and 335's pages with
// their BCH-18 parity (worked out here by the independent model), 323's pages and marker words,
// the pages each scheme hands out, and the read-back of 319, 323 and 335.
#include <gtest/gtest.h>

#include <cstring>

#include "support/HexBytes.h"
#include "tests/schemes/bbt/frame_bench.h"
#include "tests/schemes/vj_bbt/vj_bench.h"

using namespace frametest;
using sim::FailRecord;

namespace {
constexpr u32 N = 2048, PB = 2176, BLK = 64 * PB;

Page concat(std::initializer_list<Page> parts, u32 size, u8 rest = 0xFF)
{
    Page p;
    for (const Page& part : parts)
        p.insert(p.end(), part.begin(), part.end());
    p.resize(size, rest);
    return p;
}

// A header page of 319 or 335 before its parity.
Page stm_header(bool main, const char* tool)
{
    Page p(PB, 0xFF);
    const Page head = testsupport::Hex(main ? "42 62 74 30 01 00 00 00" : "31 74 62 42 01 00 00 00");
    std::copy(head.begin(), head.end(), p.begin());
    std::fill_n(p.begin() + 8, 8, u8{0x10});
    std::memcpy(p.data() + 16, tool, 26);
    std::fill_n(p.begin() + 42, 42, u8{0x00});
    return p;
}

Page bitmap_page(const std::vector<u32>& bad)
{
    return concat({bitmap_of(bad)}, PB);
}

Page at_of(const u8* p)
{
    return Page(p, p + PB);
}
} // namespace

TEST(PartitionedTables, Bch4HeaderAndBitmapInTheWorkSpace)
{
    FrameRig rig(309, {{0, 99, 50}});
    rig.init();
    rig.scheme->NewDevicesNotify();
    EXPECT_EQ(rig.ws(0, 64), Page(64, 0x00));
    rig.power_up({{{}, {3, 10, N - 1}, {}, {}}});
    for (u32 copy = 0; copy < 2; ++copy) {
        const u32 s1 = 4 * PB;
        const Page header = concat({testsupport::Hex("42 42 54 00 00 00 00 00"), Page{static_cast<u8>(copy), 0, 0, 0},
                                    testsupport::Hex("00 02 00 00 03 00 00 00"), Page(44, 0x00)},
                                   PB);
        EXPECT_EQ(rig.ws(s1 + 2 * copy * PB, PB), header) << copy;
        EXPECT_EQ(rig.ws(s1 + (2 * copy + 1) * PB, PB), bitmap_page({3, 10, N - 1})) << copy;
    }
    // A socket without bad blocks: count 0, every block good.
    EXPECT_EQ(rig.ws(16, 4), Page(4, 0x00));
    EXPECT_EQ(rig.ws(PB, PB), Page(PB, 0xFF));
    // The algorithm scans the marks; every page the image's own.
    EXPECT_EQ(rig.scheme->BB_QueryStyle(), BadBlockMgr::BBMARK_DEFAULT);
    rig.image_page(N - 1, 0)[0] = 0x5A;
    EXPECT_EQ(rig.page_for(N - 1, 0, 1)[0], 0x5A);
}

TEST(PartitionedTables, StmBlocksWithParity)
{
    FrameRig rig(319, {{0, 99, 50}});
    rig.init();
    rig.scheme->NewDevicesNotify();
    rig.power_up({{{}, {7, N - 1}, {}, {}}});
    const char* tool = "    STM NAND Tools (0.6.0)";
    for (u32 copy = 0; copy < 2; ++copy) {
        const u32 image = (2 + copy) * BLK;
        EXPECT_EQ(rig.ws(image, PB), vjtest::v2_layout(bitmap_page({7, N - 1}))) << copy;
        EXPECT_EQ(rig.ws(image + 63 * PB, PB), vjtest::v2_layout(stm_header(copy == 0, tool))) << copy;
        EXPECT_EQ(rig.ws(image + PB, 62 * PB), Page(62 * PB, 0xFF));
        // Logical N - 1 - copy comes from that image page by page, per socket.
        BadBlockMgr::DATA_MODE_E mode{};
        for (u32 page : {0u, 5u, 63u})
            EXPECT_EQ(at_of(rig.page_for(N - 1 - copy, page, 1, &mode)), rig.ws(image + page * PB, PB));
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    }
    rig.image_page(N - 3, 2)[0] = 0x11;
    BadBlockMgr::DATA_MODE_E mode{};
    EXPECT_EQ(rig.page_for(N - 3, 2, 0, &mode)[0], 0x11);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
}

TEST(PartitionedTables, HccBlocksAndMarkers)
{
    FrameRig rig(323, {{0, 9, 5}, {20, 39, 10}});
    rig.init();
    rig.scheme->NewDevicesNotify();
    rig.power_up({{{}, {N - 1}, {}, {3}}});
    const Page spare_main = concat({Page(12, 0xFF), testsupport::Hex("42 62 74 30 01")}, 128);
    const Page spare_mirror = concat({Page(12, 0xFF), testsupport::Hex("31 74 62 42 01")}, 128);
    EXPECT_EQ(rig.ws(2 * BLK, PB), concat({bitmap_of({N - 1}), Page(2048 - 512, 0xFF), spare_main}, PB));
    EXPECT_EQ(rig.ws(3 * BLK, PB), concat({bitmap_of({N - 1}), Page(2048 - 512, 0xFF), spare_mirror}, PB));
    EXPECT_EQ(rig.ws(2 * BLK + PB, BLK - PB), Page(BLK - PB, 0xFF));

    // An image block's page 0: the markers over spare bytes 12 .. 19, the host's window untouched.
    u8* image = rig.image_page(2, 0);
    for (u32 i = 0; i < PB; ++i)
        image[i] = static_cast<u8>(i * 7);
    std::fill_n(image + 2048 + 12, 8, u8{0x00});
    const Page before = at_of(image);
    Page want = before;
    const Page markers = testsupport::Hex("85 19 03 20 08 00 00 00");
    std::copy(markers.begin(), markers.end(), want.begin() + 2048 + 12);
    EXPECT_EQ(at_of(rig.page_for(2, 0, 0)), want);
    EXPECT_EQ(at_of(image), before);
    EXPECT_EQ(at_of(rig.page_for(2, 1, 0)), at_of(rig.image_page(2, 1)));

    // A block the job left out: its page 0 holds the markers alone where the map names a block.
    const Page marker_page = concat({Page(2048 + 12, 0xFF), markers}, PB);
    rig.power_up({{{}, {}, {}, {}}});
    EXPECT_EQ(at_of(rig.page_for(7, 0, 0)), marker_page); // partition 1's reserve
    EXPECT_EQ(rig.page_for(7, 1, 0), nullptr);
    EXPECT_EQ(rig.page_for(15, 0, 0), nullptr); // between the partitions: 0xFFFFFFFF
    EXPECT_EQ(rig.page_for(12, 0, 2), nullptr);
    EXPECT_EQ(at_of(rig.page_for(N - 5, 0, 3)), marker_page); // the device's tail
    // Every page of the table blocks from the work space.
    EXPECT_EQ(at_of(rig.page_for(N - 2, 0, 1)), rig.ws(3 * BLK, PB));
}

TEST(PartitionedTables, V3PagesWithParityAndTheirLines)
{
    FrameRig rig(335, {{0, 99, 50}});
    rig.init();
    EXPECT_TRUE(rig.posted("Generic MPF256 BCH18 BBT was built on May 27 2021 16:41:07    dbg:1"));
    rig.scheme->NewDevicesNotify();
    rig.power_up({{{5}, {}, {}, {}}});
    const char* tool = "    STM NAND Tools (0.6.2)";
    const Page bitmap = vjtest::v2_layout(bitmap_page({5}));
    EXPECT_EQ(rig.ws(0, PB), vjtest::v2_layout(stm_header(true, tool)));
    EXPECT_EQ(rig.ws(PB, PB), bitmap);
    EXPECT_EQ(rig.ws(2 * PB, PB), vjtest::v2_layout(stm_header(false, tool)));
    EXPECT_EQ(rig.ws(3 * PB, PB), bitmap);

    rig.bench.host().clear_records();
    u8* image0 = rig.image_page(N - 1, 0);
    std::copy_n(testsupport::Hex("01 02 03 04").begin(), 4, image0);
    EXPECT_EQ(at_of(rig.page_for(N - 1, 0, 0)), bitmap);
    EXPECT_EQ(rig.bench.host().events(),
              (std::vector<std::string>{"PageDataGet->Adding  Bbt table  1 2047 0   1 2 3 4 \n",
                                        "PageDataGet->Adding  Bbt table  1 2047 0   ff f3 ff ff \n"}));
    // An erased page 63: the scheme's header; one that begins with "Bbt0": the image's.
    EXPECT_EQ(at_of(rig.page_for(N - 1, 63, 2)), rig.ws(8 * PB, PB));
    EXPECT_TRUE(rig.posted("PageDataGet->Adding  1-Signature table 2 2047 63   ff ff ff ff \n"));
    u8* image63 = rig.image_page(N - 1, 63);
    std::copy_n(testsupport::Hex("42 62 74 30").begin(), 4, image63);
    EXPECT_EQ(rig.page_for(N - 1, 63, 2), image63);
    EXPECT_TRUE(rig.posted("PageDataGet->Pre-exiting 1-Signature table 3 2047 63   42 62 74 30 \n"));
    EXPECT_EQ(rig.page_for(N - 1, 7, 1), rig.image_page(N - 1, 7)); // other pages: the image
    EXPECT_EQ(at_of(rig.page_for(N - 2, 0, 3)), rig.ws(12 * PB + PB, PB));
    EXPECT_EQ(at_of(rig.page_for(N - 2, 63, 3)), rig.ws(12 * PB + 2 * PB, PB));
    EXPECT_TRUE(rig.posted("PageDataGet->Adding 2-Signature table 6 2046 63   ff ff ff ff \n"));

    // The main table block is programmed first.
    EXPECT_EQ(rig.scheme->GetNumBlocksPreProg(), 1);
    std::array<u32, 4> pre{};
    EXPECT_EQ(rig.scheme->GetPreProgBlock(0, pre.data()), N - 1);
    EXPECT_EQ(pre, rig.at(N - 1));
}


// 319 with block 2047 bad: the main table on 2046, the mirror on 2045; the read-back passes block
// 2047 and takes 2046's bitmap at index 3.
TEST(PartitionedTables, StmReadBackTakesTheHighestTable)
{
    FrameRig rig(319, {{0, 99, 50}});
    rig.init();
    rig.scheme->NewDevicesNotify();
    rig.power_up({{{N - 1, 40}, {N - 1, 40}, {N - 1, 40}, {N - 1, 40}}});
    vjtest::ScanPages pages;
    for (std::size_t s = 0; s < 4; ++s) {
        pages[s][2] = rig.ws(static_cast<u32>(s) * 2 * BLK + 63 * PB, PB);
        pages[s][3] = rig.ws(static_cast<u32>(s) * 2 * BLK, PB);
    }
    std::vector<std::tuple<int, int, int>> read;
    std::vector<u8> info;
    EXPECT_TRUE(vjtest::table_scan(*rig.scheme, pages, info,
                                   [&](int i, int b, int p) { read.emplace_back(i, b, p); }));
    EXPECT_EQ(read.size(), 8u);
    EXPECT_EQ(read[2], std::make_tuple(2, 2046, 63));
    EXPECT_EQ(read[3], std::make_tuple(3, 2046, 0));
    EXPECT_EQ(rig.frame().TableBlockTaken(0), 2046u);
    EXPECT_EQ(rig.frame().TableIndex(), 3);
    EXPECT_EQ(testsupport::MarkedBlocks(info), (std::map<u32, u8>{{40, 0xF}, {N - 1, 0xF}}));
}

// 335: the main copy alone, looked for from block N - 1 down, header (page 63) before bitmap
// (page 0), while a socket has none; a socket without it among sockets with it is failed.
TEST(PartitionedTables, V3ReadBackAndMixedSockets)
{
    sim::Settings programmer;
    programmer.set_number("sim.populated", 0xB); // socket index 2 empty
    FrameRig rig(335, {{0, 99, 50}}, {}, programmer);
    rig.init();
    rig.scheme->NewDevicesNotify();
    rig.power_up({{{9}, {N - 3}, {9}, {}}});
    vjtest::ScanPages pages;
    for (std::size_t s : {0u, 1u, 2u}) {
        pages[s][0] = rig.ws(static_cast<u32>(s) * 4 * PB, PB);
        pages[s][1] = rig.ws(static_cast<u32>(s) * 4 * PB + PB, PB);
    }
    rig.bench.host().clear_records();
    std::vector<u8> info;
    EXPECT_TRUE(vjtest::table_scan(*rig.scheme, pages, info, [](int i, int b, int p) {
        EXPECT_EQ(b, 2047 - i / 2);
        EXPECT_EQ(p, i % 2 ? 0 : 63);
    }));
    EXPECT_EQ(rig.frame().TableBlockTaken(0), N - 1);
    EXPECT_EQ(rig.frame().TableBlockTaken(2), 0u); // not populated: never read
    EXPECT_EQ(rig.frame().TableIndex(), 1);
    EXPECT_EQ(testsupport::MarkedBlocks(info), (std::map<u32, u8>{{9, 1}, {N - 3, 2}}));
    EXPECT_TRUE(rig.posted("- Searching BBTABLE pageindex:  0 800"));
    EXPECT_TRUE(rig.posted("BB-Header & Signature was found in device: 4  block: 2047  index: 1, using it..."));
    // Socket index 3 (host socket 1) holds no table at page 0 of block 2047, where socket index
    // 0's was read.
    EXPECT_TRUE(rig.posted("Fresh and Reprogram devices are mixed 1"));
    EXPECT_EQ(rig.bench.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 8, 2047u << 12, 1}}));

    // No socket holds a table: false, nothing marked.
    rig.bench.host().clear_records();
    EXPECT_FALSE(vjtest::table_scan(*rig.scheme, {}, info, [](int, int, int) {}));
    EXPECT_TRUE(rig.bench.host().failures().empty());
    EXPECT_EQ(rig.frame().TableIndex(), -1);
}

// 323 reads page 0 of the four highest blocks, its signature at spare byte 12 where it writes
// it, whatever "Spare area size in data file" says.
TEST(PartitionedTables, HccReadBack)
{
    FrameRig rig(323, {{0, 99, 50}});
    rig.bench.settings().set_number("Spare area size in data file", 16);
    rig.init();
    rig.scheme->NewDevicesNotify();
    rig.power_up({{{N - 1, 4}, {6}, {6}, {6}}});
    vjtest::ScanPages pages;
    pages[0][1] = rig.ws(0, PB); // socket 0's main table on 2046
    for (std::size_t s = 1; s < 4; ++s)
        pages[s][0] = rig.ws(static_cast<u32>(s) * 2 * BLK, PB);
    // A bitmap entry for a block past the device is not taken.
    pages[3][0][N / 4] = 0x00;
    std::vector<u8> info;
    EXPECT_TRUE(vjtest::table_scan(*rig.scheme, pages, info, [](int i, int b, int p) {
        EXPECT_EQ(b, static_cast<int>(N) - 1 - i);
        EXPECT_EQ(p, 0);
    }));
    EXPECT_EQ(rig.frame().TableBlockTaken(0), N - 2);
    EXPECT_EQ(rig.frame().TableBlockTaken(1), N - 1);
    EXPECT_EQ(rig.frame().TableIndex(), 1);
    EXPECT_EQ(testsupport::MarkedBlocks(info), (std::map<u32, u8>{{4, 1}, {6, 0xE}, {N - 1, 1}}));
}
