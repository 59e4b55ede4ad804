// The folder a job leaves its results in. Its status file says from the start that a job is
// running and at the end how it ended, so that the files of a failed or interrupted job never
// look like a result; every other file appears under its name only once it is complete.
//
// Files: status.txt, summary.txt, results.txt (each operation's result code), failures.txt,
// device-time.txt, eventlog.txt, debug.log, and per socket number N socketN.dump (the device,
// main and spare bytes page by page) and socketN.readback (what a read delivered).
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "tools/job/Job.h"

namespace nandjob {

class OutputFolder {
public:
    // Creates the folder when needed, marks it running and removes the result files an earlier
    // job left there. Throws InputError when that cannot be done.
    explicit OutputFolder(std::filesystem::path dir);

    const std::filesystem::path& dir() const { return dir_; }

    // Writes the file whole under a temporary name, then gives it its name.
    void write(const std::string& name, std::string_view text);
    void write(const std::string& name, const std::function<void(std::ostream&)>& fill);

    // Writes the read-back images as a job delivers them; a socket's file gets its name when
    // its read-back is complete.
    Job::ReadBack read_back();

    // The last word of the status file; removes what an incomplete read-back left.
    void finish(std::string_view status);

    static std::string dump_name(int socket_number);
    static std::string read_back_name(int socket_number);

private:
    std::filesystem::path dir_;
};

// Everything a finished job leaves: its summary, the other texts, the device dumps of the
// first `dump_blocks` blocks of every device (all blocks when none is given) and the status.
void write_results(OutputFolder& folder, Job& job, const JobOutcome& out, const std::string& summary,
                   std::optional<u32> dump_blocks);

} // namespace nandjob
