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
// with block 6 marked bad in service, which its table does not list, and "Check BB Marker In
// DataFile" = 0 lets a byte at the mark be data (the image's pages carry data in the spare byte
// this scheme reads its mark from). The map would write image block 6 there, but the device's
// mark bytes are not the image's, and the scheme's own pages put none on that block: the mark
// is a bad block's, so the socket fails at power-up with a line, and block 6 keeps what it held.
// The other sockets pass.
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
    for (const u32 detection : {1u, 2u}) {
        SCOPED_TRACE(detection);
        nandjob::JobInput again = input;
        again.settings.set_number("bad block detection", detection);
        nandjob::Job job(again);
        for (std::size_t s = 0; s < 4; ++s)
            for (const auto& [row, bytes] : left[s])
                job.programmer().nand(static_cast<int>(s)).load_page(row / kJobPages, row % kJobPages, bytes);
        sim::SimNand& nand = job.programmer().nand(2);
        nand.mark_bad(6, MarkPages());
        std::vector<JobPage> before;
        for (u32 p = 0; p < kJobPages; ++p)
            before.push_back(nand.page(6, p));
        const nandjob::JobOutcome out = job.run();
        EXPECT_FALSE(out.error);
        EXPECT_NE(out.event_log.find("Block 6 reads bad by its mark on Skt2, where the bad block table read back "
                                     "calls it good and the map puts image block 6"),
                  std::string::npos)
            << out.event_log;
        for (std::size_t s = 0; s < 4; ++s)
            EXPECT_EQ(out.sockets[s].result, s == 2 ? nandjob::SocketOutcome::Result::Failed
                                                    : nandjob::SocketOutcome::Result::Passed)
                << "socket index " << s;
        ASSERT_TRUE(out.sockets[2].first_failure);
        EXPECT_EQ(out.sockets[2].first_failure->during, "power-up");
        for (u32 p = 0; p < kJobPages; ++p)
            EXPECT_EQ(nand.page(6, p), before[p]) << "page " << p;
    }
}
