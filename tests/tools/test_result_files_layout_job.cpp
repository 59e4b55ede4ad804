// How a whole job's result files lay out what the module posted and found: in eventlog.txt each
// post ends before the next begins (a socket's bad-block list, then the line that fails it), and
// in summary.txt a long bad-block list ends at least two spaces before its socket's result.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/FileText.h"
#include "support/JobPages.h"
#include "tools/job/OutputFolder.h"
#include "tools/job/Report.h"

using namespace testsupport;
using test_support::file_text;

// Skip scheme 1 with "BB: max allowed" 10: socket 1 (index 3) lists 11 bad blocks and fails at
// power-up; socket 4 (index 0) passes with 7 bad blocks of four digits.
TEST(ResultFilesLayoutJob, PostsEndApartAndLongListsStayInTheirColumn)
{
    std::array<std::set<u32>, 4> bad{};
    bad[0] = {1000, 1001, 1002, 1003, 1004, 1005, 1006};
    for (u32 b = 2000; b <= 2010; ++b)
        bad[3].insert(b);
    nandjob::JobInput input = JobOf(1, 1, {0}, bad);
    input.settings.set_number("BB: max allowed", 10);
    input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
    nandjob::Job job(std::move(input));
    const nandjob::JobOutcome out = job.run();
    EXPECT_EQ(out.exit_status(), 1) << out.event_log;

    // Socket 1's report is the last of the four: its list (one entry more than the maximum) goes
    // on in a second post past 85 characters; the line that fails the socket follows.
    EXPECT_NE(out.event_log.find("Skt1 bad blocks= <11> 2000, 2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 2009,\n"
                                 " 2010,\nTo many bad blocks on Skt1, need:12 blocks\n"),
              std::string::npos)
        << out.event_log;

    // A folder of this process only: the same suite may run in other checkouts at once.
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("result_files_layout_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    const std::string summary = nandjob::summary_text(nandjob::heading_of(job), out);
    nandjob::OutputFolder folder(dir);
    nandjob::write_results(folder, job, out, summary, 0);
    EXPECT_EQ(file_text(dir / "eventlog.txt"), out.event_log);

    const std::string text = file_text(dir / "summary.txt");
    const std::size_t heading = text.find("socket  bad blocks");
    const std::size_t row = text.find("\n4       7: 1000 1001 1002 1003 1004 1005 ...  ");
    ASSERT_NE(heading, std::string::npos) << text;
    ASSERT_NE(row, std::string::npos) << text;
    EXPECT_EQ(text.find("result", heading) - heading, text.find("passed", row) - (row + 1)) << text;
    std::filesystem::remove_all(dir);
}
