// Id 351, id 220 under a second name: for one job with bad blocks (the top blocks among them,
// and a socket short of good blocks) both leave the same pages on every device, post the same
// event-log lines (but the scheme's name) and fail the same sockets.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/schemes/controller_ecc/gmpf_job.h"

using namespace gmpftest;

namespace {
const std::vector<Slot> kSlots = {{0, 15, 12}, {2040, 2047, 2}};
const std::array<std::set<u32>, 4> kBad = {{{}, {3, 2047}, {2046, 2047}, {1, 2, 3, 4, 5}}};

struct JobRun {
    std::string events; // without the line that names the scheme
    std::vector<sim::FailRecord> failures;
    std::array<Rows, 4> devices;
};

JobRun run_job(u32 id, const std::vector<u8>& image)
{
    nandjob::JobInput in = gmpf_job_input(id, kSlots, image, kBad, true);
    in.settings.set_number("BBT Enabled", 0);
    nandjob::Job job(in);
    const nandjob::JobOutcome out = job.run();
    JobRun r;
    std::istringstream lines(out.event_log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("Bad blocking scheme = ") == std::string::npos)
            r.events += line + "\n";
    for (const nandjob::FailureRecord& f : out.failures)
        r.failures.push_back(f.report);
    for (std::size_t s = 0; s < 4; ++s)
        r.devices[s] = job.programmer().nand(static_cast<int>(s)).programmed();
    return r;
}
} // namespace

TEST(GmpfImx35Hlswap, SameJobAsId220)
{
    const std::vector<u8> image = make_job_image();
    const JobRun base = run_job(220, image);
    const JobRun hlswap = run_job(351, image);
    EXPECT_NE(base.events.find("Added BB-TABLE in image.bin 2047 0 42 62"), std::string::npos);
    ASSERT_FALSE(base.failures.empty()); // socket index 3 is short of good blocks
    EXPECT_EQ(hlswap.events, base.events);
    EXPECT_EQ(hlswap.failures, base.failures);
    for (std::size_t s = 0; s < 4; ++s) {
        EXPECT_FALSE(base.devices[s].empty());
        EXPECT_TRUE(hlswap.devices[s] == base.devices[s]) << "socket " << s;
    }
}
