// Whole jobs on the NAND algorithm in which one socket fails and the host is set to stop: every
// other socket is reported not completed, never failed by what the stop left undone (a power-up
// scan that never filled the bad-block table, compared at power-down with the devices' marks).
// Set to go on, the same jobs pass the other sockets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "schemes/partition/slot_jobs.h"
#include "tools/job/Job.h"

using nandjob::FpgaModel;
using nandjob::JobOutcome;
using Result = nandjob::SocketOutcome::Result;

namespace {

// Socket number 2 (index 2) holds the faulty device, socket number 1 (index 3) factory bad
// block 6.
constexpr std::size_t kFaulty = 2;
constexpr u32 kFactoryBad = 6;

enum class Fault { StuckBusy, WrongId };

JobOutcome erase_job(u32 scheme, FpgaModel fpga, Fault fault, bool stop)
{
    nandjob::JobInput input;
    input.settings.set_number("Bad block handling type", scheme);
    if (scheme == 26)
        slottest::set_slots(input.settings, {{0, 99, 80}, {100, 2047, 1900}});
    nandjob::select_fpga(input.settings, fpga);
    input.settings.set_number("sim.fail_policy", stop ? 1 : 0);
    input.sockets[3].bad_blocks = {kFactoryBad};
    if (fault == Fault::StuckBusy)
        input.sockets[kFaulty].faults.stuck_busy = true;
    else
        input.sockets[kFaulty].faults.id = std::vector<u16>{0x2C, 0xDA, 0x90, 0x95, 0x06};
    input.operations = {nandjob::Operation::Erase};
    nandjob::Job job(std::move(input));
    return job.run();
}

} // namespace

TEST(StopVerdicts, OneFailingSocketLeavesTheOthersNotCompletedOrPassed)
{
    const struct {
        u32 scheme;
        FpgaModel fpga;
        Fault fault;
        bool stop;
    } cases[] = {
        {1, FpgaModel::Software, Fault::StuckBusy, true},
        {1, FpgaModel::StateMachine, Fault::StuckBusy, true},
        {26, FpgaModel::Software, Fault::StuckBusy, true},
        {26, FpgaModel::StateMachine, Fault::StuckBusy, true},
        {1, FpgaModel::Software, Fault::WrongId, true},
        {1, FpgaModel::Software, Fault::StuckBusy, false},
        {26, FpgaModel::StateMachine, Fault::WrongId, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "scheme " << c.scheme << ", " << nandjob::fpga_model_name(c.fpga) << ", "
                                          << (c.fault == Fault::StuckBusy ? "stuck busy" : "wrong id") << ", "
                                          << (c.stop ? "stop" : "go on"));
        const JobOutcome out = erase_job(c.scheme, c.fpga, c.fault, c.stop);
        ASSERT_FALSE(out.error) << out.error->what;
        EXPECT_EQ(out.exit_status(), 1);

        const nandjob::SocketOutcome& faulty = out.sockets[kFaulty];
        EXPECT_EQ(faulty.result, Result::Failed);
        ASSERT_TRUE(faulty.first_failure);
        EXPECT_EQ(faulty.first_failure->during, "power-up");
        // Only the faulty socket was ever reported, and never by the power-down's comparison.
        for (const nandjob::FailureRecord& f : out.failures) {
            EXPECT_EQ(f.report.mask, 1u << kFaulty) << f.during;
            EXPECT_NE(f.during, "power-down");
        }
        EXPECT_EQ(out.event_log.find("Inconsistent Bad Block Info"), std::string::npos) << out.event_log;

        for (std::size_t s : {0u, 1u, 3u})
            EXPECT_EQ(out.sockets[s].result, c.stop ? Result::NotCompleted : Result::Passed) << "socket index " << s;
        if (c.stop) {
            EXPECT_FALSE(out.stopped.empty());
            // The host starts no operation after its stop.
            EXPECT_TRUE(std::none_of(out.results.begin(), out.results.end(),
                                     [](const nandjob::OperationResult& r) { return r.operation == "erase"; }));
        } else {
            EXPECT_TRUE(out.stopped.empty()) << out.stopped;
        }
    }
}
