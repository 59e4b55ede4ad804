// ST Skip Bad Blocks (id 285): the table and signature pages, the table blocks and the logical
// blocks behind the image, the room check among the last four blocks, an image block pushed
// onto a table block, and the eight-page read-back.
#include <gtest/gtest.h>

#include <map>

#include "schemes/vj_bbt/BBMgr_ST_SKIP_BBT.h"
#include "support/HexBytes.h"
#include "tests/schemes/vj_bbt/vj_bench.h"

using namespace vjtest;

namespace {
constexpr u32 kPageBytes = 2176;
constexpr u32 kMirror = 2048 - 40, kMain = kMirror + 1;

struct StRig : VjRig {
    explicit StRig(const Geometry& g = {}) : VjRig(285, {}, {}, g) {}
    BBMgr_ST_SKIP_BBT& st() { return dynamic_cast<BBMgr_ST_SKIP_BBT&>(*scheme); }

    // The power-up's scan of the eight pages: page 0 and the last page of the last four blocks.
    bool scan(const ScanPages& pages, std::vector<u8>& info)
    {
        EXPECT_EQ(scheme->BB_TableGetNumPages(), 8);
        int count = 0;
        const bool r = table_scan(*scheme, pages, info, [&count](int index, int block, int page) {
            EXPECT_EQ(block, 2047 - index / 2);
            EXPECT_EQ(page, index % 2 ? 63 : 0);
            ++count;
        });
        EXPECT_EQ(count, 8);
        return r;
    }
};

// A table page worked out here: the two-bit table, then each 1 KB half with its parity.
Page model_table(const std::vector<u32>& bad)
{
    Page image(kPageBytes, 0xFF);
    for (u32 b : bad)
        image[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    return v2_layout(image);
}

} // namespace

TEST(StSkipBbt, PagesAndTableBlocks)
{
    StRig rig;
    rig.init();
    const BadBlocks bad = {{{}, {2047}, {10, 2044, 2046}, {3}}};
    EXPECT_FALSE(rig.power_up(bad));
    for (int s = 0; s < 4; ++s) {
        const auto& list = bad[static_cast<std::size_t>(s)];
        const std::span<const u8> page = rig.st().TablePage(s);
        EXPECT_EQ(Page(page.begin(), page.end()), model_table(list)) << s;
    }
    const std::span<const u8> blank = rig.st().TablePage(0);
    EXPECT_TRUE(std::all_of(blank.begin(), blank.begin() + 512, [](u8 v) { return v == 0xFF; }));
    EXPECT_EQ(Page(blank.begin() + 2080, blank.begin() + 2112),
              testsupport::Hex("4E 58 0C 7D 69 8F 04 46 3C 7C C2 8E 2A 3E E1 BA EF 92 DD EC E5 65 8C C8 8E F1 65 C0 "
                               "03 33 D9 00"));
    for (bool main : {true, false}) {
        const std::span<const u8> sig = rig.st().Signature(main);
        EXPECT_EQ(Page(sig.begin(), sig.end()), vjtest::st_signature(main)) << main;
    }

    EXPECT_EQ(rig.at(kMain), (std::array<u32, 4>{2047, 2046, 2047, 2047}));
    EXPECT_EQ(rig.at(kMirror), (std::array<u32, 4>{2046, 2045, 2045, 2046}));
    EXPECT_EQ(rig.at(10), (std::array<u32, 4>{10, 10, 11, 11}));
    EXPECT_EQ(rig.scheme->NumBlocksProgGet(), 2010u);

    std::array<u32, 4> pre{};
    EXPECT_EQ(rig.scheme->GetPreProgBlock(0, pre.data()), kMain);
    EXPECT_EQ(pre, (std::array<u32, 4>{2047, 2046, 2047, 2047}));
    EXPECT_TRUE(rig.posted("PreProgram (BB-table) Block # 2047 "));

    testsupport::BlockWindow window(rig.g, kMirror);
    const std::pair<u32, BadBlockMgr::DATA_MODE_E> pages[] = {{0, BadBlockMgr::DATA_MODE_PER_SOCKET},
                                                              {5, BadBlockMgr::DATA_MODE_GANG},
                                                              {63, BadBlockMgr::DATA_MODE_PER_SOCKET}};
    for (const auto& [page, mode_wanted] : pages) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        std::array<u8*, 4> data{};
        rig.scheme->PageDataGet(kMirror, page, mode, data.data(), window.info());
        EXPECT_EQ(mode, mode_wanted) << page;
        if (page == 0)
            EXPECT_EQ(data[2], rig.st().TablePage(2).data());
        else if (page == 63)
            EXPECT_EQ(data[3], rig.st().Signature(false).data());
        else
            EXPECT_EQ(data[0], nullptr);
    }
}

TEST(StSkipBbt, RoomAmongTheLastFourBlocks)
{
    StRig rig;
    rig.init();
    rig.power_up({{{2044, 2046}, {2044, 2045, 2047}, {}, {}}});
    EXPECT_TRUE(rig.posted("Can't find the block for bad block table in the last 4 blocks on SKT 3. \n"));
    EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 2, 0, 1}}));
}

TEST(StSkipBbt, ImageOnATableBlockFailsTheSocket)
{
    // 40 bad blocks low on socket index 3 push image blocks 2006 and 2007 onto blocks 2046 and 2047,
    // its mirror and main table (blocks of two pages keep the image small). Image block 2007 holds
    // data: the socket fails; blank 2006 alone leaves it in the job, without that block.
    BadBlocks bad;
    for (u32 b = 0; b < 40; ++b)
        bad[3].push_back(200 + 2 * b);
    Geometry g;
    g.pages_per_blk = 2;
    {
        StRig rig(g);
        rig.image_data({0, 2007});
        rig.init();
        EXPECT_FALSE(rig.power_up(bad));
        EXPECT_TRUE(rig.posted("Image block 2007 lands on block 2047, which holds the bad block table, on SKT 1 \n"));
        EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 8, 2047u << 12, 1}}));
    }
    StRig rig(g);
    rig.image_data({0, 2005});
    rig.init();
    EXPECT_FALSE(rig.power_up(bad));
    EXPECT_TRUE(rig.bench.host().failures().empty());
}

TEST(StSkipBbt, ReadBackTakesTheMainTable)
{
    Page fields = model_table({5});
    fields[0] = 0x63; // blocks 0 .. 3: 11, 00, 10, 01
    ScanPages pages;
    pages[0] = {{0, model_table({5, 700})}, {1, vjtest::st_signature(true)}};
    // Last block bad: page 0 of block 2047 is taken, then dropped without a signature; the
    // table on block 2046 is found at indexes 2 and 3.
    pages[1] = {{0, Page(kPageBytes, 0x00)},
                {1, Page(kPageBytes, 0x00)},
                {2, model_table({9, 2047})},
                {3, vjtest::st_signature(true)}};
    pages[2] = {{0, fields}, {1, vjtest::st_signature(true)}};
    pages[3] = pages[0];
    StRig rig;
    rig.init();
    std::vector<u8> info;
    EXPECT_TRUE(rig.scan(pages, info));
    EXPECT_EQ(testsupport::MarkedBlocks(info), (std::map<u32, u8>{{1, 4}, {5, 13}, {9, 2}, {700, 9}, {2047, 2}}));
    EXPECT_TRUE(rig.bench.host().failures().empty());

    std::vector<u8> none;
    EXPECT_FALSE(rig.scan({}, none));
}

TEST(StSkipBbt, MirrorOnlyCountsFreshAndMixedDevicesFailTheReprogrammedOnes)
{
    ScanPages pages;
    for (std::size_t s = 0; s < 3; ++s)
        pages[s] = {{0, model_table({5})}, {1, vjtest::st_signature(true)}};
    // Only the mirror survives, behind a main table's page 0 that lost its signature.
    pages[3] = {{0, model_table({33})}, {2, model_table({33})}, {3, vjtest::st_signature(false)}};
    StRig rig;
    rig.init();
    std::vector<u8> info;
    EXPECT_FALSE(rig.scan(pages, info));
    EXPECT_TRUE(rig.st().FoundTable(1));
    EXPECT_FALSE(rig.st().FoundTable(3));
    EXPECT_TRUE(rig.posted("BYTE 7 will to disable re-program ones\n"));
    EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::OP_PROGRAM, 7, 0, 1}}));
}

TEST(StSkipBbt, SixteenBitPagesAreExchanged)
{
    // A test geometry: 1024-word main areas, 32 spare words on a 16-bit bus (2112-byte pages),
    // one 1 KB half with its parity.
    Geometry g;
    g.page_size = 1024;
    g.spare_words = 32;
    g.dev_width_bits = 16;
    const auto swapped = [](Page p) {
        for (std::size_t i = 0; i + 1 < p.size(); i += 2)
            std::swap(p[i], p[i + 1]);
        return p;
    };
    VjRig rig(285, {}, {}, g);
    rig.init();
    rig.power_up({{{6}, {}, {}, {}}});
    auto& st = dynamic_cast<BBMgr_ST_SKIP_BBT&>(*rig.scheme);
    Page image(2112, 0xFF);
    image[1] = 0xCF; // block 6
    Page want(2112, 0xFF);
    std::copy_n(image.begin(), 1024, want.begin());
    const auto parity = vjtest::bch18_parity(image.data());
    std::copy(parity.begin(), parity.end(), want.begin() + 1024);
    const std::span<const u8> table = st.TablePage(0);
    EXPECT_EQ(Page(table.begin(), table.end()), swapped(want));
    const std::span<const u8> sig = st.Signature(true);
    EXPECT_EQ(Page(sig.begin(), sig.end()), swapped(vjtest::st_signature(true, 2112)));
}
