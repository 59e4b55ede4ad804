// Whole jobs in which a scheme's map or table would send the erase or the program onto a block
// whose bad-block mark reads bad: the mark, the only lasting record of a bad block, stays, and
// nothing is written there, whatever the map or the table says.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/DeviceDefinition.h"
#include "sim/Programmer.h"
#include "support/JobPages.h"
#include "support/RefusalJobs.h"
#include "tools/job/Job.h"

using namespace testsupport;

namespace {

const std::vector<u32>& MarkPages()
{
    static const std::vector<u32> pages = sim::bad_block_mark_pages(build_device());
    return pages;
}

// Every mark page of `block` still carries the mark (its spare area 0x00) and nothing else.
void ExpectMarkedOnly(const sim::SimNand& nand, u32 block, const std::string& which)
{
    for (u32 p = 0; p < kJobPages; ++p) {
        JobPage expected(kJobPage, 0xFF);
        if (std::find(MarkPages().begin(), MarkPages().end(), p) != MarkPages().end())
            std::fill(expected.begin() + kJobMain, expected.end(), u8{0x00});
        EXPECT_EQ(nand.page(block, p), expected) << which << ", block " << block << " page " << p;
    }
}

std::vector<u32> Range(u32 first, u32 end)
{
    std::vector<u32> blocks;
    for (u32 b = first; b < end; ++b)
        blocks.push_back(b);
    return blocks;
}

} // namespace

// Id 254 puts logical block 0 on device block 0 whatever its marks, and erases by its map. With
// block 0 bad in the host's socket 1 and the image's block 0 blank, that socket loses nothing:
// the erase leaves block 0 and its mark, the program leaves it blank, the power-down finds the
// marks as the power-up did, and every socket passes.
TEST(BadBlockMarkJob, EraseByMapKeepsTheMarkOfABadBlock)
{
    using Op = nandjob::Operation;
    const std::vector<std::vector<Op>> runs = {
        {Op::Erase, Op::Program, Op::Verify}, {Op::Erase, Op::Program}, {Op::Erase}};
    for (const auto& ops : runs) {
        SCOPED_TRACE(ops.size());
        nandjob::JobInput input = JobOf(254, 8, Range(1, 8), {{{}, {}, {}, {0}}});
        input.operations = ops;
        nandjob::Job job(input);
        const nandjob::JobOutcome out = job.run();
        ExpectPassed(out);
        EXPECT_EQ(out.event_log.find("Inconsistent Bad Block Info"), std::string::npos) << out.event_log;
        ExpectMarkedOnly(job.programmer().nand(3), 0, "socket index 3");
    }
}

// Id 272 reads its tables back with "bad block detection". A device it programmed comes back
// with block 6 marked bad in service (its mark pages' spare areas 0x00, as marks are made), which
// its table does not list, and "Check BB Marker In DataFile" = 0 lets a byte at the mark be data
// (the image's pages carry data in the spare byte this scheme reads its mark from). The mark
// pages read as marks are made: block 6 is bad before the scheme maps its partitions, so the
// socket's partition skips it, block 6 keeps what it held, and a third job that reads the table
// written again (block 6's marks wiped), in that socket alone, still finds it bad. Every socket
// passes.
TEST(BadBlockMarkJob, MarkTheTableDoesNotListIsKept)
{
    nandjob::JobInput input = JobOf(272, 16, Range(0, 16), {});
    input.settings.set_number("Check BB Marker In DataFile", 0);
    for (u32 n = 1; n <= 16; ++n) {
        const std::string slot = "QMP Partition " + std::to_string(n) + " ";
        input.settings.set_number(slot + "Start", 16 * (n - 1));
        input.settings.set_number(slot + "End", 16 * n - 1);
        input.settings.set_number(slot + "Length", 8);
        input.settings.set_number(slot + "Attribute", 1);
    }
    std::array<std::map<u32, JobPage>, 4> left;
    {
        nandjob::Job first(input);
        ExpectPassed(first.run());
        for (std::size_t s = 0; s < 4; ++s)
            left[s] = first.programmer().nand(static_cast<int>(s)).programmed();
    }
    ASSERT_TRUE(left[2].count(6 * kJobPages)) << "the first job wrote block 6";
    const auto load = [](nandjob::Job& job, std::size_t s, const std::map<u32, JobPage>& pages) {
        for (const auto& [row, bytes] : pages)
            job.programmer().nand(static_cast<int>(s)).load_page(row / kJobPages, row % kJobPages, bytes);
    };
    for (const u32 detection : {1u, 2u}) {
        SCOPED_TRACE(detection);
        nandjob::JobInput again = input;
        again.settings.set_number("bad block detection", detection);
        std::map<u32, JobPage> second;
        {
            nandjob::Job job(again);
            for (std::size_t s = 0; s < 4; ++s)
                load(job, s, left[s]);
            sim::SimNand& nand = job.programmer().nand(2);
            nand.mark_bad(6, MarkPages());
            std::vector<JobPage> before;
            for (u32 p = 0; p < kJobPages; ++p)
                before.push_back(nand.page(6, p));
            const nandjob::JobOutcome out = job.run();
            ExpectPassed(out);
            ASSERT_TRUE(out.sockets[2].bad_blocks);
            EXPECT_EQ(out.sockets[2].bad_blocks->listed, std::vector<u32>{6});
            for (u32 p = 0; p < kJobPages; ++p)
                EXPECT_EQ(nand.page(6, p), before[p]) << "page " << p;
            second = nand.programmed();
        }
        // The table written again: block 6 wiped clean of its marks still reads bad.
        nandjob::JobInput alone = again;
        for (std::size_t s = 0; s < 4; ++s)
            alone.sockets[s].populated = s == 2;
        alone.settings.set_number("sim.populated", nandjob::populated_mask(alone.sockets));
        nandjob::Job third(alone);
        load(third, 2, second);
        for (u32 p = 0; p < kJobPages; ++p)
            third.programmer().nand(2).load_page(6, p, JobPage(kJobPage, 0xFF));
        const nandjob::JobOutcome out = third.run();
        ExpectPassed(out);
        ASSERT_TRUE(out.sockets[2].bad_blocks);
        EXPECT_EQ(out.sockets[2].bad_blocks->listed, std::vector<u32>{6});
    }
}
