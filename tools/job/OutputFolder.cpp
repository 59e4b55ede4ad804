/*
 * Holds a job's results back until the job is known to have all of them, so that a reader of the
 * folder sees either a complete set or none. Results are written with ".part" after their name and
 * noted in written_; commit() renames them in that order, while finish() drops them. The status
 * takes a shorter path through put(), which renames at once. check_apart() has to run before the
 * constructor, because the constructor deletes result files that could be inputs of the new job.
 * write_results() drives the sequence for a finished job.
 */
#include "tools/job/OutputFolder.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <unistd.h>

#include "platform/strfmt.h"
#include "tools/job/DeviceDump.h"
#include "tools/job/InputError.h"
#include "tools/job/Interrupt.h"
#include "tools/job/Report.h"

namespace nandjob {
namespace {

namespace fs = std::filesystem;

// Kept out of result_names(): the constructor writes the status first and then deletes every name
// in that list.
constexpr const char* kStatus = "status.txt";
// The temporary file lies in the same folder as the final one, so giving it its name is a rename
// within one file system and copies nothing.
constexpr const char* kPart = ".part";

// A text that write_results() writes must be listed here too: the clean-up of old results and of
// temporary files, and the check of the inputs, know the files only by this list.
const char* const kTexts[] = {"summary.txt", "results.txt", "failures.txt", "device-time.txt", "eventlog.txt",
                              "debug.log"};

// Fourteen names: the six texts, and a dump and a read-back for each of the host's sockets 1 to 4.
std::vector<std::string> result_names()
{
    std::vector<std::string> names(std::begin(kTexts), std::end(kTexts));
    for (int n = 1; n <= 4; ++n) {
        names.push_back(OutputFolder::dump_name(n));
        names.push_back(OutputFolder::read_back_name(n));
    }
    return names;
}

// A file that does not exist is no error here, and a removal that fails goes unreported: callers
// use this while another error is on its way, which an exception would replace.
void remove_quietly(const fs::path& p)
{
    std::error_code ec;
    fs::remove(p, ec);
}

// The path with its folders resolved as far as they exist; the path itself when that fails.
fs::path resolved(const fs::path& p)
{
    std::error_code ec;
    fs::path r = fs::weakly_canonical(p, ec);
    return ec ? fs::absolute(p, ec).lexically_normal() : r;
}

// "running", the process id and the start time in UTC.
std::string running_status()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    // The formatted time takes 23 characters and the terminating zero, which fits the 32.
    char started[32] = "";
    std::strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return strprintf("running\nprocess %ld\nstarted %s\n", static_cast<long>(::getpid()), started);
}

} // namespace

std::string OutputFolder::dump_name(int n) { return "socket" + std::to_string(n) + ".dump"; }
std::string OutputFolder::read_back_name(int n) { return "socket" + std::to_string(n) + ".readback"; }

void OutputFolder::check_apart(const fs::path& dir, const std::vector<std::string>& inputs)
{
    std::vector<std::string> kept = result_names();
    kept.push_back(kStatus);
    // The count is taken before the loop, since the loop appends to the same vector: 15 names
    // become 30, each with its ".part" form.
    const std::size_t results = kept.size();
    for (std::size_t i = 0; i < results; ++i)
        kept.push_back(kept[i] + kPart);
    const fs::path out = resolved(dir);
    for (const std::string& input : inputs) {
        const fs::path p(input);
        // The name the user gave and the file it leads to: either would go.
        for (const fs::path& candidate : {resolved(p.parent_path().empty() ? "." : p.parent_path()) / p.filename(),
                                          resolved(p)}) {
            // Only files directly in the output folder can clash; an input in a subfolder of it
            // passes.
            if (candidate.parent_path() != out)
                continue;
            const std::string name = candidate.filename().string();
            if (std::find(kept.begin(), kept.end(), name) != kept.end())
                throw InputError(input + ": the job reads this file, and it lies in the output folder as the job's " +
                                 name + ", which the job replaces: move it or give another --out");
        }
    }
}

OutputFolder::OutputFolder(fs::path dir) : dir_(std::move(dir))
{
    std::error_code ec;
    fs::create_directories(dir_, ec);
    // The result of create_directories is not looked at: what counts is that a folder is there
    // now, whether new or old.
    if (!fs::is_directory(dir_, ec))
        throw InputError(dir_.string() + ": cannot create the output folder");
    const std::string status = running_status();
    // The status comes before the removals: when the folder cannot be written to, this throws
    // while the earlier job's results are still there.
    put(kStatus, [&](std::ostream& o) { o << status; });
    for (const std::string& name : result_names())
        remove_quietly(dir_ / name);
    remove_parts();
}

void OutputFolder::put(const std::string& name, const std::function<void(std::ostream&)>& fill)
{
    write(name, fill);
    // write() has just noted the name for commit(). It is taken off again, as the file gets its
    // name right here and commit() would find no temporary file to rename.
    written_.pop_back();
    std::error_code ec;
    fs::rename(dir_ / (name + kPart), dir_ / name, ec);
    if (ec) {
        remove_quietly(dir_ / (name + kPart));
        throw InputError((dir_ / name).string() + ": cannot write the file: " + ec.message());
    }
}

void OutputFolder::write(const std::string& name, const std::function<void(std::ostream&)>& fill)
{
    const fs::path part = dir_ / (name + kPart);
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        // A file that did not open skips the fill and fails the test below. When the fill itself
        // throws, the temporary file stays until remove_parts(), and its name is not noted.
        if (out)
            fill(out);
        // Pushes buffered bytes out, so that a full disk shows in the stream's state before the
        // name is noted as complete.
        out.flush();
        if (!out) {
            out.close();
            remove_quietly(part);
            throw InputError(part.string() + ": cannot write the file");
        }
    }
    written_.push_back(name);
}

void OutputFolder::write(const std::string& name, std::string_view text)
{
    write(name, [text](std::ostream& out) { out.write(text.data(), static_cast<std::streamsize>(text.size())); });
}

Job::ReadBack OutputFolder::read_back()
{
    // Both callbacks share the streams, which live as long as either of them. The second callback
    // also uses this folder, which must therefore outlive them.
    auto files = std::make_shared<std::array<std::ofstream, 4>>();
    const fs::path dir = dir_;
    Job::ReadBack rb;
    rb.data = [files, dir](int socket, u64 offset, std::span<const u8> data) {
        std::ofstream& f = (*files)[static_cast<std::size_t>(socket)];
        // The offset serves only to recognise the start. Later data is appended, so each socket's
        // data must arrive from offset 0 upwards without gaps.
        if (offset == 0)
            f.open(dir / (read_back_name(socket_number(socket)) + kPart), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!f)
            throw std::runtime_error("cannot write the read-back of socket " + std::to_string(socket_number(socket)));
    };
    rb.done = [this, files](int socket) {
        std::ofstream& f = (*files)[static_cast<std::size_t>(socket)];
        // Closing writes out what is still buffered, and fails on a stream that was never opened:
        // a socket reported done without data throws as well.
        f.close();
        if (!f)
            throw std::runtime_error("cannot write the read-back of socket " + std::to_string(socket_number(socket)));
        written_.push_back(read_back_name(socket_number(socket)));
    };
    return rb;
}

void OutputFolder::remove_parts()
{
    for (const std::string& name : result_names())
        remove_quietly(dir_ / (name + kPart));
}

void OutputFolder::commit(std::string_view status)
{
    // A failure at i = 2 finds files 0 and 1 under their final names and the others still
    // temporary, so the two groups are removed separately.
    for (std::size_t i = 0; i < written_.size(); ++i) {
        const std::string& name = written_[i];
        std::error_code ec;
        fs::rename(dir_ / (name + kPart), dir_ / name, ec);
        if (ec) {
            // A partial set of results would read as the job's: none is left.
            for (std::size_t k = 0; k < i; ++k)
                remove_quietly(dir_ / written_[k]);
            remove_parts();
            written_.clear();
            throw InputError((dir_ / name).string() + ": cannot write the file: " + ec.message());
        }
    }
    written_.clear();
    remove_parts(); // read-backs that did not complete
    // Until this replaces it, the status still says running, even when the results already have
    // their names.
    put(kStatus, [status](std::ostream& o) { o << status; });
}

void OutputFolder::finish(std::string_view status)
{
    remove_parts();
    written_.clear();
    put(kStatus, [status](std::ostream& o) { o << status; });
}

bool write_results(OutputFolder& folder, Job& job, const JobOutcome& out, const std::string& summary,
                   std::optional<u32> dump_blocks, const std::function<bool()>& stop)
{
    const auto stopped = [&] { return stop && stop(); };
    const std::pair<const char*, std::string> texts[] = {
        {"results.txt", results_text(out)},         {"failures.txt", failures_text(out)},
        {"device-time.txt", device_time_text(out)}, {"eventlog.txt", out.event_log},
        {"debug.log", out.debug_log},
    };
    for (const auto& [name, text] : texts) {
        if (stopped())
            return false;
        folder.write(name, text);
    }
    sim::Programmer& prog = job.programmer();
    for (int i = 0; i < 4; ++i) {
        if (stopped())
            return false;
        if (prog.has_device(i)) {
            folder.write(OutputFolder::dump_name(socket_number(i)), [&](std::ostream& o) {
                // A stop cuts the dump short, yet write() notes it as complete. The next check
                // then has to end the function, so `stop` must keep answering true once it has.
                write_dump(prog, i, dump_blocks.value_or(0xFFFFFFFFu), o, stopped);
            });
            hold_point("dumps"); // the first dump is written, the others are not yet
        }
    }
    // The summary is the last to get its name: a folder that shows it holds all the results.
    folder.write("summary.txt", summary);
    // The last check: once every result is complete, a stop is too late to matter, and the
    // results get their names and the status whatever arrives meanwhile.
    if (stopped())
        return false;
    results_stand();
    hold_point("commit");
    folder.commit(status_text(out));
    hold_point("committed");
    return true;
}

} // namespace nandjob
