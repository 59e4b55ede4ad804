// Whole jobs of ids 272 and 285 through the job runner on four simulated devices of this build
// with factory bad blocks, one of them among the top blocks: erase, program and verify, every
// programmed page checked against a model worked out here from the image, the layout and the
// bad blocks. A second job on the devices the first one left, their factory marks taken away,
// powers up with "bad block detection" 2: each socket's bad blocks come from its table, those of
// the table blocks' own places (the top two blocks) included. Re-programming 272 with the same
// factory bad blocks and its tables read back keeps every top block that is bad free of tables.
#include <gtest/gtest.h>

#include "support/ChainedJobs.h"
#include "support/TableJobs.h"
#include "tests/schemes/vj_bbt/vj_bench.h"

using namespace testsupport;
using vjtest::Page;

namespace {
constexpr u32 kBlocks = 2048;

void put_image_block(JobPages& pages, u32 device_block, u32 logical, u32 from_page = 0, u32 to_page = kJobPages)
{
    for (u32 p = from_page; p < to_page; ++p)
        pages[{device_block, p}] = ImagePage(logical, p);
}

// Id 272 on two partitions: blocks 0 .. 19 with 10 of data and 20 .. 2039 with 30; the tables
// in pages 0 .. 3 of the two highest good blocks, image data from page 4 on.
const std::vector<u32> kV2Data = {0, 1, 5, 9, 15, 20, 30, 49, 60, 2046, 2047};

nandjob::JobInput V2Input(const BadSets& bad)
{
    nandjob::JobInput input = JobOf(272, kBlocks, kV2Data, bad);
    // The mark byte of the scheme (spare byte 48) lies in the table pages' second parity run:
    // a job of this scheme does not check the image's marks.
    input.settings.set_number("Check BB Marker In DataFile", 0);
    vjtest::set_partitions(input.settings, {{0, 19, 10}, {20, 2039, 30}});
    return input;
}

JobPages V2Model(const std::set<u32>& b)
{
    JobPages pages;
    for (u32 l : kV2Data) {
        if (l < 10)
            put_image_block(pages, NthGood(0, l, b), l);
        else if (l >= 20 && l < 50)
            put_image_block(pages, NthGood(20, l - 20, b), l);
    }
    const auto top = TopTwoGood(b, kBlocks);
    const std::vector<u32> listed(b.begin(), b.end());
    for (u32 copy = 0; copy < 2; ++copy) {
        const auto images = vjtest::table_images(kJobPage, copy, 512, listed, 64);
        for (u32 p = 0; p < 4; ++p)
            pages[{top[copy], p}] = vjtest::v2_layout(images[p % 2]);
        put_image_block(pages, top[copy], kBlocks - 1 - copy, 4);
    }
    return pages;
}
} // namespace

TEST(VjStWholeJobs, VjV2TablesWrittenAndReadBack)
{
    const BadSets bad = {{{}, {3, 25}, {2047}, {2, 2045, 2046}}};
    // The read-back takes every entry, those of blocks N - 1 and N - 2 too.
    RunTwice(
        V2Input(bad), bad, [](std::size_t, const std::set<u32>& b) { return V2Model(b); },
        [](const std::set<u32>& b) { return b; });
}

// Re-programming with the same factory bad blocks, the tables read back: with 2045 and 2046 bad
// the tables go on 2047 and 2044, with 2047 bad on 2046 and 2045, in both jobs.
TEST(VjStWholeJobs, VjV2ReprogrammedWithTheSameFactoryBadBlocks)
{
    const BadSets bad = {{{2045, 2046}, {2047}, {3, 25, 2046}, {}}};
    ChainedJobs chain;
    chain.input = V2Input(bad);
    chain.input.settings.set_number("bad block detection", 2);
    chain.first_job = [&bad](nandjob::Job& job, const nandjob::JobOutcome&) {
        for (std::size_t s = 0; s < 4; ++s) {
            JobPages want = V2Model(bad[s]);
            const JobPages marks = MarkedPages(bad[s]);
            want.insert(marks.begin(), marks.end());
            EXPECT_EQ(Differences(job.programmer().nand(static_cast<int>(s)), want), "") << "socket index " << s;
        }
    };
    RunChained(chain);
}

// Id 285: the image skip-mapped from block 0 up to logical block 2007; the mirror (logical
// 2008) and the main table (2009, pre-programmed) in page 0 and page 63 of the two highest good
// blocks.
TEST(StWholeJobs, MainAndMirrorTablesWrittenAndReadBack)
{
    const BadSets bad = {{{}, {3, 2047}, {100, 2046}, {5, 2044, 2045}}};
    const std::vector<u32> data = {0, 1, 7, 100, 2007, 2008, 2009};
    nandjob::JobInput input = JobOf(285, kBlocks, data, bad);

    const auto model = [&data](std::size_t, const std::set<u32>& b) {
        JobPages pages;
        for (u32 l : data)
            if (l < 2008)
                put_image_block(pages, NthGood(0, l, b), l);
        Page table(kJobPage, 0xFF);
        for (u32 x : b)
            table[x / 4] &= static_cast<u8>(~(3u << (2 * (x % 4))));
        table = vjtest::v2_layout(table);
        const auto top = TopTwoGood(b, kBlocks);
        for (u32 copy = 0; copy < 2; ++copy) {
            pages[{top[copy], 0}] = table;
            pages[{top[copy], kJobPages - 1}] = vjtest::st_signature(copy == 0, kJobPage);
        }
        return pages;
    };
    RunTwice(input, bad, model, [](const std::set<u32>& b) { return b; });
}
