// Whole jobs of "MP BBT with 12BitECC" (id 302) through the job runner on four simulated devices
// with factory bad blocks: erase, program and verify, every programmed page checked against the
// test's model. Fresh devices show no table markers, so the power-up reads the factory marks; a
// second job on the devices the first one left, their factory marks gone and one block carrying
// the 0x00 mark of an earlier programming at byte 512, takes its bad blocks from the page checks.
#include <gtest/gtest.h>

#include "support/JobPages.h"
#include "support/RefusalJobs.h"
#include "tests/schemes/bbt/mp_bbt_model.h"

using namespace testsupport;

namespace {
using BadSets = std::array<std::set<u32>, 4>;
constexpr u32 kImageBlocks = 700;
const BadSets kFactoryBad = {{{}, {8}, {600, 2040}, {50, 601, 2047}}};
// Blocks 60 and 260 lie behind their partition's data and are not programmed; page 0 of blocks
// 1 and 2 carries the table, their other pages nothing.
const std::vector<u32> kData = {1, 5, 7, 8, 9, 10, 60, 120, 260, 300, 600, 601, 699};

bool Programmed(u32 d)
{
    return d != 1 && d != 2 && (d < 53 || (d >= 100 && d < 250) || (d >= 300 && d < 1800));
}

JobPages Model(const std::set<u32>& bad)
{
    JobPages pages;
    for (u32 d : kData)
        if (Programmed(d))
            for (u32 q = 0; q < kJobPages; ++q)
                pages[{mpbbttest::Place(d, bad), q}] = ImagePage(d, q);
    const std::vector<u8> table = mpbbttest::TablePage(bad);
    pages[{1, 0}] = pages[{2, 0}] = table;
    return pages;
}
} // namespace

TEST(MpBbtJob, FreshThenReprogrammedOnItsMarkers)
{
    EXPECT_EQ(mpbbttest::Place(7, kFactoryBad[1]), 9u);
    EXPECT_EQ(mpbbttest::Place(601, kFactoryBad[3]), 2046u);
    nandjob::JobInput input = JobOf(302, kImageBlocks, kData, kFactoryBad);
    mpbbttest::SetPartitions(input.settings);
    input.settings.set_number("bad block detection", 2);
    // The power-down's second scan of the first job finds the tables just written and takes the
    // page checks' marks, which the simulated factory marks (in the spare area only) do not
    // carry: it would see the factory bad blocks as good. The second job checks its marks again.
    input.settings.set_number("Check BB Marker In DataFile", 0);

    std::array<std::map<u32, std::vector<u8>>, 4> left;
    {
        nandjob::Job job(input);
        const nandjob::JobOutcome out = job.run();
        ExpectPassed(out);
        for (std::size_t s = 0; s < 4; ++s) {
            JobPages want = MarkedPages(kFactoryBad[s]);
            for (const auto& [where, bytes] : Model(kFactoryBad[s]))
                want[where] = bytes;
            const sim::SimNand& nand = job.programmer().nand(static_cast<int>(s));
            EXPECT_EQ(Differences(nand, want), "") << "socket index " << s;
            for (const auto& [row, bytes] : nand.programmed())
                if (!kFactoryBad[s].count(row / kJobPages))
                    left[s][row] = bytes;
        }
    }

    for (auto& socket : input.sockets)
        socket.bad_blocks.clear();
    input.settings.set_number("Check BB Marker In DataFile", 1);
    nandjob::Job again(input);
    for (std::size_t s = 0; s < 4; ++s)
        for (const auto& [row, bytes] : left[s])
            again.programmer().nand(static_cast<int>(s)).load_page(row / kJobPages, row % kJobPages, bytes);
    std::vector<u8> mark(kJobPage, 0xFF);
    std::fill(mark.begin(), mark.begin() + kJobMain, u8{0x00});
    again.programmer().nand(0).load_page(700, 1, mark);
    const nandjob::JobOutcome out = again.run();
    ExpectPassed(out);
    const BadSets taken = {{{700}, {}, {}, {}}};
    for (std::size_t s = 0; s < 4; ++s) {
        JobPages want = Model(taken[s]);
        if (s == 0)
            want[{700, 1}] = mark; // a bad block is not erased
        EXPECT_EQ(Differences(again.programmer().nand(static_cast<int>(s)), want), "") << "socket index " << s;
        ASSERT_TRUE(out.sockets[s].bad_blocks.has_value());
        EXPECT_EQ(out.sockets[s].bad_blocks->listed, std::vector<u32>(taken[s].begin(), taken[s].end())) << s;
    }
    // Socket index 0's table gives its bad block 700 the first pool block.
    const std::vector<u8> table = again.programmer().nand(0).page(1, 0);
    EXPECT_EQ(std::vector<u8>(table.begin(), table.begin() + 8), (std::vector<u8>{0, 0, 0xBC, 0x02, 0, 0, 0xFF, 0x07}));
}

// Partition 3 ([10, 20), 8 image blocks) of a small layout whose partition 4 starts at 20: the
// skip map from block 0 pushes partition 3's last image block (17) up by every bad block below
// it. Socket index 1 (bad blocks 11, 12 and 13, as many as the partition's room plus one) and
// socket index 2 (two of its bad blocks below partition 3) would put it on block 20, partition
// 4's own: each fails at power-up with its line and is left untouched. The other two, one with
// a bad block inside the room, are programmed as the layout says.
TEST(MpBbtJob, ShortSocketFailsAloneAndNothingLandsInPartitionFour)
{
    const BadSets bad = {{{}, {11, 12, 13}, {5, 6, 15}, {12}}};
    const std::vector<u32> data = {0, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17, 20, 21, 22, 23, 24};
    nandjob::JobInput input = JobOf(302, 26, data, bad);
    mpbbttest::SetRows(input.settings, {{{3, 10, 5}, {10, 20, 8}, {20, 1900, 5}}});
    ASSERT_EQ(mpbbttest::Place(17, bad[1]), 20u);
    ASSERT_EQ(mpbbttest::Place(17, bad[2]), 20u);
    ASSERT_EQ(mpbbttest::Place(17, bad[3]), 19u);
    nandjob::Job job(std::move(input));
    const nandjob::JobOutcome out = job.run();
    ASSERT_FALSE(out.error) << out.error->what;
    for (const char* line :
         {"Not enough blocks in partition 3 on DUT3 \n", "Not enough blocks in partition 3 on DUT2 \n"})
        EXPECT_NE(out.event_log.find(line), std::string::npos) << line << out.event_log;
    ASSERT_EQ(out.failures.size(), 2u);
    for (std::size_t s : {1u, 2u}) {
        EXPECT_EQ(out.sockets[s].result, nandjob::SocketOutcome::Result::Failed) << s;
        ASSERT_TRUE(out.sockets[s].first_failure.has_value());
        EXPECT_EQ(out.sockets[s].first_failure->during, "power-up");
        EXPECT_EQ(out.sockets[s].first_failure->report.mask, 1u << s);
        EXPECT_EQ(Differences(job.programmer().nand(static_cast<int>(s)), MarkedPages(bad[s])), "") << s;
    }
    for (std::size_t s : {0u, 3u}) {
        EXPECT_EQ(out.sockets[s].result, nandjob::SocketOutcome::Result::Passed) << s;
        JobPages want = MarkedPages(bad[s]);
        // Below partition 4 the skip map from block 0; partition 4 in place.
        for (u32 d : data)
            for (u32 q = 0; q < kJobPages; ++q)
                want[{d < 20 ? mpbbttest::Place(d, bad[s]) : d, q}] = ImagePage(d, q);
        want[{1, 0}] = want[{2, 0}] = mpbbttest::TablePage(bad[s]);
        EXPECT_EQ(Differences(job.programmer().nand(static_cast<int>(s)), want), "") << "socket index " << s;
    }
}

// The partitions given in descending order: partition 3 ends at 20 and partition 4 is blocks 3
// to 9, so partition 2's data from block 20 on lies in neither map and has a device block on no
// device. The job is refused before anything is erased, with verify or without.
TEST(MpBbtJob, DataNeitherMapReachesIsRefusedAtInitialize)
{
    std::vector<u32> data;
    for (u32 b = 0; b < 26; ++b)
        if (b != 7 && b != 9)
            data.push_back(b);
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        nandjob::JobInput input = JobOf(302, 26, data, {});
        mpbbttest::SetRows(input.settings, {{{20, 1900, 5}, {10, 20, 8}, {3, 10, 5}}});
        if (!verify)
            input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
        ExpectRefusedUntouched(std::move(input),
                               "Image block 20 holds data but lies neither below MP BBT Partition 3 End (20) nor in MP "
                               "BBT Partition 4 (Start 3, End 10): no device block takes it.",
                               "..\\BBMgr_MP_BBT_with_12BitECC");
    }
}
