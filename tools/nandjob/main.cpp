// nandjob: runs one programming job on the simulated programmer, the way the programmer's host
// runs it, and leaves what a user needs to judge it. Exit status 0 when every populated socket
// passed, 1 when a socket failed, 2 when the job itself failed or its input was bad; a job
// stopped by SIGINT or SIGTERM ends by that signal. A signal that arrives once every result
// file is written is too late: the job ends with its results and the status they earned.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <unistd.h>

#include "tools/job/Interrupt.h"
#include "tools/job/Job.h"
#include "tools/job/OutputFolder.h"
#include "tools/job/Report.h"
#include "tools/job/SchemeList.h"
#include "tools/job/TerminalProgress.h"

namespace {

constexpr int kExitJobFailed = 2;

using namespace nandjob;

// The signals are taken first, before the static set-up of the module and the job runner: from
// then on a stop ends the job with a true status, as a later one does, and never leaves the
// output folder showing an earlier job's. Only while the program is still being loaded, before
// any of its code runs, does a signal end it as it ends any program.
__attribute__((constructor(101))) void take_signals_first() { catch_interrupts(); }

// Reads and checks every input: nothing in the output folder is touched before this is done.
std::unique_ptr<Job> prepare(const JobRequest& request, const std::string& out_dir)
{
    JobInput input = load_job(request, build_device());
    OutputFolder::check_apart(out_dir, input_files(request, input));
    return std::make_unique<Job>(std::move(input)); // reads the content files
}

JobOutcome run_job(Job& job, OutputFolder& folder)
{
    std::optional<TerminalProgress> progress;
    if (isatty(STDERR_FILENO))
        progress.emplace(stderr);
    job.set_interrupt(interrupt_signal);
    return job.run(folder.read_back(), [&](const Progress& p) {
        if (progress)
            progress->show(p);
    });
}

// The job ended by an interrupt: no result is given, the status says so.
[[noreturn]] void interrupted(OutputFolder& folder, const std::string& summary)
{
    std::cout << summary << std::flush;
    try {
        folder.finish("interrupted\n");
    } catch (const std::exception& e) {
        std::cerr << "nandjob: " << e.what() << "\n";
    }
    die_of_interrupt();
}

int run(const JobRequest& request, const std::string& out_dir, std::optional<u32> dump_blocks)
{
    std::unique_ptr<Job> job;
    std::unique_ptr<OutputFolder> folder;
    try {
        job = prepare(request, out_dir);
        folder = std::make_unique<OutputFolder>(out_dir);
    } catch (const std::exception& e) { // bad input (InputError) among them
        std::cerr << "nandjob: " << e.what() << "\n";
        return kExitJobFailed;
    }

    if (const int sig = interrupt_signal()) {
        // Stopped before the job began: no device was touched, and the results an earlier job
        // left in the folder are gone.
        interrupted(*folder, "result: the job was interrupted by " + signal_name(sig) + " before it began\n");
    }
    try {
        JobOutcome out = run_job(*job, *folder);
        const JobHeading heading = heading_of(*job);
        std::string summary = summary_text(heading, out);
        if (out.interrupted)
            interrupted(*folder, summary);
        try {
            if (!write_results(*folder, *job, out, summary, dump_blocks, [] { return interrupt_signal() != 0; })) {
                out.interrupted = interrupt_signal();
                interrupted(*folder, summary_text(heading, out));
            }
        } catch (const std::exception& e) {
            // Without its results the job has not done what it was asked: it failed.
            const std::string why = std::string("the results could not be written: ") + e.what();
            if (out.error)
                out.error->what += "; " + why;
            else
                out.error = JobError(why);
            summary = summary_text(heading, out);
            std::cerr << "nandjob: " << why << "\n";
            folder->finish(status_text(out));
        }
        std::cout << summary;
        return out.exit_status();
    } catch (const std::exception& e) {
        std::cerr << "nandjob: " << e.what() << "\n";
        try {
            folder->finish(std::string("job failed: ") + e.what() + "\n");
        } catch (const std::exception&) {
            // The status file keeps saying "running": the results are not taken as a job's either.
        }
        return kExitJobFailed;
    }
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Runs a programming job on the simulated NAND programmer and writes its results to a folder."};
    app.set_help_flag("-h,--help", "Show this help");
    app.add_flag_callback(
        "--list-schemes",
        [] {
            std::cout << scheme_list_text(scheme_listing(build_device())) << std::flush;
            throw CLI::Success();
        },
        "List the registered schemes: id, name, and whether each runs on this build's device or what it needs");

    JobRequest request;
    std::vector<std::string> operations;
    std::string fpga_name;
    std::string on_fail;
    std::string out_dir;
    std::optional<u32> dump_blocks;
    u32 scheme = 0;
    const u32 device_blocks = build_device().alg->blocks;

    app.add_option("-s,--settings", request.settings_path, "Job settings file (key = value per line)")
        ->required()
        ->check(CLI::ExistingFile);
    app.add_option("-i,--image", request.image_path, "Image file: the flat image address space, pages of main plus "
                                                     "spare bytes, blocks of pages; a whole number of pages, a last "
                                                     "block of fewer pages blank (0xFF) past them (program and "
                                                     "verify need one)")
        ->check(CLI::ExistingFile);
    app.add_option("-k,--sockets", request.sockets_path,
                   "Sockets file: populated sockets, factory bad blocks, starting content, injected faults "
                   "(default: four blank devices)")
        ->check(CLI::ExistingFile);
    app.add_option("-o,--ops", operations, "Operations in order: erase, blank-check, program, verify, read")
        ->required()
        ->delimiter(',')
        ->check(CLI::IsMember({"erase", "blank-check", "program", "verify", "read"}));
    app.add_option("-d,--out", out_dir, "Output folder")->required();
    auto* scheme_opt = app.add_option("--scheme", scheme, "Bad-block scheme id (replaces \"Bad block handling type\")");
    app.add_option("--fpga", fpga_name, "FPGA model: software, state-machine or mass-storage (default: the settings', "
                                        "else software)")
        ->check(CLI::IsMember({"software", "state-machine", "mass-storage"}));
    app.add_option("--on-fail", on_fail, "Answer to a socket failure: go-on (while a socket is left) or stop")
        ->check(CLI::IsMember({"go-on", "stop"}));
    app.add_option("--window-blocks", request.window_blocks, "Blocks per image window (default 8)")
        ->check(CLI::Range(1u, device_blocks));
    app.add_option("--dump-blocks", dump_blocks, "Dump only the first N blocks of each device (default: all)")
        ->check(CLI::Range(1u, device_blocks));

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::Success&) {
        return 0; // the scheme list was asked for
    } catch (const CLI::ParseError& e) {
        std::cerr << "nandjob: " << e.what() << "\nRun with --help for the options.\n";
        return kExitJobFailed;
    }

    for (const std::string& name : operations)
        request.operations.push_back(*operation_by_name(name));
    if (*scheme_opt)
        request.scheme = scheme;
    if (!fpga_name.empty())
        request.fpga = fpga_model_by_name(fpga_name);
    if (!on_fail.empty())
        request.stop_on_fail = on_fail == "stop";
    return run(request, out_dir, dump_blocks);
}
