// The VJ V2 table schemes (ids 272 and 303): the table pages of this build's device, the table
// blocks and their pages, the partitions' program list, an image block on a table block, and the
// read-back of the tables at power-up.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "support/HexBytes.h"
#include "support/HostErrors.h"
#include "tests/schemes/vj_bbt/vj_bench.h"

using namespace vjtest;

namespace {
constexpr u32 kPageBytes = 2176;
const std::vector<Slot> kOnePartition = {{0, 2039, 2000}};
const std::string kErasedParity = "4E 58 0C 7D 69 8F 04 46 3C 7C C2 8E 2A 3E E1 BA EF 92 DD EC E5 65 8C C8 "
                                  "8E F1 65 C0 03 33 D9 00";

// Socket s's four page images as the layout makes them.
std::array<Page, 4> model_images(const std::vector<u32>& bad)
{
    std::array<Page, 4> out;
    for (u32 copy = 0; copy < 2; ++copy) {
        const auto images = table_images(kPageBytes, copy, 512, bad, 64);
        out[2 * copy] = v2_layout(images[0]);
        out[2 * copy + 1] = v2_layout(images[1]);
    }
    return out;
}

// The scan of ids 272 and 303: pages 0 and 1 of blocks N - 1 down to N - 1 - "BB: max allowed"
// (40), where a socket's two highest good blocks can lie, until every socket showed its table
// (the page of index `last`).
bool scan(VjRig& rig, const ScanPages& pages, std::vector<u8>& info, int last_index)
{
    EXPECT_EQ(rig.scheme->BB_TableGetNumPages(), 82);
    int last = -1;
    const bool r = table_scan(*rig.scheme, pages, info, [&last](int index, int block, int page) {
        EXPECT_EQ(block, 2047 - index / 2);
        EXPECT_EQ(page, index % 2);
        last = index;
    });
    EXPECT_EQ(last, last_index);
    int block = -1, page = -1;
    EXPECT_EQ(rig.scheme->BB_TableQueryPage(82, block, page), 0);
    return r;
}
} // namespace

TEST(VjV2, TablePagesOfThisBuildsDevice)
{
    VjRig rig(272, kOnePartition);
    rig.init();
    const BadBlocks bad = {{{}, {2047}, {5, 100, 2045}, {}}};
    EXPECT_FALSE(rig.power_up(bad));

    for (int s = 0; s < 4; ++s) {
        const auto want = model_images(bad[static_cast<std::size_t>(s)]);
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ(rig.image(s, i), want[i]) << "socket " << s << " image " << i;
    }
    // The pinned bytes of a header page.
    const Page h = rig.image(0, 0);
    EXPECT_EQ(Page(h.begin(), h.begin() + 4), testsupport::Hex("42 42 54 00"));
    EXPECT_EQ(Page(h.begin() + 12, h.begin() + 16), testsupport::Hex("00 02 00 00"));
    EXPECT_EQ(Page(h.begin() + 2080, h.begin() + 2112), testsupport::Hex(kErasedParity));
    EXPECT_TRUE(std::all_of(h.begin() + 2112, h.end(), [](u8 v) { return v == 0xFF; }));
    EXPECT_EQ(rig.image(2, 2)[8], 1);  // copy number of BBT1
    EXPECT_EQ(rig.image(2, 0)[16], 3); // bad-block count
    // Block N - 1 bad: its entry is 00 and the tables move down.
    EXPECT_EQ(rig.image(1, 1)[511], 0x3F);
    EXPECT_EQ(rig.at(2047), (std::array<u32, 4>{2047, 2046, 2047, 2047}));
    EXPECT_EQ(rig.at(2046), (std::array<u32, 4>{2046, 2045, 2046, 2046}));
    EXPECT_EQ(rig.vj().TableBlock(1, 1), 2045u);
    EXPECT_EQ(rig.at(5)[2], 6u);
    EXPECT_EQ(rig.at(2040)[0], 0xFFFFFFFFu); // behind the partition
    EXPECT_TRUE(rig.bench.host().failures().empty());
}

TEST(VjV2, TableBlockPagesPerId)
{
    const BadBlocks bad = {{{3}, {}, {}, {}}};
    std::array<std::array<Page, 4>, 2> images; // socket index 0's, per id
    const u32 ids[2] = {272, 303};
    for (std::size_t k = 0; k < 2; ++k) {
        VjRig rig(ids[k], kOnePartition);
        rig.init().power_up(bad);
        testsupport::BlockWindow window(rig.g, 2046);
        for (u32 page = 0; page < 6; ++page) {
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
            std::array<u8*, 4> data{};
            rig.scheme->PageDataGet(2046, page, mode, data.data(), window.info());
            const bool table = page < (ids[k] == 272 ? 4u : 2u);
            ASSERT_EQ(mode, table ? BadBlockMgr::DATA_MODE_PER_SOCKET : BadBlockMgr::DATA_MODE_GANG) << page;
            if (table)
                for (int s = 0; s < 4; ++s)
                    EXPECT_EQ(data[static_cast<std::size_t>(s)], rig.vj().PageImage(s, 2 + page % 2).data());
            else
                EXPECT_EQ(data[0], window.page_p(rig.g, page));
        }
        for (u32 i = 0; i < 4; ++i)
            images[k][i] = rig.image(0, i);
    }
    // Both ids build the same pages.
    EXPECT_EQ(images[0], images[1]);
}

TEST(VjV2, GapsOfTheProgramList)
{
    // A used partition behind an unused slot: its gap reaches down to the data of partition 1, and
    // the tail behind it is taken out once, behind the last used partition.
    VjRig rig(272, {{0, 9, 5}, {0xFFFFFFFF, 0xFFFFFFFF, 0}, {20, 29, 5}});
    rig.init();
    std::map<u32, bool> state;
    int commits = 0;
    for (const sim::ListCall& c : rig.bench.host().list_calls()) {
        if (c == sim::kCommit) {
            ++commits;
            continue;
        }
        EXPECT_EQ(c.list, 1);
        state[c.block] = c.selected;
    }
    EXPECT_EQ(commits, 17);
    std::set<u32> out;
    for (const auto& [b, selected] : state)
        if (!selected)
            out.insert(b);
    std::set<u32> want;
    for (u32 b = 5; b < 20; ++b)
        want.insert(b);
    for (u32 b = 25; b < 2046; ++b)
        want.insert(b);
    EXPECT_EQ(out, want);
    EXPECT_TRUE(state.at(2046) && state.at(2047));
}

TEST(VjV2, RefusedSetUps)
{
    using testsupport::host_error;
    {
        Geometry g;
        g.page_size = 1024;
        g.spare_words = 32;
        testsupport::SchemeBench bench;
        set_partitions(bench.settings(), kOnePartition);
        const sim::HostError e = host_error([&] { bench.construct(272, g); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Not supported NAND GEOMETRY ");
    }
    {
        Geometry g;
        g.dev_blocks = g.img_blocks = 8192;
        VjRig rig(303, kOnePartition, {}, g);
        const sim::HostError e = host_error([&] { rig.init(); });
        EXPECT_EQ(e.message(), "Not supported NAND GEOMETRY ");
    }
    {
        Geometry g;
        g.dev_blocks = g.img_blocks = 16384;
        VjRig rig(272, kOnePartition, {}, g);
        const std::string text = "Current only support BBT 1 page,Device block is "
                                 "16384, page main area size is 2048\n";
        const sim::HostError e = host_error([&] { rig.init(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), text);
        EXPECT_TRUE(rig.posted(text));
    }
    {
        VjRig rig(272, {{0, 2049, 10}});
        EXPECT_EQ(host_error([&] { rig.init(); }).message(), "Partition End Address exceeds device size.");
    }
    {
        VjRig rig(272, kOnePartition, {{"sim.work_space", 16 * kPageBytes - 1}});
        const sim::HostError e = host_error([&] { rig.init(); });
        EXPECT_EQ(e.code(), 545u);
        EXPECT_EQ(e.message(), "Work Space not large enough, check Database !!!");
    }
    // Host memory refused at each allocation in turn: the per-block array and the maps have their
    // own errors.
    std::set<std::string> texts;
    for (u32 k = 1; k < 16; ++k) {
        VjRig rig(272, kOnePartition, {{"sim.alloc_fail_at", k}});
        try {
            rig.init();
        } catch (const sim::HostError& e) {
            texts.insert(std::to_string(e.code()) + " " + e.message());
        }
    }
    EXPECT_TRUE(texts.count("545 No engoht memory for m_dwBlockMap\n"));
    EXPECT_TRUE(texts.count("553 Malloc is not successful."));
}

TEST(VjV2, ImageBlockOnATableBlockFailsTheSocket)
{
    // The partition's data ends at block 2045. Socket index 2's bad block 2046 makes 2045 its BBT1;
    // in socket index 1 the bad block 2000, one more than the partition can spare, pushes logical
    // block 2045 onto its BBT1, 2046, but that socket has failed for the partition already and is
    // no longer in use: it is not judged again.
    Geometry g;
    g.pages_per_blk = 2;
    VjRig rig(272, {{1990, 2045, 56}}, {}, g);
    rig.image_data({2045});
    rig.init();
    EXPECT_FALSE(rig.power_up({{{}, {2000}, {2046}, {}}}));
    EXPECT_TRUE(rig.posted("Not enough blocks in partition 0 on DUT3 \n"));
    EXPECT_FALSE(rig.posted("Image block 2045 lands on block 2046, which holds the bad block table, on SKT 3 \n"));
    EXPECT_TRUE(rig.posted("Image block 2045 lands on block 2045, which holds the bad block table, on SKT 2 \n"));
    const std::vector<sim::FailRecord> want = {{AlgorithmTypes::READ, 2, 0, 1}, {AlgorithmTypes::READ, 4, 2045u << 12, 1}};
    EXPECT_EQ(rig.bench.host().failures(), want);
}

TEST(VjV2, ReadBackTakesEachSocketsTable)
{
    VjRig rig(272, kOnePartition);
    rig.init();
    const auto t0 = model_images({7, 300, 2046});
    // Socket index 1: block N - 1 bad, its tables on N - 2 and below; page 0 of N - 1 holds zeros.
    // A 00 entry for N - 1 or N - 2 counts like any other.
    const auto t1 = model_images({9, 2047});
    Page fields = t0[1];
    fields[0] = 0x63; // blocks 0 .. 3: 11, 00, 10, 01
    ScanPages pages;
    pages[0] = {{0, t0[0]}, {1, t0[1]}, {2, t0[2]}, {3, t0[3]}};
    pages[1] = {{0, Page(kPageBytes, 0x00)}, {1, Page(kPageBytes, 0x00)}, {2, t1[0]}, {3, t1[1]}};
    pages[2] = {{0, t0[0]}, {1, fields}};
    pages[3] = {{0, t1[0]}, {1, t1[1]}};
    std::vector<u8> info;
    EXPECT_TRUE(scan(rig, pages, info, 3));
    EXPECT_EQ(testsupport::MarkedBlocks(info),
              (std::map<u32, u8>{{1, 4}, {7, 5}, {9, 10}, {300, 5}, {2046, 5}, {2047, 10}}));
    EXPECT_EQ(rig.vj().TakenOver(1), 2046u);
    EXPECT_TRUE(rig.bench.host().failures().empty());
}

TEST(VjV2, MixedAndBlankDevices)
{
    const auto t = model_images({12});
    {
        VjRig rig(272, kOnePartition);
        rig.init();
        std::vector<u8> info;
        EXPECT_FALSE(scan(rig, {}, info, 81));
        EXPECT_FALSE(rig.scheme->BB_GetBadBlockInfo(nullptr));
        EXPECT_TRUE(rig.bench.host().failures().empty());
    }
    VjRig rig(272, kOnePartition);
    rig.init();
    ScanPages pages;
    pages[2] = {{2, t[2]}, {3, t[3]}};
    std::vector<u8> info;
    EXPECT_TRUE(scan(rig, pages, info, 81));
    EXPECT_EQ(testsupport::MarkedBlocks(info), (std::map<u32, u8>{{12, 4}}));
    // Socket indexes 0, 1 and 3 (host sockets 4, 3 and 1) hold no table at page 0 of block 2046,
    // where socket index 2's header was read (table pages 2 and 3).
    for (const char* line : {"Fresh and Reprogram devices are mixed 4", "Fresh and Reprogram devices are mixed 3",
                             "Fresh and Reprogram devices are mixed 1"})
        EXPECT_TRUE(rig.posted(line)) << line;
    const std::vector<sim::FailRecord> want = {{AlgorithmTypes::READ, 1, 2046u << 12, 1},
                                               {AlgorithmTypes::READ, 2, 2046u << 12, 1},
                                               {AlgorithmTypes::READ, 8, 2046u << 12, 1}};
    EXPECT_EQ(rig.bench.host().failures(), want);
}

TEST(VjV2, ReadBackOfTheOtherId)
{
    // 303's pages read back by 272 and 272's by 303 give the same bad blocks.
    const BadBlocks bad = {{{4, 2000}, {}, {2047}, {1}}};
    std::array<std::vector<u8>, 2> infos;
    const u32 ids[2] = {303, 272};
    for (int k = 0; k < 2; ++k) {
        ScanPages pages;
        {
            VjRig writer(ids[k], kOnePartition);
            writer.init().power_up(bad);
            // The table pages on blocks N - 1 and N - 2: BBT0 and BBT1, or BBT0 alone on N - 2.
            for (int s = 0; s < 4; ++s) {
                const bool top = writer.vj().TableBlock(s, 0) == 2047;
                for (u32 i = 0; i < (top ? 4u : 2u); ++i)
                    pages[static_cast<std::size_t>(s)][static_cast<int>(i + (top ? 0 : 2))] = writer.image(s, i);
            }
        }
        VjRig reader(ids[1 - k], kOnePartition);
        reader.init();
        EXPECT_TRUE(scan(reader, pages, infos[static_cast<std::size_t>(k)], 3));
    }
    EXPECT_EQ(infos[0], infos[1]);
    EXPECT_EQ(testsupport::MarkedBlocks(infos[0]), (std::map<u32, u8>{{1, 8}, {4, 1}, {2000, 1}, {2047, 4}}));
}

TEST(VjV2, SixteenBitDevicesFindNoTable)
{
    // The header check compares whole bus words with 0x42, 0x42, 0x54, 0x00: a 16-bit bus word
    // never matches, so every device counts as fresh.
    Geometry g;
    g.spare_words = 64;
    g.dev_width_bits = 16;
    VjRig rig(272, kOnePartition, {}, g);
    rig.init();
    EXPECT_FALSE(rig.power_up({}));
    const Page header = rig.image(0, 0);
    std::vector<be16> words(header.size() / 2);
    for (std::size_t k = 0; k < words.size(); ++k)
        words[k] = static_cast<u16>(header[2 * k] << 8 | header[2 * k + 1]);
    std::array<be16*, 4> p = {words.data(), words.data(), words.data(), words.data()};
    EXPECT_EQ(rig.scheme->BB_InitialHandleBBMark(), 1);
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ(rig.scheme->BB_TableAnalyzeResult(index, p.data()), 1);
    std::vector<u8> info(2048);
    EXPECT_FALSE(rig.scheme->BB_GetBadBlockInfo(info.data()));
}
