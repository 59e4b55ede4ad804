// Whole jobs on the FPGA's mass-storage engine for the schemes that refuse it at Initialize
// where their settings make them hand pages the engine cannot stream: a refused job touches no
// device, a job with other settings runs on the engine.
#pragma once

#include <functional>
#include <span>

#include "support/RefusalJobs.h"

namespace streamedtest {

struct Streamed {
    const char* what;
    u32 id;
    std::function<void(sim::Settings&)> settings;
};

// Scheme `c.id` with its settings, data in image blocks 0 .. 3 of 16, blank devices, erase,
// program and verify on the mass-storage engine.
inline nandjob::JobInput Input(const Streamed& c)
{
    nandjob::JobInput input = testsupport::JobOf(c.id, 16, {0, 1, 2, 3}, {});
    nandjob::select_fpga(input.settings, nandjob::FpgaModel::MassStorage);
    c.settings(input.settings);
    return input;
}

inline void ExpectEngineRefused(std::span<const Streamed> cases)
{
    for (const Streamed& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ExpectRefusedUntouched(Input(c), "SX not compatible with this BBM\n", "..\\vuvaraz");
    }
}

inline void ExpectRunOnTheEngine(std::span<const Streamed> cases)
{
    for (const Streamed& c : cases) {
        SCOPED_TRACE(c.what);
        nandjob::Job job(Input(c));
        testsupport::ExpectPassed(job.run());
    }
}

} // namespace streamedtest
