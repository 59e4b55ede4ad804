// Id 184: the generic partitions with a U-Boot flash bad-block table: main table in page 0 of
// the last block, mirror in page 0 of the block below, interleaved chunks each with its NFC
// Reed-Solomon parity (worked out here by long division), 0xFF in every other page of the two
// blocks; the page-check detection at words 512, 517 and 2048.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/HostErrors.h"
#include "tests/schemes/controller_ecc/table_page_models.h"

using namespace gmpftest;
using testsupport::host_error;

namespace {
constexpr u32 kId = 184;

using tablemodel::uboot_page;

struct Rig : GmpfRig {
    explicit Rig(const std::vector<Slot>& slots = {{0, 99, 90}}, const Geometry& g = {}) : GmpfRig(kId, slots, {}, g)
    {
    }
};
} // namespace

TEST(MpfUboot, MainAndMirrorTables)
{
    Rig rig;
    rig.init();
    ASSERT_FALSE(rig.power_up(BadBlocks{{{}, {}, {5}, {}}}));
    const auto main = page0_per_socket(*rig.scheme, rig.g, 2047, BadBlockMgr::DATA_MODE_PER_SOCKET);
    const auto mirror = page0_per_socket(*rig.scheme, rig.g, 2046, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(range_of(main[0], 512, 528), (Page{0x42, 0x62, 0x74, 0x30, 0x00, 0xFF, 0xFF, 0xED, 0x5F, 0x9F, 0x42,
                                                 0xA8, 0xC2, 0xB8, 0x94, 0x41}));
    EXPECT_EQ(range_of(mirror[0], 512, 528), (Page{0x31, 0x74, 0x62, 0x42, 0x00, 0xFF, 0xFF, 0xED, 0x08, 0xB5, 0x28,
                                                   0x6D, 0x81, 0x31, 0xB8, 0x9F}));
    // Chunks 1 to 3 of a table without bad blocks there are erased, their parity included.
    EXPECT_EQ(range_of(main[0], 528, 2176), Page(2176 - 528, 0xFF));
    EXPECT_EQ(main[2][1], 0xF3);
    for (std::size_t s = 0; s < 4; ++s) {
        const std::vector<u32> bad = s == 2 ? std::vector<u32>{5} : std::vector<u32>{};
        EXPECT_EQ(main[s], uboot_page(true, bad)) << s;
        EXPECT_EQ(mirror[s], uboot_page(false, bad)) << s;
    }
    // Asked again, the pages are the same (built afresh, not interleaved twice).
    EXPECT_EQ(page0_per_socket(*rig.scheme, rig.g, 2047, BadBlockMgr::DATA_MODE_PER_SOCKET)[2], main[2]);
}

// Table bytes from 512 on lie in chunks 1 to 3.
TEST(MpfUboot, BlocksInLaterChunks)
{
    Geometry g;
    g.dev_blocks = g.img_blocks = 8192;
    Rig rig({{0, 8000, 7900}}, g);
    rig.init();
    ASSERT_FALSE(rig.power_up(BadBlocks{{{2048, 6000}, {}, {}, {}}}));
    const auto main = page0_per_socket(*rig.scheme, g, 8191, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(main[0][528], 0xFC);
    EXPECT_EQ(main[0], uboot_page(true, {2048, 6000}));
}

TEST(MpfUboot, OtherPagesOfTheTableBlocksAreBlank)
{
    Rig rig;
    rig.init();
    ASSERT_FALSE(rig.power_up(BadBlocks{}));
    for (u32 block : {2046u, 2047u})
        for (u32 page : {1u, 63u}) {
            BlockWindow w(rig.g, block);
            const PageData d = page_data(*rig.scheme, w, block, page);
            EXPECT_EQ(d.mode, BadBlockMgr::DATA_MODE_GANG);
            EXPECT_EQ(Page(d.data[0], d.data[0] + 2176), Page(2176, 0xFF));
        }
    BlockWindow w(rig.g, 10);
    EXPECT_EQ(page_data(*rig.scheme, w, 10, 0).data[0], w.page_p(rig.g, 0));
}

// The table blocks keep their numbers and are put into program list 1 one by one.
TEST(MpfUboot, TableBlocksInPlace)
{
    Rig rig({{0, 99, 90}, {100, 2047, 1940}});
    rig.init();
    const std::vector<sim::ListCall>& calls = rig.bench.host().list_calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(std::vector<sim::ListCall>(calls.end() - 4, calls.end()),
              (std::vector<sim::ListCall>{{1, 2046, true}, sim::kCommit, {1, 2047, true}, sim::kCommit}));
    ASSERT_FALSE(rig.power_up(BadBlocks{{{}, {150}, {}, {}}}));
    EXPECT_EQ(rig.at(2046), (std::array<u32, 4>{2046, 2046, 2046, 2046}));
    EXPECT_EQ(rig.at(2047), (std::array<u32, 4>{2047, 2047, 2047, 2047}));
    EXPECT_EQ(rig.at(2000), (std::array<u32, 4>{2000, 2001, 2000, 2000}));
}

// A bad block among the last four fails its socket with operation 7; one below does not.
TEST(MpfUboot, BadBlockInTheTableArea)
{
    Rig rig;
    rig.init();
    EXPECT_FALSE(rig.power_up(BadBlocks{{{2043}, {2044, 2046}, {}, {}}}));
    // Socket index 1 is host socket 3; the record names page 0 of the bad block.
    EXPECT_TRUE(rig.posted("Device failed due to bad block in table area: skt:3 blkNum:2044"));
    EXPECT_EQ(rig.bench.host().failures(),
              (std::vector<sim::FailRecord>{{AlgorithmTypes::OP_BB_DETECT, 0x02, 2044u << 12, 0}}));
}

TEST(MpfUboot, PageCheckDetection)
{
    Rig rig;
    rig.init();
    BadBlockMgr& s = *rig.scheme;
    EXPECT_EQ(s.BB_QueryStyle(), BadBlockMgr::BBMARK_PAGECHECK);
    EXPECT_EQ(s.BB_MarkGetNumPages(7), 1);
    std::vector<u16> expected(2176, 0), mask(2176, 0);
    int page = -1;
    EXPECT_EQ(s.BB_MarkQueryPage(0, 7, page, expected.data(), mask.data()), 1);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(expected, std::vector<u16>(2176, 0x00FF));
    std::vector<u16> want_mask(2176, 0x00FF);
    want_mask[512] = want_mask[517] = want_mask[2048] = 0;
    EXPECT_EQ(mask, want_mask);

    EXPECT_EQ(s.BB_InitialHandleBBMark(), 1);
    std::vector<u16> words(2176, 0x0F);
    words[512] = 0x05;
    words[517] = 0x07;
    words[2048] = 0x0D;
    EXPECT_EQ(s.BB_MarkAnalyzePageResult(0, 7, words.data()), 0);
    words[517] = 0x02; // no socket differs at all three
    s.BB_MarkAnalyzePageResult(0, 9, words.data());
    std::vector<u8> info(2048, 0xEE);
    EXPECT_TRUE(s.BB_GetBadBlockInfo(info.data()));
    std::vector<u8> want(2048, 0);
    want[7] = 0x05;
    EXPECT_EQ(info, want);
}

// On a 16-bit bus the algorithm's arrays hold one entry per bus word: nothing is written past
// them, and word 2048, past the page, does not count.
TEST(MpfUboot, PageCheckOnTheWordBus)
{
    Geometry g;
    g.page_size = 1024;
    g.spare_words = 64;
    g.dev_width_bits = 16;
    Rig rig({{0, 99, 90}}, g);
    rig.init();
    constexpr std::size_t kWords = 1088;
    std::vector<u16> expected(kWords + 8, 0xAAAA), mask(kWords + 8, 0xAAAA);
    int page = -1;
    rig.scheme->BB_MarkQueryPage(0, 3, page, expected.data(), mask.data());
    EXPECT_EQ(std::vector<u16>(expected.begin() + kWords, expected.end()), std::vector<u16>(8, 0xAAAA));
    EXPECT_EQ(std::vector<u16>(mask.begin() + kWords, mask.end()), std::vector<u16>(8, 0xAAAA));
    EXPECT_EQ(mask[512], 0);
    EXPECT_EQ(mask[513], 0x00FF);
    std::vector<u16> words(kWords, 0);
    words[512] = words[517] = 0x03;
    rig.scheme->BB_InitialHandleBBMark();
    rig.scheme->BB_MarkAnalyzePageResult(0, 3, words.data());
    std::vector<u8> info(2048, 0xEE);
    rig.scheme->BB_GetBadBlockInfo(info.data());
    EXPECT_EQ(info[3], 0x03);
}

// 8195 blocks still fit one page's 2048 table bytes by the block count divided by 4; 8196 do
// not. The error's text stands where the file name goes.
TEST(MpfUboot, TableOfOnePage)
{
    for (u32 blocks : {8195u, 8196u}) {
        Geometry g;
        g.dev_blocks = g.img_blocks = blocks;
        Rig rig({{0, 99, 90}}, g);
        if (blocks == 8195) {
            rig.init();
            continue;
        }
        const sim::HostError e = host_error([&] { rig.init(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.file(), "Bad block manager does not support creating tables larger than 1 page.");
        EXPECT_FALSE(e.has_message());
    }
}

TEST(MpfUboot, RefusesPagesItCannotInterleave)
{
    Geometry big;
    big.page_size = 4096;
    big.spare_words = 224;
    Geometry small_spare;
    small_spare.spare_words = 32;
    for (const Geometry& g : {big, small_spare}) {
        Rig rig({{0, 99, 90}}, g);
        const sim::HostError e = host_error([&] { rig.init(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Page Size is not supported");
    }
}
