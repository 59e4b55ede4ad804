// Whole jobs of Jorvane RBA style (222) through the job runner on four simulated devices of this
// build: the first job reads the factory marks and writes each socket's relocation table into
// block 0; a second job on the devices it left, with the factory marks taken away and "bad block
// detection" 1, takes every socket's bad blocks from its table and leaves the same pages. Every
// programmed page is compared with a model worked out here. Re-programming with the same factory
// bad blocks in every swap mode keeps every bad block: a table of 64 entries is read back whole,
// a socket with more is refused in both jobs, a device without a table has its marks read. A
// reserve that would reach the image or lie past the device is refused before anything is erased.
#include <gtest/gtest.h>

#include "support/ChainedJobs.h"
#include "support/JobPages.h"
#include "tests/schemes/reserved_area/jorvane_model.h"
#include "tools/job/Job.h"

using namespace testsupport;

namespace {
constexpr u32 kImageBlocks = 12;
// Page 0's code fills spare bytes 0 .. 15 and the table page's 32 .. 47: the marks are read at
// spare byte 16, which every image page leaves erased.
constexpr u32 kMarkAt = 16;

// The image leaves the table's sector of block 0 erased (the read-back takes every slot that is
// not erased as an entry).
constexpr u32 kTablePage = 63, kTableFrom = 1024, kTableTo = 1536;

JobPage Image(u32 block, u32 page)
{
    JobPage p = ImagePage(block, page);
    p[kJobMain + kMarkAt] = 0xFF;
    if (block == 0 && page == kTablePage)
        std::fill(p.begin() + kTableFrom, p.begin() + kTableTo, u8{0xFF});
    return p;
}
const std::array<std::set<u32>, 4> kBad = {{{}, {5, 2047}, {3, 9}, {1000}}};
using BadSets = std::array<std::set<u32>, 4>;

// Replacements by rank from 2048 down; a replacement that is itself listed is replaced too.
u32 Place(u32 logical, const std::set<u32>& bad)
{
    const auto replacement = [&](u32 b) {
        return 2048u - static_cast<u32>(std::distance(bad.begin(), bad.find(b))) - 1;
    };
    u32 b = logical;
    while (bad.count(b))
        b = replacement(b);
    return b;
}

// What a socket with bad blocks `bad` holds after a job with "BB: max allowed" `max_bad`, its
// table in swap mode `mode`.
JobPages Model(const std::set<u32>& bad, u32 mode = 2, u32 max_bad = 40)
{
    JobPages pages;
    for (u32 l = 0; l < kImageBlocks; ++l)
        for (u32 p = 0; p < kJobPages; ++p)
            pages[{Place(l, bad), p}] = Image(l, p);
    jorvanemodel::Table t{0x12C, 0xDA, 2048 * 64, 2048 * 2048 * 64, max_bad, 0x1FC00, 2048, mode, {}};
    u32 r = 2048;
    for (u32 b : bad)
        t.entries.push_back({b, --r});
    pages[{0, 0}] = jorvanemodel::BlockZeroPage(Image(0, 0), false, t);
    pages[{0, 63}] = jorvanemodel::BlockZeroPage(Image(0, 63), true, t);
    return pages;
}

// A job on devices with factory bad blocks `bad`; a reserve of `reserved` blocks, as many bad
// blocks allowed.
nandjob::JobInput Input(const BadSets& bad, u32 detection, u32 mode = 2, u32 reserved = 40)
{
    std::vector<u32> data(kImageBlocks);
    for (u32 b = 0; b < kImageBlocks; ++b)
        data[b] = b;
    nandjob::JobInput in = JobOf(222, kImageBlocks, data, bad);
    in.settings.set_number("Jor: Manufactory ID", 0x12C);
    in.settings.set_number("Jor: Device ID", 0xDA);
    in.settings.set_number("Jor: Number of Reserved blocks", reserved);
    in.settings.set_number("Jor: Data Swap Mode", mode);
    in.settings.set_number("BB: max allowed", reserved);
    in.settings.set_number("bad block detection", detection);
    in.settings.set_number("BB: mark position", kMarkAt);
    for (std::size_t p = 0; p < in.image->size() / kJobPage; ++p)
        (*in.image)[p * kJobPage + kJobMain + kMarkAt] = 0xFF;
    std::fill_n(in.image->begin() + kTablePage * kJobPage + kTableFrom, kTableTo - kTableFrom, u8{0xFF});
    return in;
}

} // namespace

TEST(JorvaneJob, TablesWrittenAndTakenByTheNextJob)
{
    EXPECT_EQ(Place(5, kBad[1]), 2046u);
    EXPECT_EQ(Place(9, kBad[2]), 2046u);
    std::array<JobPages, 4> left;
    {
        nandjob::Job job(Input(kBad, 0));
        const nandjob::JobOutcome out = job.run();
        ExpectPassed(out);
        for (std::size_t s = 0; s < 4; ++s) {
            JobPages want = Model(kBad[s]);
            const JobPages marks = MarkedPages(kBad[s]);
            want.insert(marks.begin(), marks.end());
            const sim::SimNand& nand = job.programmer().nand(static_cast<int>(s));
            EXPECT_EQ(Differences(nand, want), "") << "socket index " << s;
            for (const auto& [row, bytes] : nand.programmed())
                if (!kBad[s].count(row / kJobPages))
                    left[s][{row / kJobPages, row % kJobPages}] = bytes;
        }
    }

    nandjob::Job again(Input({}, 1));
    for (std::size_t s = 0; s < 4; ++s)
        for (const auto& [where, bytes] : left[s])
            again.programmer().nand(static_cast<int>(s)).load_page(where.first, where.second, bytes);
    const nandjob::JobOutcome out = again.run();
    ExpectPassed(out);
    for (std::size_t s = 0; s < 4; ++s) {
        EXPECT_EQ(Differences(again.programmer().nand(static_cast<int>(s)), Model(kBad[s])), "") << "socket index " << s;
        ASSERT_TRUE(out.sockets[s].bad_blocks.has_value());
        EXPECT_EQ(out.sockets[s].bad_blocks->listed, std::vector<u32>(kBad[s].begin(), kBad[s].end()));
    }
}

// Re-programming with the same factory bad blocks, the tables read back, in each swap mode:
// socket index 0 with bad blocks in the image and the reserve (2047 a replacement that is bad
// itself); index 1 with 64, as many as a table carries; index 2 with 70, refused in both jobs;
// index 3 a device without a table in the second job, whose marks are read.
TEST(JorvaneJob, ReprogrammedWithTheSameFactoryBadBlocks)
{
    BadSets bad;
    bad[0] = {2, 7, 2000, 2047};
    for (u32 b = 1; b <= 5; ++b)
        bad[1].insert(b);
    for (u32 b = 1990; b < 2048; ++b)
        bad[1].insert(b);
    bad[1].insert(500);
    for (u32 b = 1; b <= 70; ++b)
        bad[2].insert(b);
    bad[3] = {4, 2046};
    ASSERT_EQ(bad[1].size(), 64u);
    EXPECT_EQ(Place(1, bad[1]), 1984u); // 1 -> 2047, bad -> 1984
    for (u32 mode : {0u, 1u, 2u}) {
        SCOPED_TRACE(mode);
        ChainedJobs chain;
        chain.input = Input(bad, 0, mode, 100);
        chain.fresh = 0x8;
        chain.refused[2] = "Found too many bad blocks: 70, on DUT2, max allowed is 64 \n";
        chain.first_job = [&](nandjob::Job& job, const nandjob::JobOutcome&) {
            for (std::size_t s : {0u, 1u, 3u}) {
                JobPages want = Model(bad[s], mode, 100);
                const JobPages marks = MarkedPages(bad[s]);
                want.insert(marks.begin(), marks.end());
                EXPECT_EQ(Differences(job.programmer().nand(static_cast<int>(s)), want), "") << "socket index " << s;
            }
        };
        RunChained(chain);
    }
}

// A reserve whose replacements would land on the blocks the image may occupy (below 2008 with 40
// reserve blocks) or past the device is refused at Initialize, before anything is erased.
TEST(JorvaneJob, ReserveBelowTheImageOrPastTheDeviceRefused)
{
    for (u32 next : {2007u, 2049u}) {
        nandjob::JobInput in = Input(kBad, 0);
        in.settings.set_number("Jor: Next Block of Reserved Area", next);
        nandjob::Job job(std::move(in));
        const nandjob::JobOutcome out = job.run();
        ASSERT_TRUE(out.error) << next;
        EXPECT_EQ(out.error->code, 553u);
        EXPECT_EQ(out.error->line, 229);
        EXPECT_EQ(out.error->file, "..\\BBMgr_Jorvane_RBA");
        EXPECT_EQ(out.error->message, "the value of 'Jor: Next Block of Reserved Area' is over range!");
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(job.programmer().nand(s).usage().erases, 0u) << next;
    }
    nandjob::JobInput in = Input(kBad, 0);
    in.settings.set_number("Jor: Next Block of Reserved Area", 2046);
    nandjob::Job job(std::move(in));
    ExpectPassed(job.run());
    EXPECT_EQ(job.programmer().nand(1).page(2045, 1), Image(5, 1)); // 5 -> 2045
}
