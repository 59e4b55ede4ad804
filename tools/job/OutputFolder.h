// The folder a job leaves its results in. Its status file says from the start that a job is
// running (with the process id and start time, so that the folder of a job that died is told
// from a live one) and at the end how it ended. Every other file is written under a temporary
// name and gets its name only when the job ends with all of them written; a job that is
// interrupted or cannot write its results leaves none of them.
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
#include <vector>

#include "tools/job/Job.h"

namespace nandjob {

class OutputFolder {
public:
    // Throws InputError when one of `inputs` (files the job reads) lies in `dir` under the name
    // of a file the folder keeps: preparing the folder would delete it.
    static void check_apart(const std::filesystem::path& dir, const std::vector<std::string>& inputs);

    // Creates the folder when needed, marks it running and removes the result files an earlier
    // job left there. Throws InputError when that cannot be done.
    explicit OutputFolder(std::filesystem::path dir);

    const std::filesystem::path& dir() const { return dir_; }

    // Writes the file whole under a temporary name; it gets its name at commit().
    void write(const std::string& name, std::string_view text);
    void write(const std::string& name, const std::function<void(std::ostream&)>& fill);

    // Writes the read-back images as a job delivers them; a socket's complete read-back gets its
    // name at commit() like the other files.
    Job::ReadBack read_back();

    // Gives every file written its name, then writes the status. When a file cannot get its
    // name, removes this job's files and throws InputError; the status is left to the caller.
    void commit(std::string_view status);
    // Removes every temporary file and writes the status: no result of the job is given.
    void finish(std::string_view status);

    static std::string dump_name(int socket_number);
    static std::string read_back_name(int socket_number);

private:
    void put(const std::string& name, const std::function<void(std::ostream&)>& fill);
    void remove_parts();

    std::filesystem::path dir_;
    std::vector<std::string> written_; // complete under their temporary names, in order
};

// Everything a finished job leaves: its summary, the other texts, the device dumps of the
// first `dump_blocks` blocks of every device (all blocks when none is given) and the status.
// `stop` is asked between files and between the blocks of a dump: when it answers true, nothing
// is committed and the answer is false. It is asked for the last time when every file is
// written; a stop after that is too late, the results are committed. Throws as
// OutputFolder::commit does, and InputError when a file cannot be written.
bool write_results(OutputFolder& folder, Job& job, const JobOutcome& out, const std::string& summary,
                   std::optional<u32> dump_blocks, const std::function<bool()>& stop = {});

} // namespace nandjob
