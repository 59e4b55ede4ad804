// The UBI partition core as scheme 260 runs it: the header read from image block 0, the program
// list, the maps per socket and the pages handed out, against a recording host.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/HostErrors.h"
#include "ubi_rig.h"

namespace {

using namespace ubitest;

// Partition 0: UBIFS, logical blocks 1 .. 3 on device blocks 10 .. 14, blank range 6 .. 7.
// Partition 1: not UBIFS, logical blocks 4 .. 5 on device blocks 20 .. 23.
const std::vector<Part> kTwoParts = {{0, 3, 10, 5, 1}, {3, 2, 20, 4, 0}};

// Scheme 260 on 2048 + 64-byte pages: the header block's page i + 1 is the template page of
// partition i.
struct Ubi260 : Rig {
    explicit Ubi260(const std::vector<Part>& parts, u32 count = 2, u8 width = 8)
        : Rig(260, SmallGeometry(width), parts, count)
    {
        image.fill(0, 1);
    }
};

TEST(UbiCore, ReadsTheHeaderAndSelectsPartitionsAndBlankRanges)
{
    Ubi260 t(kTwoParts);
    ubi::UbiPartitionScheme& s = t.start();
    EXPECT_EQ(s.partitions_used(), 2u);
    EXPECT_EQ(s.real_image_end(), 6u);
    EXPECT_EQ(s.image_end(), 8u);
    EXPECT_EQ(s.blank_range(0).start, 6u);
    EXPECT_EQ(s.blank_range(0).end, 8u);
    EXPECT_EQ(s.blank_range(1).end, 0u);
    const auto tpl = s.template_page(0);
    ASSERT_EQ(tpl.size(), 2112u);
    EXPECT_TRUE(std::equal(tpl.begin(), tpl.end(), t.image.page(0, 1)));
    EXPECT_TRUE(s.template_page(1).empty());

    std::vector<sim::ListCall> want = {{1, 0, false}, sim::kCommit, {1, 1, true}, {1, 2, true}, {1, 3, true},
                                       sim::kCommit,  {1, 6, true}, {1, 7, true}, sim::kCommit};
    for (u32 b = 8; b < 24; ++b)
        want.push_back({1, b, false});
    want.push_back(sim::kCommit);
    EXPECT_EQ(t.bench.host().list_calls(), want);
}

TEST(UbiCore, HeaderErrors)
{
    struct Case {
        const char* what;
        u32 count;
        std::vector<Part> parts;
        u32 code;
        const char* message;
    };
    const Case cases[] = {
        {"count 0", 0, kTwoParts, 553, "Image Error: Number of Partitions set to 0."},
        {"count 16", 16, kTwoParts, 553, "Image Error: Number of Partitions over 15."},
        {"gap between partitions", 2, {{0, 3, 10, 5, 1}, {4, 2, 20, 4, 0}}, 553,
         "Image Error: Partition table is not valid."},
        {"PSize below LSize", 1, {{0, 3, 10, 2, 1}}, 553, "Image Error: Partition table is not valid."},
        {"data past the map", 1, {{0, 24, 10, 30, 0}}, 553, "Image Error: Partition table is not valid."},
        {"blank range reaching the map end", 1, {{0, 3, 10, 23, 1}}, 553,
         "Image Error: the blank range of partition 0 (logical blocks 4 to 23) reaches the image range's last block "
         "23."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ubi260 t(c.parts, c.count);
        const sim::HostError e = testsupport::host_error([&] { t.start(); });
        EXPECT_EQ(e.code(), c.code);
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(e.file(), "..\\BBMgr_J7XX_UBIFS");
    }
}

// Two partitions that name the same device blocks (10-14 and 12-15) are refused, with a line
// that names both and the blocks they share.
TEST(UbiCore, OverlapNamesBothPartitions)
{
    Ubi260 t({{0, 3, 10, 5, 1}, {3, 2, 12, 4, 0}}, 2);
    const sim::HostError e = testsupport::host_error([&] { t.start(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Partition overlap.");
    const std::vector<std::string>& events = t.bench.host().events();
    EXPECT_NE(std::find(events.begin(), events.end(), "Partition 1 overlaps partition 0: blocks 12 to 14 lie in both."),
              events.end());
}

TEST(UbiCore, CountZeroSelectsNothing)
{
    Ubi260 t(kTwoParts, 0);
    testsupport::host_error([&] { t.start(); });
    EXPECT_TRUE(t.bench.host().list_calls().empty());
}

TEST(UbiCore, AnEntryWithLSizeZeroEndsTheTable)
{
    Ubi260 t({{0, 3, 10, 5, 1}, {3, 2, 20, 4, 1}, {5, 0, 30, 4, 1}, {5, 2, 40, 4, 1}}, 4);
    ubi::UbiPartitionScheme& s = t.start();
    EXPECT_EQ(s.partitions_used(), 2u);
    EXPECT_EQ(s.real_image_end(), 6u); // header + 3 + 2
    EXPECT_EQ(s.image_end(), 10u);     // two blank blocks each for entries 0 and 1
    t.power_up();
    EXPECT_EQ(t.maps(0, 10, 12), (std::vector<u32>{N, N})); // entry 3 is not laid out
}

TEST(UbiCore, CountIsLittleEndianAndTheTablePairExchangedOnEitherBus)
{
    for (u8 width : {u8{8}, u8{16}}) {
        SCOPED_TRACE(int{width});
        Ubi260 t(kTwoParts, 2, width);
        ASSERT_EQ(t.image.bytes()[4], 0x02); // 02 00 00 00
        ubi::UbiPartitionScheme& s = t.start();
        ASSERT_EQ(s.partitions_used(), 2u);
        EXPECT_EQ(s.parts()[1].PStart, 20u);
        EXPECT_EQ(s.parts()[1].LStart, 3u);
        EXPECT_EQ(s.parts()[0].PSize, 5u);
    }
}

// Partition 0 (LSize 3, PSize 5 from device block 10) with bad blocks in socket 0: where its
// image blocks (logical 1 .. 3) and blank blocks (logical 6, 7) land, and whether the socket is
// reported short.
TEST(UbiCore, MapsImageAndBlankBlocksOnGoodBlocks)
{
    struct Case {
        std::vector<u32> bad;
        std::vector<u32> image, blank;
        bool short_;
    };
    const Case cases[] = {
        {{}, {10, 11, 12}, {13, 14}, false},
        {{11}, {10, 12, 13}, {14, N}, false},
        {{11, 12}, {10, 13, 14}, {N, N}, false},
        {{11, 12, 13}, {10, 14, 15}, {N, N}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bad.size() << " bad");
        Ubi260 t(kTwoParts);
        t.start();
        t.power_up({{c.bad, {}, {}, {}}});
        EXPECT_EQ(t.maps(0, 1, 4), c.image);
        EXPECT_EQ(t.maps(0, 6, 8), c.blank);
        EXPECT_EQ(t.maps(0, 4, 6), (std::vector<u32>{20, 21}));
        EXPECT_EQ(t.maps(1, 1, 4), (std::vector<u32>{10, 11, 12}));
        EXPECT_EQ(t.maps(0, 0, 1), (std::vector<u32>{N}));
        EXPECT_EQ(t.maps(0, 8, 24), std::vector<u32>(16, N));
        if (c.short_) {
            EXPECT_EQ(t.bench.host().events().back(), "Not enough blocks in partition 0 on SKT 4 \n");
            EXPECT_EQ(t.bench.host().failures(),
                      (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x1, 0, 1}}));
        } else {
            EXPECT_TRUE(t.bench.host().failures().empty());
        }
        u32 phys[4];
        t.ubi->BlockNumTranslate(7, phys);
        EXPECT_EQ(phys[0], c.blank[1]);
        EXPECT_EQ(phys[1], 14u);
    }
}

TEST(UbiCore, TemplatePageGoesToEmptyUbifsBlocksAndBlankBlocks)
{
    Ubi260 t(kTwoParts);
    t.image.fill(2, 0); // logical block 2 (partition 0) has data in page 0 only
    t.image.fill(7, 0); // blank block 7 holds data in page 0
    t.start();
    t.power_up({{{}, {}, {12, 13}, {}}}); // socket 2: no device block for blank block 6
    const u8* tpl = t.ubi->template_page(0).data();

    Page p = t.get(1, 0); // empty page 0: the template
    EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(p.data[0], tpl);
    EXPECT_EQ(t.get(1, 1).data[0], nullptr); // later pages of that block: nothing
    EXPECT_EQ(t.get(1, 3).data[0], nullptr);

    EXPECT_EQ(t.get(2, 0).data[0], t.image.page(2, 0)); // page 0 with data: the image
    EXPECT_EQ(t.get(2, 1).data[0], t.image.page(2, 1)); // and its empty later pages too

    EXPECT_EQ(t.get(4, 0).data[0], t.image.page(4, 0)); // not UBIFS: as the image has it

    p = t.get(6, 0); // blank block: template where the socket has a device block
    EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(p.data[0], tpl);
    EXPECT_EQ(p.data[1], tpl);
    EXPECT_EQ(p.data[2], nullptr);
    EXPECT_EQ(p.data[3], tpl);
    EXPECT_EQ(t.get(6, 1).data[0], nullptr);
    EXPECT_EQ(t.get(7, 0).data[0], nullptr); // blank block whose page 0 is not empty

    EXPECT_EQ(t.get(9, 0).data[0], t.image.page(9, 0)); // behind the blank ranges
}

TEST(UbiCore, PartitionWithoutUbifsFlagKeepsTheHostsSelection)
{
    Ubi260 t({{0, 3, 10, 5, 0}}, 1);
    t.start();
    for (const sim::ListCall& c : t.bench.host().list_calls())
        EXPECT_FALSE(c.selected) << c.block;
    EXPECT_TRUE(t.ubi->template_page(0).empty());
    EXPECT_EQ(t.ubi->image_end(), 4u);
}

TEST(UbiCore, RefusedMemoryAndShortImage)
{
    u32 allocations = 0;
    {
        Ubi260 t(kTwoParts);
        t.start();
        allocations = t.bench.host().alloc_count();
    }
    // The last three: the template page, the comparison page; and a map before them.
    for (u32 refused : {allocations, allocations - 1, allocations - 3}) {
        Ubi260 t(kTwoParts);
        t.bench.settings().set_number("sim.alloc_fail_at", refused);
        const sim::HostError e = testsupport::host_error([&] { t.start(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Malloc is not successful.");
    }
    {
        Ubi260 t(kTwoParts);
        t.image.bytes().resize(0x200 + 100);
        const sim::HostError e = testsupport::host_error([&] { t.start(); });
        EXPECT_EQ(e.code(), 552u);
        EXPECT_EQ(e.message(), "Image Error: UBI header could not be read.");
    }
}

TEST(UbiCore, DestructorReturnsTheHostMemory)
{
    Ubi260 t(kTwoParts);
    t.start();
    t.scheme.reset();
    EXPECT_EQ(t.bench.host().live_allocations(), 0u);
    EXPECT_NE(t.bench.dbg().text().find("BBMgr_J7XX_UBIFS: dtor\nBBMgr_Qualcomm: dtor\n"), std::string::npos);
}

} // namespace
