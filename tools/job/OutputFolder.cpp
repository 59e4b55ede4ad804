#include "tools/job/OutputFolder.h"

#include <fstream>

#include "tools/job/DeviceDump.h"
#include "tools/job/InputError.h"
#include "tools/job/Report.h"

namespace nandjob {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStatus = "status.txt";
constexpr const char* kPart = ".part";

const char* const kTexts[] = {"summary.txt", "results.txt", "failures.txt", "device-time.txt", "eventlog.txt",
                              "debug.log"};

std::vector<std::string> result_names()
{
    std::vector<std::string> names(std::begin(kTexts), std::end(kTexts));
    for (int n = 1; n <= 4; ++n) {
        names.push_back(OutputFolder::dump_name(n));
        names.push_back(OutputFolder::read_back_name(n));
    }
    return names;
}

void remove_quietly(const fs::path& p)
{
    std::error_code ec;
    fs::remove(p, ec);
}

} // namespace

std::string OutputFolder::dump_name(int n) { return "socket" + std::to_string(n) + ".dump"; }
std::string OutputFolder::read_back_name(int n) { return "socket" + std::to_string(n) + ".readback"; }

OutputFolder::OutputFolder(fs::path dir) : dir_(std::move(dir))
{
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (!fs::is_directory(dir_, ec))
        throw InputError(dir_.string() + ": cannot create the output folder");
    write(kStatus, "running\n");
    for (const std::string& name : result_names()) {
        remove_quietly(dir_ / name);
        remove_quietly(dir_ / (name + kPart));
    }
}

void OutputFolder::write(const std::string& name, const std::function<void(std::ostream&)>& fill)
{
    const fs::path part = dir_ / (name + kPart);
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (out)
            fill(out);
        out.flush();
        if (!out)
            throw InputError(part.string() + ": cannot write the file");
    }
    std::error_code ec;
    fs::rename(part, dir_ / name, ec);
    if (ec)
        throw InputError((dir_ / name).string() + ": cannot write the file: " + ec.message());
}

void OutputFolder::write(const std::string& name, std::string_view text)
{
    write(name, [text](std::ostream& out) { out.write(text.data(), static_cast<std::streamsize>(text.size())); });
}

Job::ReadBack OutputFolder::read_back()
{
    auto files = std::make_shared<std::array<std::ofstream, 4>>();
    const fs::path dir = dir_;
    Job::ReadBack rb;
    rb.data = [files, dir](int socket, u64 offset, std::span<const u8> data) {
        std::ofstream& f = (*files)[static_cast<std::size_t>(socket)];
        if (offset == 0)
            f.open(dir / (read_back_name(socket_number(socket)) + kPart), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!f)
            throw std::runtime_error("cannot write the read-back of socket " + std::to_string(socket_number(socket)));
    };
    rb.done = [files, dir](int socket) {
        std::ofstream& f = (*files)[static_cast<std::size_t>(socket)];
        const std::string name = read_back_name(socket_number(socket));
        f.close();
        std::error_code ec;
        fs::rename(dir / (name + kPart), dir / name, ec);
    };
    return rb;
}

void OutputFolder::finish(std::string_view status)
{
    for (int n = 1; n <= 4; ++n)
        remove_quietly(dir_ / (read_back_name(n) + kPart));
    write(kStatus, status);
}

void write_results(OutputFolder& folder, Job& job, const JobOutcome& out, const std::string& summary,
                   std::optional<u32> dump_blocks)
{
    folder.write("summary.txt", summary);
    folder.write("results.txt", results_text(out));
    folder.write("failures.txt", failures_text(out));
    folder.write("device-time.txt", device_time_text(out));
    folder.write("eventlog.txt", out.event_log);
    folder.write("debug.log", out.debug_log);
    sim::Programmer& prog = job.programmer();
    for (int i = 0; i < 4; ++i)
        if (prog.has_device(i))
            folder.write(OutputFolder::dump_name(socket_number(i)), [&](std::ostream& o) {
                write_dump(prog, i, dump_blocks.value_or(0xFFFFFFFFu), o);
            });
    folder.finish(status_text(out));
}

} // namespace nandjob
