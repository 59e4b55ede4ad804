// Whole jobs of the table schemes on the mass-storage FPGA model, whose engine streams the
// image's pages straight to the devices: a scheme that hands its own pages per socket cannot go
// that way, and the job is refused at Initialize with nothing erased. A frame scheme that writes
// no table of its own streams as any skip does.
#include <gtest/gtest.h>

#include <functional>

#include "schemes/partition/slot_jobs.h"
#include "support/RefusalJobs.h"
#include "tests/schemes/bbt/frame_bench.h"
#include "tests/schemes/bbt/zur_settings.h"

using namespace testsupport;

namespace {
nandjob::JobInput Streamed(u32 id, const std::function<void(sim::Settings&)>& settings)
{
    nandjob::JobInput input = JobOf(id, 8, {0, 3}, {});
    nandjob::select_fpga(input.settings, nandjob::FpgaModel::MassStorage);
    settings(input.settings);
    return input;
}

void Frame(sim::Settings& s, u32 id)
{
    frametest::set_partitions(s, {{0, 19, 10}}, frametest::slots_of(id));
    s.set_number("Spare area size in data file", 12);
}
} // namespace

TEST(StreamedImageJob, SchemesWithPagesOfTheirOwnRefused)
{
    struct Case {
        u32 id;
        std::function<void(sim::Settings&)> settings;
    };
    const Case cases[] = {
        {300, [](sim::Settings& s) { zurtest::SetPartitions(s, zurtest::Layout()); }},
        {308, [](sim::Settings& s) { slottest::set_slots(s, {{0, 19, 10}}); }},
        {323, [](sim::Settings& s) { Frame(s, 323); }},
        {51, [](sim::Settings&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ExpectRefusedUntouched(Streamed(c.id, c.settings), "SX not compatible with this BBM\n", "..\\vuvaraz");
    }
}

TEST(StreamedImageJob, FrameWithoutTablesStreams)
{
    nandjob::Job job(Streamed(314, [](sim::Settings& s) { Frame(s, 314); }));
    ExpectPassed(job.run());
}
