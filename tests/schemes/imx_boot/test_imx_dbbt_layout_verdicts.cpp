// Whole jobs of the iMX DBBT schemes at their layouts' edges, through the job runner, each as an
// erase and program job and with verify: a socket whose layout would write image data onto one
// of its factory-bad blocks (a partition laid block for block, or every block with no partition
// in use), lay two image blocks into one device block (partition index 1 skipping past its End),
// lay image data behind the last partition's End or write it nowhere (the last partition pushed
// past the device's end) fails alone at power-up with its line, before anything is erased, the
// others passing as without that bad block; a layout whose partitions leave a boot block out of
// the program list or whose partition in use ends off the device, a job on the mass-storage
// engine and a DBBT template that would put a bad-block mark on the DBBT page are refused at
// Initialize with nothing touched; image data in the pages the scheme writes itself or leaves
// out (the DBBT pages, a bad boot-area block, the ETFS erased tail) is named in the summary.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "support/ChainedJobs.h"
#include "support/JobPages.h"
#include "support/RefusalJobs.h"
#include "tests/schemes/imx_boot/imx_jobs.h"
#include "tools/job/Job.h"

using namespace testsupport;
using slottest::Slot;
using imxjobs::blocks;
using imxjobs::layout_job;

namespace {

using Bad = std::array<std::set<u32>, 4>;
constexpr u32 kDev = 2048;

struct Layout {
    u32 id;
    std::vector<Slot> slots;
    u32 image_blocks;
    std::vector<u32> data; // image blocks holding data; the others erased
};

// The job of `layout` on devices with factory-bad blocks `bad`: erase and program, and verify
// with `verify`.
nandjob::JobInput imx_job(const Layout& layout, const Bad& bad, bool verify)
{
    nandjob::JobInput in = layout_job(layout.id, layout.slots, layout.image_blocks, layout.data, bad);
    if (!verify)
        in.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
    return in;
}

// The example layout of the BCH-4 schemes: partition 1 the boot area (blocks 0 to 7), partitions
// 1 and 2 laid block for block, partition 3 skipping its bad blocks.
const std::vector<Slot> kExample = {{0, 7, 8}, {16, 19, 4}, {20, 39, 16}};
// A first partition laid block for block past the firmware start (8 in 333, 16 in 353).
const std::vector<Slot> kWideFirst = {{0, 23, 24}, {24, 39, 14}};

struct Failing {
    const char* what;
    Layout layout;
    Bad bad;
    int failing; // socket index
    const char* line;
    bool with_verify = true; // also as an erase, program and verify job
};

void ExpectEachFailsAlone(std::span<const Failing> cases)
{
    for (const Failing& c : cases) {
        for (const bool verify : {false, true}) {
            if (verify && !c.with_verify)
                continue;
            SCOPED_TRACE(std::string(c.what) + (verify ? ", with verify" : ""));
            const std::unique_ptr<nandjob::Job> job = ExpectSocketFailedAlone(imx_job(c.layout, c.bad, verify), c.failing, c.line);
            // Nothing of the failed socket's device was touched: its bad blocks keep their marks.
            EXPECT_EQ(MarksOnly(job->programmer().nand(c.failing), c.bad[static_cast<std::size_t>(c.failing)]), "");
            EXPECT_EQ(job->programmer().nand(c.failing).usage().erases, 0u);
        }
    }
}

// Verify runs the same verdict through one scheme of each page producer (338's BCH-4 pages,
// 333's and 353's template pages); 346, 359 and 367 share 338's.
const Failing kBadBlockReceivesData[] = {
    {"338: bad block 17 in partition index 1", {338, kExample, 40, blocks(0, 40)}, {{{25}, {}, {}, {17}}}, 3,
     "Bad block 17 in partition 1 on DUT1 would receive image data \n"},
    {"346: bad block 17 in partition index 1", {346, kExample, 40, blocks(0, 40)}, {{{25}, {}, {}, {17}}}, 3,
     "Bad block 17 in partition 1 on DUT1 would receive image data \n", false},
    {"359: bad block 17 in partition index 1", {359, kExample, 40, blocks(0, 40)}, {{{25}, {}, {}, {17}}}, 3,
     "Bad block 17 in partition 1 on DUT1 would receive image data \n", false},
    {"367: bad block 17 in partition index 1", {367, kExample, 40, blocks(0, 40)}, {{{25}, {}, {}, {17}}}, 3,
     "Bad block 17 in partition 1 on DUT1 would receive image data \n", false},
    {"333: bad block 17 in partition index 0", {333, kWideFirst, 40, blocks(0, 40)}, {{{}, {30}, {}, {17}}}, 3,
     "Bad block 17 in partition 0 on DUT1 would receive image data \n"},
    {"353: bad block 17 in partition index 0", {353, kWideFirst, 40, blocks(0, 40)}, {{{}, {30}, {}, {17}}}, 3,
     "Bad block 17 in partition 0 on DUT1 would receive image data \n"},
    {"353: no partition in use, every block laid block for block", {353, {}, 20, blocks(0, 20)},
     {{{}, {}, {18}, {}}}, 2, "Bad block 18 outside the partitions on DUT2 would receive image data \n"},
    {"338: no partition in use", {338, {}, 20, blocks(0, 20)}, {{{19}, {}, {}, {}}}, 0,
     "Bad block 19 outside the partitions on DUT4 would receive image data \n", false},
};

// Partition index 1 (16..21, Length 5: one spare block) skips its bad blocks while "iMX DBBT
// Create?" is 0: with two of them its last image block would lie on block 22, partition index
// 2's first.
const std::vector<Slot> kSecondSkipping = {{0, 15, 16}, {16, 21, 5}, {22, 29, 8}};
const Failing kSecondPartitionOverflows[] = {
    {"333: partition index 1 with two bad blocks and one spare", {333, kSecondSkipping, 30, blocks(0, 30)},
     {{{}, {}, {17, 18}, {}}}, 2, "Not\tenough blocks in partition 1 on DUT2 \n"},
    {"353: partition index 1 with two bad blocks and one spare", {353, kSecondSkipping, 30, blocks(0, 30)},
     {{{}, {}, {17, 18}, {}}}, 2, "Not\tenough blocks in partition 1 on DUT2 \n"},
};

// The J5 schemes leave their last partition (index 2 and up) out of the shortage test: its
// partition 28..39 with Length 8 and four spare blocks, five bad blocks in it push image block 35
// onto block 40, behind the partition.
const std::vector<Slot> kLastInside = {{0, 15, 16}, {16, 19, 4}, {28, 39, 8}};
const Failing kLastPartitionPastItsEnd[] = {
    {"353: the last partition pushed past its End", {353, kLastInside, 44, blocks(0, 44)},
     {{{}, {}, {29, 30, 31, 32, 33}, {5}}}, 2,
     "Image block 35 of partition 2 would land on block 40 behind the partition's End 39 on DUT2 \n"},
    {"342: the last partition pushed past its End", {342, kLastInside, 44, blocks(0, 44)},
     {{{}, {}, {29, 30, 31, 32, 33}, {5}}}, 2,
     "Image block 35 of partition 2 would land on block 40 behind the partition's End 39 on DUT2 \n"},
    {"374: the last partition pushed past its End", {374, kLastInside, 44, blocks(0, 44)},
     {{{30, 31, 32, 33, 34}, {}, {}, {}}}, 0,
     "Image block 35 of partition 2 would land on block 40 behind the partition's End 39 on DUT4 \n", false},
};

// 353's last partition runs to the device's last block; one bad block in it pushes its last
// image block past the device, where the map gives it no block. Full-size image: data in the boot
// area, partition index 1 and the last partition.
const std::vector<Slot> kToTheEnd = {{0, 15, 16}, {16, 19, 4}, {kDev - 8, kDev - 1, 8}};
Layout to_the_end()
{
    std::vector<u32> data = blocks(0, 20);
    for (u32 b = kDev - 8; b < kDev; ++b)
        data.push_back(b);
    return {353, kToTheEnd, kDev, data};
}

} // namespace

TEST(ImxDbbtLayoutVerdicts, BadBlockThatWouldReceiveImageDataFailsItsSocket)
{
    ExpectEachFailsAlone(kBadBlockReceivesData);
}

TEST(ImxDbbtLayoutVerdicts, SecondPartitionPastItsEndFailsItsSocket) { ExpectEachFailsAlone(kSecondPartitionOverflows); }

TEST(ImxDbbtLayoutVerdicts, LastPartitionPushedPastItsEndFailsItsSocket)
{
    ExpectEachFailsAlone(kLastPartitionPastItsEnd);
}

// Where the image blocks that bad blocks push behind the last partition's End are erased, they
// stay unwritten: the socket passes, its data blocks on the partition's good blocks, and block 40
// behind the partition holds what the layout gives it (342 image block 40, which lies outside
// every partition; 353, which keeps only the partitions' data, nothing), not an erased page
// programmed before it.
TEST(ImxDbbtLayoutVerdicts, ErasedBlocksPushedPastTheLastPartitionStayUnwritten)
{
    std::vector<u32> data = blocks(0, 34);
    data.insert(data.end(), {40, 41});
    const Bad bad = {{{}, {}, {29, 30, 31, 32, 33}, {}}};
    for (const u32 id : {342u, 353u}) {
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(std::to_string(id) + (verify ? ", with verify" : ""));
            nandjob::Job job(imx_job({id, kLastInside, 44, data}, bad, verify));
            ExpectPassed(job.run());
            const sim::SimNand& nand = job.programmer().nand(2);
            // Image blocks 29 .. 33 on blocks 34 .. 38; 34 and 35 (erased) would have gone to 39 and 40.
            EXPECT_EQ(nand.page(38, 1), ImagePage(33, 1));
            for (u32 p = 0; p < kJobPages; ++p)
                EXPECT_EQ(nand.page(40, p), id == 342 ? ImagePage(40, p) : JobPage(kJobPage, 0xFF)) << "page " << p;
        }
    }
}

// What does not lose data passes: a bad block in a partition laid block for block whose image
// block is erased, and bad blocks of the boot area (left out of their socket) and of a skipping
// partition; partition index 1 skipping with as many bad blocks as spare blocks.
TEST(ImxDbbtLayoutVerdicts, BadBlocksThatReceiveNoImageDataPass)
{
    std::vector<u32> all_but_17 = blocks(0, 40);
    all_but_17.erase(all_but_17.begin() + 17);
    const struct {
        const char* what;
        Layout layout;
        Bad bad;
    } cases[] = {
        {"338: image block 17 erased", {338, kExample, 40, all_but_17}, {{{5}, {17}, {25, 26}, {}}}},
        {"353: partition index 1 with one bad block and one spare", {353, kSecondSkipping, 30, blocks(0, 30)},
         {{{}, {}, {17}, {9}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nandjob::Job job(imx_job(c.layout, c.bad, true));
        const nandjob::JobOutcome out = job.run();
        ExpectPassed(out);
        for (std::size_t s = 0; s < 4; ++s)
            EXPECT_EQ(MarksOnly(job.programmer().nand(static_cast<int>(s)), c.bad[s]), "") << s;
    }
}

// The schemes that keep only the partitions' data in the program list refuse a layout whose
// partitions leave a boot block out of it (the FCB blocks 0 to 3, the DBBT blocks 4 to 7 where
// the scheme writes its DBBT), naming the partition; nothing is erased.
TEST(ImxDbbtLayoutVerdicts, PartitionsLeavingABootBlockOutAreRefused)
{
    const struct {
        const char* what;
        u32 id;
        std::vector<Slot> slots;
        const char* message;
        const char* file;
    } cases[] = {
        {"333: partition 1 from block 2", 333, {{2, 39, 30}},
         "Boot block 0 (FCB) lies outside the data of QMP Partition 1 (Start 2, Length 30): it would not be "
         "programmed.",
         "..\\BBMgr_Skip_DBBT_MPF_BCH16_iMX6"},
        {"346: partition 2 from block 10", 346, {{0, 3, 4}, {10, 39, 20}},
         "Boot block 4 (DBBT) lies outside the data of QMP Partition 2 (Start 10, Length 20): it would not be "
         "programmed.",
         "..\\BBMgr_Mixed_DBBT_MPF_BCH4_iMX6"},
        {"338: the DBBT blocks in partition 1's spare blocks", 338, {{0, 15, 6}, {16, 39, 20}},
         "Boot block 6 (DBBT) lies outside the data of QMP Partition 1 (Start 0, Length 6): it would not be "
         "programmed.",
         "..\\BBMgr_Skip_DBBT_MPF_BCH4_iMX6"},
        {"353: partition 1 from block 1", 353, {{1, 39, 30}},
         "Boot block 0 (FCB) lies outside the data of QMP Partition 1 (Start 1, Length 30): it would not be "
         "programmed.",
         "..\\BBMgr_Skip_DBBT_MPF_iMX6_J5_EB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefusedUntouched(imx_job({c.id, c.slots, 40, blocks(0, 40)}, {}, true), c.message, c.file);
    }
    // Without DBBT creation 333 writes no DBBT blocks: its first partition need cover only the FCB
    // blocks (and does, from block 0 with Length 4).
    nandjob::Job job(imx_job({333, {{0, 3, 4}, {10, 39, 20}}, 40, blocks(0, 40)}, {}, false));
    ExpectPassed(job.run());
}

// A partition in use whose End is the device's block count, or 0xFFFFFFFF, would stop every
// power-up at the walk's assertion: refused at Initialize, naming the partition, nothing erased.
TEST(ImxDbbtLayoutVerdicts, PartitionEndOffTheDeviceRefusedAtInitialize)
{
    const struct {
        u32 id, end;
        const char* message;
        const char* file;
    } cases[] = {
        {342, kDev, "Partition 3 End 2048 lies past the device.",
         "..\\BBMgr_Skip_DBBT_MPF_iMX6_J5"},
        {353, 0xFFFFFFFF,
         "Partition 3 End 4294967295 lies past the device.",
         "..\\BBMgr_Skip_DBBT_MPF_iMX6_J5"},
        {338, kDev, "Partition 3 End 2048 lies past the device.",
         "..\\BBMgr_Skip_DBBT_MPF_BCH4_iMX6"},
    };
    for (const auto& c : cases) {
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(std::to_string(c.id) + (verify ? ", with verify" : ""));
            const Layout layout{c.id, {{0, 15, 16}, {16, 19, 4}, {28, c.end, 8}}, 40, blocks(0, 40)};
            ExpectRefusedUntouched(imx_job(layout, {}, verify), c.message, c.file);
        }
    }
}

// The family's pages cannot come through the Stratoflux engine: a job on the mass-storage model
// is refused at Initialize.
TEST(ImxDbbtLayoutVerdicts, MassStorageEngineRefusedAtInitialize)
{
    for (const u32 id : {338u, 333u, 353u}) {
        SCOPED_TRACE(id);
        nandjob::JobInput input = imx_job({id, kExample, 40, blocks(0, 40)}, {}, true);
        nandjob::select_fpga(input.settings, nandjob::FpgaModel::MassStorage);
        ExpectRefusedUntouched(std::move(input), "SX not compatible with this BBM\n", "..\\vuvaraz");
    }
}

// 353: the last partition's image block that a bad block pushes past the device's end fails
// that socket. (Where the pushed-out block belongs to the ETFS erased tail: test_BBMgr_Skip_DBBT_
// MPF_iMX6_J5_EB.cpp, on a device of 64 blocks.)
TEST(ImxDbbtLayoutVerdicts, ImageDataPushedPastTheDeviceEnd)
{
    const Bad bad = {{{}, {kDev - 5}, {}, {}}};
    const char* line = "Image block 2047 of partition 2 has no device block on DUT3 \n";
    nandjob::JobInput input = imx_job(to_the_end(), bad, false);
    ExpectSocketFailedAlone(input, 1, line);
    // With verify the same verdict, at power-up (the full-size image makes the run without the
    // bad block, which the job above compared with, not worth repeating).
    {
        input.operations.push_back(nandjob::Operation::Verify);
        nandjob::Job job(std::move(input));
        const nandjob::JobOutcome out = job.run();
        EXPECT_EQ(out.exit_status(), 1);
        EXPECT_NE(out.event_log.find(line), std::string::npos) << out.event_log;
        ASSERT_EQ(out.failures.size(), 1u);
        EXPECT_EQ(out.failures[0].report.mask, 0x02);
        EXPECT_EQ(out.failures[0].during, "power-up");
        EXPECT_EQ(job.programmer().nand(1).usage().erases, 0u);
    }
}

// The pages the scheme writes itself or leaves out are named in the summary where the image
// holds data in them, with the pages and sockets, beside the blocks outside the program list;
// every socket passes. Of the boot area: each socket's DBBT page and list page, and a block bad in
// a socket (left out there alone).
// Of the J5 schemes' last partition: the pages but page 0 of the ETFS erased tail, which starts at
// the first block whose page 0 is the erased-block pattern ("iwlufmbp" at bytes 8 to 15 of an
// erased page).
TEST(ImxDbbtLayoutVerdicts, OwnPagesNamedInTheSummary)
{
    const std::vector<Slot> j5 = {{0, 19, 20}, {24, 27, 4}, {28, 47, 16}};
    const auto page0 = [](nandjob::JobInput& in, u32 block) {
        return in.image->begin() + static_cast<long>(std::size_t{block} * kJobPages * kJobPage);
    };
    const struct {
        const char* what;
        Layout layout;
        Bad bad;
        std::function<void(nandjob::JobInput&)> image;
        std::vector<std::string> warnings;
    } cases[] = {
        {"338: its DBBT blocks 4 to 7, its FCB copy in block 2 bad in socket index 3",
         {338, kExample, 40, blocks(0, 40)},
         {{{}, {}, {}, {2}}},
         [](nandjob::JobInput&) {},
         {"image blocks 8-15, 36-39 hold data that the layout leaves out of the program list: not programmed",
          "image block 2 holds data that the layout leaves out in socket 1: not programmed there",
          "image blocks 4-7 hold data in pages 0, 4 that the layout writes pages of its own over in sockets 4, 3, 2, "
          "1: those pages are not programmed there, pages 1-3, 5-63 are"}},
        {"353: its DBBT pages in blocks 8 to 15 over the image's template",
         {353, j5, 48, blocks(0, 48)},
         {},
         [&](nandjob::JobInput& in) {
             in.settings.set_number("iMX DBBT Create?", 1);
             std::copy_n("DBBT", 4, page0(in, 8) + 16);
         },
         {"image blocks 20-23, 44-47 hold data that the layout leaves out of the program list: not programmed",
          "image blocks 8-15 hold data in pages 0, 4 that the layout writes pages of its own over in sockets 4, 3, "
          "2, 1: those pages are not programmed there, pages 1-3, 5-63 are"}},
        {"342: the erased tail from block 40",
         {342, j5, 48, blocks(0, 48)},
         {},
         [&](nandjob::JobInput& in) {
             std::fill_n(page0(in, 40), kJobPage, u8{0xFF});
             std::copy_n("iwlufmbp", 8, page0(in, 40) + 8);
         },
         {"image blocks 44-47 hold data that the layout leaves out of the program list: not programmed",
          "image blocks 40-43 hold data in pages 1-63 that the layout leaves out in sockets 4, 3, 2, 1: those pages "
          "are not programmed there, page 0 is"}},
    };
    for (const auto& c : cases) {
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (verify ? ", with verify" : ""));
            nandjob::JobInput input = imx_job(c.layout, c.bad, verify);
            c.image(input);
            nandjob::Job job(std::move(input));
            const nandjob::JobOutcome out = job.run();
            ExpectPassed(out);
            EXPECT_EQ(out.warnings, c.warnings);
        }
    }
}

// The DBBT page of the schemes that build it over the image's template keeps the template's
// bytes where the device keeps its bad-block mark: with the data file's marks checked (the
// default), a template with a byte there is refused at Initialize, nothing erased; without that
// check 353's job runs.
TEST(ImxDbbtLayoutVerdicts, OwnDbbtPageWithAMarkByteRefusedAtInitialize)
{
    const struct {
        u32 id, fcb_copies, template_at;
        const char* message;
    } cases[] = {
        {353, 8, 16,
         "Bad block scheme's own page has a bad block mark: blk=8, page=0; \"Check BB Marker In DataFile\" = 0 lets "
         "it through\n"},
        {333, 4, 14,
         "Bad block scheme's own page has a bad block mark: blk=4, page=0; \"Check BB Marker In DataFile\" = 0 lets "
         "it through\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        nandjob::JobInput input = imx_job({c.id, {{0, 15, 16}, {16, 39, 20}}, 40, blocks(0, 40)}, {}, false);
        input.settings.set_number("iMX DBBT Create?", 1);
        std::vector<u8>& image = *input.image;
        const std::size_t page = std::size_t{c.fcb_copies} * kJobPages * kJobPage;
        std::copy_n("DBBT", 4, image.begin() + static_cast<long>(page + c.template_at));
        // 333's encoder is checked on the template's last chunk, which must be erased.
        std::fill(image.begin() + static_cast<long>(page + 1585), image.begin() + static_cast<long>(page + 2136), u8{0xFF});
        image[page + kJobMain] = 0x00;
        ExpectRefusedUntouched(input, c.message, "..\\vuvaraz");
        // (333 checks its encoder on that chunk at power-up, which the byte fails.)
        if (c.id == 333)
            continue;
        input.settings.set_number("Check BB Marker In DataFile", 0);
        nandjob::Job job(std::move(input));
        ExpectPassed(job.run());
    }
}
