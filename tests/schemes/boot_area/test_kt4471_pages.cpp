// The pages of the KT4471 mixed scheme (id 287): the boot header of each bootloader partition by
// header version, each socket's information page byte by byte, and which data PageDataGet
// hands out for block 0, the bootloader blocks, the RAW's start block and the RSC and ARM DSP
// areas.
#include <gtest/gtest.h>

#include "support/HostErrors.h"
#include "schemes/boot_area/kt4471_bench.h"

using namespace kt4471test;
using testsupport::host_error;

namespace {
constexpr u32 kPageBytes = 2048 + 64;
sim::Settings WithHeader(std::optional<u32> version)
{
    sim::Settings s = TableSettings(StandardTable());
    s.set_number("StartBootAddr", kStartBootAddr);
    if (version)
        s.set_number("bootHeaderVersion", *version);
    return s;
}

Page SocketPage(const Handed& h, int socket)
{
    const u8* p = h.data[static_cast<std::size_t>(socket)];
    return p ? Page(p, p + kPageBytes) : Page{};
}
} // namespace

TEST(Kt4471Pages, BootHeadersByVersion)
{
    const std::pair<std::optional<u32>, u32> cases[] = {{std::nullopt, 0}, {0, 0}, {1, 1}, {2, 2}};
    for (const auto& [setting, version] : cases) {
        Kt4471 k(WithHeader(setting));
        ASSERT_FALSE(Evaluate(*k.s, BadBlocks{}));
        const Geometry g = LargePage();
        // Bootloader partitions 0, 1 and 2: 3 pages at block 1, 2 pages at 2, 2 pages at 3.
        const std::array<std::pair<u32, u32>, 3> parts = {{{3, 1}, {2, 2}, {2, 3}}};
        for (u32 b = 1; b <= 3; ++b) {
            Block0 image(g, b);
            const Handed h = PageOf(*k.s, image, b, 0);
            EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            for (int s = 0; s < 4; ++s)
                EXPECT_EQ(SocketPage(h, s), HeaderPage(version, parts[b - 1].first, parts[b - 1].second))
                    << "version " << version << " block " << b << " socket " << s;
        }
    }
    Kt4471 k(WithHeader(3));
    const sim::HostError e = host_error([&] { Evaluate(*k.s, BadBlocks{}); });
    ExpectError(e, 553, kFile, "Not valid bootloader header version \n", "version 3");
}

TEST(Kt4471Pages, InformationPage)
{
    Kt4471 k;
    ASSERT_FALSE(Evaluate(*k.s, BadBlocks{{{101, 104, 201, 300}, {}, {}, {}}}));
    Page want(kPageBytes, 0xFF);
    // ARM DSP instance 0 (its start block 300 bad: at 301) and its companion at 310 (at 311).
    for (const auto& [at, v] : std::vector<std::pair<u32, u32>>{
             {0, 301}, {4, 10}, {8, 20480}, {12, 0xDEADBEEF}, {100, 311}, {104, 0}, {108, 320}, {112, Blocks(5)},
             {116, 1}, {120, 1}, {400, 105}, {404, 107}, {408, 380}, {412, 2047}, {416, 1}, {420, 0xABCDEF},
             {424, 150}, {428, 5}, {432, 777}, {436, 200}, {440, 0}, {444, 1280}, {448, Blocks(20)}})
        PutLe(want, at, v);
    want[2044] = 0x34;
    want[2045] = 0x12;
    want[2046] = 0x55;
    want[2047] = 0xAA;

    Block0 image(LargePage());
    const Handed h = PageOf(*k.s, image, 0, 63);
    EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(SocketPage(h, 0), want);
    // Socket 1 lists no bad block: everything at its configured place.
    for (const auto& [at, v] :
         std::vector<std::pair<u32, u32>>{{0, 300}, {100, 310}, {400, 100}, {404, 102}, {436, 200}})
        PutLe(want, at, v);
    EXPECT_EQ(SocketPage(h, 1), want);
}

// Without an ARM DSP partition there is no rest area (0xFFFFFFFF) and no marker.
TEST(Kt4471Pages, InformationPageWithoutArmDsp)
{
    auto table = StandardTable();
    table.resize(6);
    Kt4471 k(TableSettings(table, 16, 0));
    ASSERT_FALSE(Evaluate(*k.s, BadBlocks{}));
    Page want(kPageBytes, 0xFF);
    for (const auto& [at, v] : std::vector<std::pair<u32, u32>>{{400, 100},
                                                               {404, 102},
                                                               {408, 0xFFFFFFFF},
                                                               {412, 2047},
                                                               {416, 1},
                                                               {420, 0xABCDEF},
                                                               {424, 150},
                                                               {428, 5},
                                                               {432, 777},
                                                               {436, 200},
                                                               {440, 0},
                                                               {444, 1280},
                                                               {448, Blocks(20)}})
        PutLe(want, at, v);
    Block0 image(LargePage());
    EXPECT_EQ(SocketPage(PageOf(*k.s, image, 0, 63), 2), want);
}

TEST(Kt4471Pages, PageDataByBlock)
{
    Kt4471 k(WithHeader(1));
    ASSERT_FALSE(Evaluate(*k.s, BadBlocks{{{}, {2}, {}, {}}}));
    const Geometry g = LargePage();

    Block0 block0(g, 0);
    for (u32 p = 0; p < 63; ++p) {
        const Handed h = PageOf(*k.s, block0, 0, p);
        EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_GANG) << p;
        EXPECT_EQ(h.data[0], nullptr) << p;
    }
    u8* read = nullptr;
    k.s->PageDataGetRead(0, 63, read, block0.info());
    EXPECT_EQ(read, block0.page_p(63)); // reads land one to one

    // Bootloader blocks: the header, then the image's pages 0 to 62; nothing in a bad block.
    Block0 block1(g, 1);
    EXPECT_EQ(SocketPage(PageOf(*k.s, block1, 1, 1), 3), block1.page(0));
    EXPECT_EQ(SocketPage(PageOf(*k.s, block1, 1, 63), 0), block1.page(62));
    k.s->PageDataGetRead(1, 1, read, block1.info());
    EXPECT_EQ(read, block1.page_p(1));
    Block0 block2(g, 2);
    const Handed bad = PageOf(*k.s, block2, 2, 0);
    EXPECT_EQ(bad.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(bad.data[1], nullptr);
    EXPECT_EQ(SocketPage(bad, 0), HeaderPage(1, 2, 2));
    EXPECT_EQ(SocketPage(bad, 2), HeaderPage(1, 2, 2));
    EXPECT_EQ(PageOf(*k.s, block2, 2, 5).data[1], nullptr);
    EXPECT_EQ(SocketPage(PageOf(*k.s, block2, 2, 5), 3), block2.page(4));

    // The RAW's configured start block: the information page in page 0, nothing after it.
    Block0 raw(g, 100);
    const Handed info = PageOf(*k.s, raw, 100, 0);
    EXPECT_EQ(info.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(SocketPage(info, 0), SocketPage(PageOf(*k.s, block0, 0, 63), 0));
    EXPECT_EQ(PageOf(*k.s, raw, 100, 1).data[0], nullptr);
    Block0 raw1(g, 101);
    EXPECT_EQ(PageOf(*k.s, raw1, 101, 0).data[0], raw1.page_p(0));

    // The RSC area to S + 25 and the ARM DSP area to S + 80, both included, and any other block:
    // the image, to all sockets at once.
    for (u32 b : {200u, 225u, 226u, 300u, 380u, 2031u}) {
        Block0 image(g, b);
        const Handed h = PageOf(*k.s, image, b, 7);
        EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_GANG) << b;
        EXPECT_EQ(h.data[0], image.page_p(7)) << b;
    }

    Block0 tail(g, 2032);
    EXPECT_EQ(host_error([&] { PageOf(*k.s, tail, 2032, 0); }).code(), 40u);
    EXPECT_EQ(host_error([&] { PageOf(*k.s, block1, 1, 64); }).code(), 40u);
}

// A bootloader block without a bootloader partition gets nothing in its page 0.
TEST(Kt4471Pages, BootBlockWithoutPartition)
{
    auto table = StandardTable();
    table.erase(table.begin() + 2);
    Kt4471 k(table);
    ASSERT_FALSE(Evaluate(*k.s, BadBlocks{}));
    Block0 block3(LargePage(), 3);
    const Handed h = PageOf(*k.s, block3, 3, 0);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(h.data[static_cast<std::size_t>(s)], nullptr);
    EXPECT_EQ(SocketPage(PageOf(*k.s, block3, 3, 1), 0), block3.page(0));
}

// On a 16-bit bus the pages hold the same bytes: every word low byte first.
TEST(Kt4471Pages, SameBytesOnA16BitBus)
{
    const Geometry g = LargePage(16);
    Kt4471 k(WithHeader(2), g);
    ASSERT_FALSE(Evaluate(*k.s, BadBlocks{}));
    Block0 block1(g, 1);
    EXPECT_EQ(SocketPage(PageOf(*k.s, block1, 1, 0), 0), HeaderPage(2, 3, 1));
    Block0 block0(g, 0);
    const Page info = SocketPage(PageOf(*k.s, block0, 0, 63), 3);
    EXPECT_EQ(Page(info.begin() + 400, info.begin() + 408), (Page{100, 0, 0, 0, 102, 0, 0, 0}));
    EXPECT_EQ(Page(info.begin() + 2044, info.begin() + 2048), (Page{0x34, 0x12, 0x55, 0xAA}));
}
