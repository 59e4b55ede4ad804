// Table areas that cannot serve a socket, through the job runner on this build's device: the
// socket fails at power-up with a line naming the area (and the image block that would be
// lost), before anything is erased, and the other sockets go on.
//
// 193 ("BCM Rererved Style"): the table area 1952-1983 carries the two table copies on its first
// and last good blocks; its other blocks take image blocks one to one and are never relocated.
// An image block there whose block is bad, or taken by a moved copy, has no device block: with
// data it fails the socket; blank, it is left out. 275 (RBAYKT25): a table area 1976-1983 with
// no good block for a copy fails that socket alone.
#include <gtest/gtest.h>

#include "support/RefusalJobs.h"

using namespace testsupport;

namespace {
using Ops = std::vector<nandjob::Operation>;
const std::vector<Ops> kOps = {{nandjob::Operation::Erase, nandjob::Operation::Program},
                               {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify}};

// 193 on an image that reaches into the table area: socket index 3 with bad block 1960 (and 7 in
// the user area), index 2 with the first copy's block 1952 bad (the copy moves to 1953), index 1
// with the second copy's block 1983 bad (the copy moves to 1982).
const std::array<std::set<u32>, 4> kBcmBad = {{{}, {1983}, {1952}, {7, 1960}}};
constexpr u32 kBcmImageBlocks = 1983;

void ExpectBcmTableArea(const std::vector<u32>& data, const Ops& ops,
                        const std::array<std::string, 4>& lines)
{
    nandjob::JobInput in = JobOf(193, kBcmImageBlocks, data, kBcmBad);
    in.operations = ops;
    nandjob::Job job(std::move(in));
    const nandjob::JobOutcome out = job.run();
    ASSERT_FALSE(out.error) << out.error->what;
    for (std::size_t s = 0; s < 4; ++s) {
        const bool fails = !lines[s].empty();
        EXPECT_EQ(out.sockets[s].result, fails ? nandjob::SocketOutcome::Result::Failed
                                               : nandjob::SocketOutcome::Result::Passed)
            << "socket index " << s << "\n" << out.event_log;
        if (!fails)
            continue;
        EXPECT_NE(out.event_log.find(lines[s]), std::string::npos) << lines[s] << "\n" << out.event_log;
        ASSERT_TRUE(out.sockets[s].first_failure.has_value());
        EXPECT_EQ(out.sockets[s].first_failure->during, "power-up");
        EXPECT_EQ(job.programmer().nand(static_cast<int>(s)).usage().erases, 0u);
    }
    // The socket without bad blocks holds the table-area image blocks on themselves, the table
    // copies on the area's first and last blocks.
    const sim::SimNand& good = job.programmer().nand(0);
    for (u32 b : {1953u, 1960u, 1982u}) {
        const bool has = std::find(data.begin(), data.end(), b) != data.end();
        EXPECT_EQ(good.page(b, 5), has ? ImagePage(b, 5) : JobPage(kJobPage, 0xFF)) << b;
    }
    EXPECT_NE(good.page(1952, 0), JobPage(kJobPage, 0xFF));
    EXPECT_EQ(good.page(1952, 0), good.page(1983, 0));
}
} // namespace

TEST(TableAreaShortages, BcmTableAreaBlockWithData)
{
    for (const Ops& ops : kOps) {
        SCOPED_TRACE(ops.size());
        ExpectBcmTableArea({0, 8, 1953, 1960, 1982}, ops,
                           {"", "Bad block table area 1952-1983: image block 1982 has no good block on DUT3 \n",
                            "Bad block table area 1952-1983: image block 1953 has no good block on DUT2 \n",
                            "Bad block table area 1952-1983: image block 1960 has no good block on DUT1 \n"});
    }
}

// The same sockets with the table area's image blocks blank: nothing is lost, every socket
// passes.
TEST(TableAreaShortages, BcmTableAreaBlockBlank)
{
    ExpectBcmTableArea({0, 8}, kOps[0], {"", "", "", ""});
}

// Seven bad blocks in socket index 3's table area 1976-1983 leave only 1983 for the two copies.
TEST(TableAreaShortages, Ykt25NoBlockForATableCopy)
{
    const std::array<std::set<u32>, 4> bad = {{{}, {1983}, {5}, {1976, 1977, 1978, 1979, 1980, 1981, 1982}}};
    for (const Ops& ops : kOps) {
        SCOPED_TRACE(ops.size());
        nandjob::JobInput in = JobOf(275, 8, {0, 1, 2, 3, 4, 5, 6, 7}, bad);
        in.operations = ops;
        ExpectSocketFailedAlone(in, 3, "Not enough blocks for bad block table area 1976 on DUT1 \n");
    }
}
