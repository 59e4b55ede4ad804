// Scheme 157, MTK NAND FDM 4.5: its settings and their lines, the fixed-base code layout, the
// file-system limit and regions, and the FOTA, space, list and boot-record pages.
#include <gtest/gtest.h>

#include "platform/endian.h"
#include "schemes/ftl/mtk_core.h"
#include "schemes/ftl/mtk_settings.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"
#include "tests/ecc/mtk_ecc_model.h"

using namespace mtktest;
using testsupport::BadBlocks;
using testsupport::Geometry;
using testsupport::SchemeBench;

namespace {

// Fixture for scheme 157 on one simulated host. A test puts its image on the host first, calls
// make, then Initialize, reports bad blocks and calls BadBlocksReadNotify; translate and page_of
// give per-socket results only after that.
class Fdm45 : public ::testing::Test {
protected:
    // Writes the partition settings before constructing the scheme and leaves Initialize to the
    // caller, so a test can still erase a setting or change the host's selection in between.
    testsupport::SchemePtr<> make(const std::vector<Part>& parts, u32 version = 0, u32 feature = 0,
                                  const Geometry& g = small_blocks())
    {
        set_partitions(bench.settings(), parts, true, version, feature);
        auto s = bench.construct(157, g);
        // Clears the host's records but not the debug text: LifeCycleLines still finds the
        // constructor line there.
        bench.host().clear_records();
        return s;
    }
    // Returns the page as each of the four sockets would get it; mode tells whether the scheme
    // built it per socket or passed one page to the gang.
    std::array<std::vector<u8>, 4> page_of(BadBlockMgr& s, u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode)
    {
        return pages_of(s, const_cast<std::vector<u8>&>(bench.host().image()), block, page, mode);
    }
    // Copies one page, main and spare area together, out of the host image as the base for an
    // expected page.
    std::vector<u8> image_page(u32 block, u32 page)
    {
        const auto& image = bench.host().image();
        const auto at = image.begin() + static_cast<std::ptrdiff_t>(block * kBlockBytes + page * kPage);
        return std::vector<u8>(at, at + kPage);
    }

    SchemeBench bench;
};

// Code partitions 1 to 3, partition 3 at a fixed distance of 40 from partition 2's first block,
// and an unused FS partition.
const std::vector<Part> kFixedBase = {
    {0, 5, 1, 0, 0}, {5, 10, 1, 1, 40}, {15, 10, 1, 1, 8}, {kNotUsed, 0, 0, 0, 0}};

} // namespace

TEST_F(Fdm45, SettingsAreReadAtTheirLines)
{
    struct Case {
        const char* missing;
        u16 line;
    };
    // The expected lines rise in the order the settings are read. Partition 16 is among them
    // although kFixedBase lists four partitions, so reading does not stop at the unused one.
    for (const Case c : {Case{"MTK Partition 1 Start", 386}, Case{"MTK Partition 2 Size", 387},
                         Case{"MTK Partition 3 CodeFlag", 388}, Case{"MTK Partition 16 MRFlag", 389},
                         Case{"MTK Partition 16 Max blocks", 390}, Case{"Version", 419}, Case{"Feature set", 420}}) {
        // Writes all settings anew, which restores the one erased in the previous round; otherwise
        // that earlier line would be reported again.
        auto s = make(kFixedBase);
        bench.settings().erase(c.missing);
        const sim::HostError e = testsupport::host_error([&] { s->Initialize(); });
        EXPECT_EQ(e.code(), 553u) << c.missing;
        EXPECT_EQ(e.line(), c.line) << c.missing;
        EXPECT_EQ(e.file(), "..\\BBMgr_MTK_FDM45");
        EXPECT_EQ(e.message(), std::string("Missing parameter: ") + c.missing);
    }
    // Start 2049 is one past the device's 2048 blocks. The size is 0, so the start alone causes
    // the refusal.
    auto s = make({{0, 5, 1, 0, 0}, {2049, 0, 1, 0, 0}});
    const sim::HostError e = testsupport::host_error([&] { s->Initialize(); });
    EXPECT_EQ(e.line(), 393u);
    EXPECT_EQ(e.message(), "Partition Address exceeds device size.");
}

TEST_F(Fdm45, LifeCycleLines)
{
    auto s = make(kFixedBase);
    EXPECT_EQ(bench.dbg().text(), "BBMgr_MTK_FDM45: ctor\n");
    s->Initialize();
    bench.dbg().clear();
    s.reset();
    EXPECT_EQ(bench.dbg().text(),
              "BBMgr_MTK_FDM45: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(bench.host().live_allocations(), 0u);
}

TEST_F(Fdm45, FixedBaseStartsAPartitionMaxBlocksAfterItsPredecessor)
{
    // Everything starts out selected, so a 0 further down can only come from Initialize.
    bench.host().select_all(true);
    auto s = make(kFixedBase);
    s->Initialize();
    auto* core = static_cast<MtkFtlCore*>(s.get());
    EXPECT_EQ(core->CodePartitions(), 3u); // the unused FS partition's index
    EXPECT_FALSE(core->FsUsed());
    // Blocks no rule maps are not programmed; the maps' blocks keep their selection.
    EXPECT_EQ(bench.host().commits(), 1);
    // Partition 3 covers image blocks 15 to 24, so 24 is the last mapped block and 25 the first
    // without a rule.
    EXPECT_EQ(bench.host().SectorSelectGet(1, 24), 1);
    EXPECT_EQ(bench.host().SectorSelectGet(1, 25), 0);
    EXPECT_EQ(bench.host().SectorSelectGet(1, 2000), 0);

    // Socket index 1 loses partition 2's first block, which then starts at 6 and pulls partition 3
    // to 6 + 40 = 46. Socket index 2 loses 47 inside partition 3, so only blocks from image block
    // 17 on move there.
    SchemeBench::report(*s, BadBlocks{{{}, {5}, {47}, {}}});
    ASSERT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(translate(*s, 4), (std::array<u32, 4>{4, 4, 4, 4}));
    EXPECT_EQ(translate(*s, 5), (std::array<u32, 4>{5, 6, 5, 5}));
    EXPECT_EQ(translate(*s, 14), (std::array<u32, 4>{14, 15, 14, 14}));
    EXPECT_EQ(translate(*s, 15), (std::array<u32, 4>{45, 46, 45, 45}));
    EXPECT_EQ(translate(*s, 17), (std::array<u32, 4>{47, 48, 48, 47}));
    bench.dbg().clear();
    // An unmapped block goes to the last device block, 2047, and leaves one debug line per socket.
    EXPECT_EQ(translate(*s, 25), (std::array<u32, 4>{2047, 2047, 2047, 2047}));
    EXPECT_EQ(bench.dbg().text(), "unused 25 blk in 0 has called\nunused 25 blk in 1 has called\n"
                                  "unused 25 blk in 2 has called\nunused 25 blk in 3 has called\n");
}

TEST_F(Fdm45, FeatureBitZeroSkipsTheWholeCodeArea)
{
    // With feature 1 the distance of 40 is ignored: image block 15 stays at 15, or 16 behind one
    // bad block. Blocks past the partitions are mapped as well, so nothing is deselected and no
    // commit follows.
    auto s = make(kFixedBase, 0, 1);
    s->Initialize();
    EXPECT_EQ(bench.host().commits(), 0);
    SchemeBench::report(*s, BadBlocks{{{}, {5}, {}, {}}});
    ASSERT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(translate(*s, 15), (std::array<u32, 4>{15, 16, 15, 15}));
    EXPECT_EQ(translate(*s, 1000), (std::array<u32, 4>{1000, 1001, 1000, 1000}));
}

TEST_F(Fdm45, FsLimitOf1024BlocksWithMax900)
{
    constexpr u32 F = 20;
    // 900 FS blocks are followed by four pattern blocks, F + 900 to F + 903, so the placement
    // table sits in image block F + 904.
    bench.host().set_image(image_with_placement(F + 904 + 1, F + 904, rising(900)));
    auto s = make({{0, 20, 1, 0, 0}, {F, 1024, 0, 0, 900}}, 0, 0, small_blocks(100));
    s->Initialize();
    BadBlocks bad;
    // Four regions of 244 usable blocks less 900 FS blocks allow 4 * 244 - 900 = 76 bad blocks,
    // exactly the 4 * 19 entered here for both sockets.
    for (u32 r = 0; r < 4; ++r)
        for (u32 k = 0; k < 19; ++k) {
            bad[0].push_back(F + 256 * r + 100 + k);
            bad[1].push_back(F + 256 * r + 100 + k);
        }
    bad[0].push_back(F + 1023); // the 77th
    bad[1].push_back(F + 1024); // after the regions: not counted
    for (auto& b : bad)
        std::sort(b.begin(), b.end());
    SchemeBench::report(*s, bad);
    // False comes back for passing and failing sockets alike; the failure shows in the event log
    // and the fail records. Socket index 0 is the host's DUT4 and bit 1 in the record.
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(bench.host().event_log(), "Found too many bad blocks in FS area: 77, on DUT4, max allowed is 76 \n");
    EXPECT_EQ(bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 1, 0, 1}}));
    // Socket index 1 holds exactly its capacity: 225 blocks in each region.
    EXPECT_EQ(translate(*s, F + 899)[1], F + 768 + 225 + 19);
    // Image block F + 903 is the fourth pattern block and lands on the first block of region 3.
    EXPECT_EQ(translate(*s, F + 900 + 3)[1], F + 768);
}

TEST_F(Fdm45, EveryRegionGetsItsPatternBlockWithoutData)
{
    constexpr u32 F = 20;
    bench.host().select_all(false);
    // Max 0 means no FS data blocks, so the pattern blocks start right at F, one image block per
    // region.
    auto s = make({{0, 20, 1, 0, 0}, {F, 1024, 0, 0, 0}});
    s->Initialize();
    for (u32 r = 0; r < 4; ++r)
        EXPECT_EQ(bench.host().SectorSelectGet(1, F + r), 1) << r;
    // The first block of region 1 is bad on socket index 0: its pattern block moves to F + 257,
    // while region 3 still starts at F + 768.
    SchemeBench::report(*s, BadBlocks{{{F + 256}, {}, {}, {}}});
    ASSERT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(translate(*s, F + 1), (std::array<u32, 4>{F + 257, F + 256, F + 256, F + 256}));
    EXPECT_EQ(translate(*s, F + 3)[0], F + 768);
}

TEST_F(Fdm45, FotaSpaceAndListPagesOnPartitionTwosFirstBlock)
{
    bench.host().set_image(image_with_placement(40, 39, {}));
    auto s = make(kFixedBase);
    s->Initialize();
    SchemeBench::report(*s, BadBlocks{{{}, {5}, {}, {}}});
    ASSERT_FALSE(s->BadBlocksReadNotify());
    BadBlockMgr::DATA_MODE_E mode{};

    auto fota = page_of(*s, 5, 0, mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    std::vector<u8> want = image_page(5, 0);
    // 31 characters without the terminating zero; the byte after them must still be the image's.
    std::copy_n("MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31, want.begin());
    EXPECT_EQ(fota[0], want); // the image's spare area stays
    EXPECT_EQ(fota[3], want);

    auto space = page_of(*s, 5, 1, mode);
    EXPECT_EQ(load_le32(&space[0][4]), 1u);
    EXPECT_EQ(load_le32(&space[1][8]), 46u);      // partition 3: first on socket index 1
    EXPECT_EQ(load_le32(&space[1][12]), 55u);     // its last
    EXPECT_EQ(load_le32(&space[1][16]), 46u + 7); // first + Max - 1
    // The checksum is the 32-bit sum of words 0 to 66 and is stored in word 67, at byte 268.
    u32 sum = 0;
    for (u32 w = 0; w < 67; ++w)
        sum += load_le32(&space[1][4 * w]);
    EXPECT_EQ(load_le32(&space[1][268]), sum);

    auto list_b = page_of(*s, 5, 2, mode);
    // List B begins with partition 3, hence 45 on a good socket, and its end mark follows
    // directly.
    EXPECT_EQ(load_le32(&list_b[0][8]), 45u);
    EXPECT_EQ(std::string(list_b[0].begin() + 12, list_b[0].begin() + 16), "ENFB");
    EXPECT_EQ(load_le32(&list_b[0][160]), 1u);

    // The block table of partition 3 in its first block; partition 2's pages 0 .. 2 are taken.
    auto table = page_of(*s, 15, 0, mode);
    // Entries start with the block after the table's own: entry 0 is image block 16, at 47 here,
    // and entry 8 is block 24, at 55.
    EXPECT_EQ(load_le32(&table[1][0]), 47u);
    EXPECT_EQ(load_le32(&table[1][32]), 55u);
    EXPECT_EQ(load_le32(&table[1][36]), 0xFFFFFFFFu); // block 25: no partition

    // Boot record: eight 64-byte records of blocks 1 .. 4.
    auto boot = page_of(*s, 0, 0, mode);
    // Each record's list of 16-bit block numbers starts at byte 50 with block 1, so block 4 is at
    // 50 + 6.
    for (u32 r = 0; r < 8; ++r)
        EXPECT_EQ(load_le16(&boot[1][64 * r + 50 + 6]), 4u) << r;
    EXPECT_EQ(load_le16(&boot[1][64 * 7 + 50 + 8]), 0u); // j = 5 is not below Size[0]
}

TEST_F(Fdm45, FeatureBitZeroPutsListAOnTheLastPageAndVersionTwoSelectsLayoutTwo)
{
    bench.host().set_image(image_with_placement(40, 39, {}));
    auto s = make(kFixedBase, 2, 1);
    s->Initialize();
    SchemeBench::report(*s, BadBlocks{});
    ASSERT_FALSE(s->BadBlocksReadNotify());
    BadBlockMgr::DATA_MODE_E mode{};
    auto list_a = page_of(*s, 5, 3, mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    // List A starts with partition 2 and has partition 3 sixteen bytes later, at 15 because
    // feature 1 drops the fixed base.
    EXPECT_EQ(load_le32(&list_a[0][8]), 5u);
    EXPECT_EQ(load_le32(&list_a[0][24]), 15u);
    EXPECT_EQ(std::string(list_a[0].begin() + 28, list_a[0].begin() + 32), "ENFB");
    EXPECT_EQ(load_le32(&list_a[0][160]), 2u);
    // Layout 2: per sector the codes of its two halves, no checksum.
    std::vector<u8> want = list_a[0];
    // The main area is taken from the built page itself, so the comparison below checks the spare
    // area: image bytes except where the codes go. The temporary page lives only until the end of
    // this statement.
    std::copy_n(image_page(5, 3).begin() + 2048, 64, want.begin() + 2048);
    // Sector k has its spare group at 2048 + 16 * k, with the first half's code from byte 8 and
    // the second half's from byte 11; for k = 1 that is 2072 and 2075.
    for (u32 k = 0; k < 4; ++k) {
        const auto a = mtkmodel::ecc256(want.data() + 512 * k);
        const auto b = mtkmodel::ecc256(want.data() + 512 * k + 256);
        std::copy(a.begin(), a.end(), want.begin() + 2048 + 16 * k + 8);
        std::copy(b.begin(), b.end(), want.begin() + 2048 + 16 * k + 11);
    }
    EXPECT_EQ(list_a[0], want);

    // Page 0 of partition 2's block is its block table now.
    auto table = page_of(*s, 5, 0, mode);
    EXPECT_EQ(load_le32(&table[0][0]), 6u);
}
