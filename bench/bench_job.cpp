// A full-geometry job: all 2048 blocks of the device in four sockets, programmed and verified,
// for the identity scheme (id 0) and the skip scheme (id 1, with a few factory bad blocks per
// socket, over the blocks the scheme can place) on each FPGA model. Each run reports its wall
// time, the host CPU time per programmed image page, and the longest socket's simulated device
// time against the least the same work takes under the timing model. The target for the
// software model is a whole job in under 10 s of wall time on one core.
#include <benchmark/benchmark.h>

#include <ctime>

#include "tools/job/Job.h"
#include "tools/job/SampleImage.h"

namespace {

using nandjob::FpgaModel;

void full_job(benchmark::State& state, u32 scheme, FpgaModel fpga)
{
    const DeviceDefinition device = build_device();
    // The skip scheme places min(image blocks, device blocks - "BB: max allowed") blocks.
    const u32 blocks = scheme == 1 ? device.alg->blocks - device.alg->max_bad_blocks : device.alg->blocks;
    nandjob::JobInput spec;
    spec.settings.set_number("Bad block handling type", scheme);
    nandjob::select_fpga(spec.settings, fpga);
    spec.image = nandjob::sample_image(device, blocks);
    spec.operations = {nandjob::Operation::Program, nandjob::Operation::Verify};
    if (scheme == 1)
        for (std::size_t s = 0; s < 4; ++s)
            spec.sockets[s].bad_blocks = {static_cast<u32>(3 + s), static_cast<u32>(700 + 5 * s), 1500};
    const u64 pages = u64{blocks} * device.alg->pages;

    for (auto _ : state) {
        state.PauseTiming();
        auto job = std::make_unique<nandjob::Job>(spec);
        state.ResumeTiming();
        const std::clock_t cpu_start = std::clock();
        const nandjob::JobOutcome out = job->run();
        const double cpu_s = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
        state.PauseTiming();
        if (out.exit_status() != 0) {
            const std::string why = out.error ? out.error->what : "a socket failed";
            state.SkipWithError(why.c_str());
            break;
        }
        u64 device_ns = 0, least_ns = 0;
        for (const auto& s : out.sockets)
            if (s.device_time_ns > device_ns) {
                device_ns = s.device_time_ns;
                least_ns = s.least_device_time_ns;
            }
        state.counters["cpu_us_per_page"] = cpu_s * 1e6 / static_cast<double>(pages);
        state.counters["device_s"] = static_cast<double>(device_ns) * 1e-9;
        state.counters["device_least_s"] = static_cast<double>(least_ns) * 1e-9;
        state.counters["device_over_least"] = least_ns ? static_cast<double>(device_ns) / static_cast<double>(least_ns) : 0;
        job.reset();
        state.ResumeTiming();
    }
}

void register_jobs()
{
    for (u32 scheme : {0u, 1u})
        for (FpgaModel fpga : {FpgaModel::Software, FpgaModel::StateMachine, FpgaModel::MassStorage})
            benchmark::RegisterBenchmark(
                ("full_job/scheme" + std::to_string(scheme) + "/" + nandjob::fpga_model_name(fpga)).c_str(),
                [scheme, fpga](benchmark::State& s) { full_job(s, scheme, fpga); })
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kSecond);
}

} // namespace

int main(int argc, char** argv)
{
    register_jobs();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
