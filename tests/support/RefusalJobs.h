// Whole jobs whose layout cannot work. Where the fault does not depend on a socket's bad blocks,
// the job ends at Initialize with error 553 and a text that names the fault, before any device
// is erased or programmed; where it does, that socket fails at power-up with its line and the
// other sockets go on as if it held no fault.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/JobPages.h"

namespace testsupport {

// Runs `input`: error `code` (553 unless given) with `message` from `file`, and no socket
// erased or programmed. The outcome goes to `outcome` where given, for further looks.
inline void ExpectRefusedUntouched(nandjob::JobInput input, const std::string& message, const std::string& file,
                                   u32 code = 553, nandjob::JobOutcome* outcome = nullptr)
{
    nandjob::Job job(std::move(input));
    const nandjob::JobOutcome out = job.run();
    if (outcome)
        *outcome = out;
    ASSERT_TRUE(out.error.has_value()) << out.event_log;
    EXPECT_EQ(out.error->code, std::optional<u32>(code)) << out.error->what;
    EXPECT_EQ(out.error->message, message);
    EXPECT_EQ(out.error->file, file);
    EXPECT_EQ(out.exit_status(), 2);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(job.programmer().nand(s).usage().erases, 0u) << "socket index " << s;
        EXPECT_TRUE(job.programmer().nand(s).programmed().empty()) << "socket index " << s;
    }
}

// Runs `input`, and again with socket index `failing` free of bad blocks: the first fails that
// socket alone, once, at power-up, with `line` in the event log; every other socket passes and
// holds in both runs the same pages. Answers the first job for further looks, and its outcome in
// `outcome` where given.
inline std::unique_ptr<nandjob::Job> ExpectSocketFailedAlone(const nandjob::JobInput& input, int failing,
                                                             const std::string& line,
                                                             nandjob::JobOutcome* outcome = nullptr)
{
    auto job = std::make_unique<nandjob::Job>(input);
    const nandjob::JobOutcome out = job->run();
    if (outcome)
        *outcome = out;
    EXPECT_FALSE(out.error) << out.error->what;
    EXPECT_EQ(out.exit_status(), 1) << out.event_log;
    EXPECT_NE(out.event_log.find(line), std::string::npos) << out.event_log;
    EXPECT_EQ(out.failures.size(), 1u);
    for (const nandjob::FailureRecord& f : out.failures) {
        EXPECT_EQ(f.report.mask, 1u << failing);
        EXPECT_EQ(f.during, "power-up");
    }
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(out.sockets[static_cast<std::size_t>(s)].result,
                  s == failing ? nandjob::SocketOutcome::Result::Failed : nandjob::SocketOutcome::Result::Passed)
            << "socket index " << s;

    nandjob::JobInput clean = input;
    clean.sockets[static_cast<std::size_t>(failing)].bad_blocks.clear();
    nandjob::Job reference(std::move(clean));
    const nandjob::JobOutcome ref = reference.run();
    EXPECT_EQ(ref.exit_status(), 0) << ref.event_log;
    for (int s = 0; s < 4; ++s) {
        if (s != failing) {
            EXPECT_EQ(job->programmer().nand(s).programmed(), reference.programmer().nand(s).programmed())
                << "socket index " << s;
        }
    }
    return job;
}

} // namespace testsupport
