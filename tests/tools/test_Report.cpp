// The texts a job leaves: the per-socket summary, the failure records and the result codes.
#include <gtest/gtest.h>

#include "tools/job/Report.h"

using nandjob::JobOutcome;
using Result = nandjob::SocketOutcome::Result;

namespace {

// Socket 4 passed with two bad blocks, socket 3 failed in the program, socket 2 is absent and
// socket 1 was taken out of use without a report.
JobOutcome outcome()
{
    JobOutcome out;
    out.sockets[0].result = Result::Passed;
    out.sockets[0].bad_blocks = nandjob::BadBlockReport{false, 2, {5, 17}};
    out.sockets[0].device_time_ns = 12'345'678;
    out.sockets[0].least_device_time_ns = 12'000'000;
    const nandjob::FailureRecord f{sim::FailRecord{AlgorithmTypes::OP_PROGRAM, 0x2, 0x5007, 0xC0}, "program"};
    out.failures = {f};
    out.sockets[1].result = Result::Failed;
    out.sockets[1].first_failure = f;
    out.sockets[2].result = Result::NotPopulated;
    out.sockets[3].result = Result::Failed;
    out.results = {{"erase", 0, 0u}, {"program", 0, 0u}, {"read", 4, 12u}, {"power-down", 0, std::nullopt}};
    return out;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

TEST(Report, TheSummaryNamesEachSocketsResultAndTheJobsEnd)
{
    nandjob::JobHeading h;
    h.scheme_id = 1;
    h.scheme_name = "Skip Bad Blocks";
    h.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
    h.image_bytes = 557056;
    h.image_blocks = 4;
    h.window_blocks = 8;
    JobOutcome out = outcome();
    const std::string text = nandjob::summary_text(h, out);
    EXPECT_TRUE(has(text, "scheme 1 \"Skip Bad Blocks\", FPGA software, image of 557056 bytes (4 blocks)")) << text;
    EXPECT_TRUE(has(text, "operations: erase program\n")) << text;
    EXPECT_TRUE(has(text, "\n4       2: 5 17 ")) << text;
    EXPECT_TRUE(has(text, "passed")) << text;
    EXPECT_TRUE(has(text, "12.345 ms (least 12.000 ms)")) << text;
    EXPECT_TRUE(has(text, "FAILED         program (op 3 program)")) << text;
    EXPECT_TRUE(has(text, "\n2       -                        absent\n")) << text;
    EXPECT_TRUE(has(text, "(taken out of use)")) << text;
    EXPECT_TRUE(has(text, "result: socket 3, 1 failed (exit 1)\n")) << text;
    EXPECT_EQ(nandjob::status_text(out), "socket failed\n");

    // A job that ended before socket 4 completed says so in its status and last line.
    out.sockets[0].result = Result::NotCompleted;
    out.stopped = "program answered 6";
    const std::string stopped = nandjob::summary_text(h, out);
    EXPECT_TRUE(has(stopped, "the job stopped early: program answered 6\n"
                             "result: socket 3, 1 failed; the job stopped: socket 4 not completed (exit 1)\n"))
        << stopped;
    EXPECT_EQ(nandjob::status_text(out), "stopped: socket 4 not completed\n");

    out.error = nandjob::JobError("erase: error 33 at x line 53");
    EXPECT_TRUE(has(nandjob::summary_text(h, out), "result: the job failed: erase: error 33 at x line 53 (exit 2)\n"));
    EXPECT_EQ(nandjob::status_text(out), "job failed: erase: error 33 at x line 53\n");
}

TEST(Report, FailureRecordsAndResultCodesAreSpelledOut)
{
    const JobOutcome out = outcome();
    EXPECT_TRUE(has(nandjob::failures_text(out), "program      op=3 (program) sockets=3 mask=0x02 address=0x00005007 "
                                                 "(block 5, page 7) data=0x000000C0\n"));
    const std::string results = nandjob::results_text(out);
    EXPECT_TRUE(has(results, "erase            0 (success)\n")) << results;
    EXPECT_TRUE(has(results, "read socket 4    12 (read failure)\n")) << results;
    EXPECT_TRUE(has(results, "power-down       -\n")) << results;
    EXPECT_TRUE(has(nandjob::device_time_text(out), "socket 4: 12345678 ns, least 12000000 ns\n"));
}

// Each failure address is decoded only as what its operation's reports carry: blank check and
// verify add the failing word's offset to block << 12 | page, so their low part is a sum and
// not a page; erase, read and bad-block detection name a block as block << 12; the ID check
// names the ID word. Scheme codes, counts and 0 ("no address") are shown undecoded.
TEST(Report, FailureAddressesAreDecodedOnlyAsWhatTheyAre)
{
    using AT = AlgorithmTypes;
    const struct {
        AlgorithmTypes::DEV_OP_E op;
        u32 address;
        const char* shown; // after "address="
    } cases[] = {
        {AT::OP_VERIFY, (2046u << 12 | 5) + 2048, "0x007FE805 (block 2046, page + word offset = 2053) "},
        {AT::OP_BLANK_CHECK, (7u << 12 | 63) + 2111, "0x0000787E (block 7, page + word offset = 2174) "},
        {AT::OP_PROGRAM, 2046u << 12 | 63, "0x007FE03F (block 2046, page 63) "},
        {AT::OP_PROGRAM, 2047, "0x000007FF data="},  // a scheme's own: the last block's number
        {AT::OP_PROGRAM, 64, "0x00000040 data="},    // no page 64 in a block
        {AT::OP_PROGRAM, 0, "0x00000000 data="},     // the status check's and the schemes' none
        {AT::OP_ERASE, 2047u << 12, "0x007FF000 (block 2047) "},
        {AT::OP_ERASE, 0, "0x00000000 (block 0) "},
        {AT::READ, 2047u << 12, "0x007FF000 (block 2047) "},
        {AT::READ, 0x55AA, "0x000055AA data="},      // a scheme's code
        {AT::READ, 3, "0x00000003 data="},           // a scheme's count
        {AT::READ, 0, "0x00000000 data="},
        {AT::OP_BB_DETECT, 12u << 12, "0x0000C000 (block 12) "},
        {AT::OP_ID_CHECK, 0, "0x00000000 (maker code) "},
        {AT::OP_ID_CHECK, 1, "0x00000001 (device code) "},
        {AT::OP_ID_CHECK, 0xED00 + 9, "0x0000ED09 (extra ID 10) "},
        {AT::OP_ID_CHECK, 0xED00 + 10, "0x0000ED0A data="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        JobOutcome out;
        out.failures = {nandjob::FailureRecord{sim::FailRecord{c.op, 0x1, c.address, 0}, "verify"}};
        const std::string text = nandjob::failures_text(out);
        EXPECT_TRUE(has(text, std::string(" address=") + c.shown)) << text;
    }
}

// A bad-block cell longer than the column widens it for every row: the list ends at least two
// spaces before the result, which stays under its heading.
TEST(Report, ALongBadBlockListKeepsTheColumnsApart)
{
    nandjob::JobHeading h;
    JobOutcome out = outcome();
    out.sockets[0].bad_blocks = nandjob::BadBlockReport{false, 1002, {1004, 1005, 1006, 1007, 1008, 1009, 1010}};
    const std::string text = nandjob::summary_text(h, out);
    const std::string cell = "1002: 1004 1005 1006 1007 1008 1009 ...";
    const std::size_t row = text.find("\n4       " + cell + "  ");
    ASSERT_NE(row, std::string::npos) << text;
    const std::size_t heading = text.find("socket  bad blocks");
    ASSERT_NE(heading, std::string::npos) << text;
    EXPECT_EQ(text.find("result", heading) - heading, text.find("passed", row) - (row + 1)) << text;
    EXPECT_EQ(text.find("absent", heading) - text.rfind('\n', text.find("absent", heading)),
              text.find("passed", row) - row)
        << text;
}
