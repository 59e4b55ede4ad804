/*
 * Turns a job request into a checked JobInput, and maps operations and FPGA models to and from
 * their command names and settings values. load_job reads the settings file first, lays the
 * request's overrides on top, and only then resolves the bad-block scheme, so the check sees the
 * values the job will run with. The operations, image and socket contents follow, measured against
 * the geometry that device_geometry derives from the device definition. Unusable input ends in an
 * InputError, and settings errors are converted to that type, so a caller gets either a complete
 * JobInput or an exception.
 */
#include "tools/job/JobInput.h"

#include <algorithm>
#include <filesystem>

#include "bbm/BadBlockMgr.h"
#include "tools/job/Files.h"
#include "tools/job/InputError.h"

namespace nandjob {
namespace {

struct OperationName {
    Operation value;
    const char* name;
};
constexpr OperationName kOperations[] = {
    {Operation::Erase, "erase"},   {Operation::BlankCheck, "blank-check"}, {Operation::Program, "program"},
    {Operation::Verify, "verify"}, {Operation::Read, "read"},
};

struct FpgaChoice {
    FpgaModel value;
    const char* name;
    u32 version;
    u32 revision;
};
// A standard FPGA (software cycles only), an accelerated FPGA with the page state machine,
// per-socket chip enables and the bit-error record memory (per-sector bit-error budgets), and
// a Stratoflux FPGA with the mass-storage engine.
constexpr FpgaChoice kFpgas[] = {
    {FpgaModel::Software, "software", 12, 0},
    {FpgaModel::StateMachine, "state-machine", 0xF116, 6},
    {FpgaModel::MassStorage, "mass-storage", 0xF112, 2},
};

// Used when the device definition names no scheme key of its own. Reading and overriding the
// scheme both go through scheme_key(), so they address the same setting.
constexpr const char* kSchemeKey = "Bad block handling type";

// The table entry of `value` (the first when none has it: tables are complete).
template <class Entry, std::size_t N, class Value>
const Entry& entry_of(const Entry (&table)[N], Value value)
{
    for (const Entry& e : table)
        if (e.value == value)
            return e;
    return table[0];
}

// Compares the whole name, case included, and gives nullopt for an unknown one, leaving the caller
// to report it.
template <class Entry, std::size_t N>
auto value_named(const Entry (&table)[N], const std::string& name) -> std::optional<decltype(table[0].value)>
{
    for (const Entry& e : table)
        if (name == e.name)
            return e.value;
    return std::nullopt;
}

} // namespace

const char* operation_name(Operation op) { return entry_of(kOperations, op).name; }
std::optional<Operation> operation_by_name(const std::string& name) { return value_named(kOperations, name); }
const char* fpga_model_name(FpgaModel m) { return entry_of(kFpgas, m).name; }
std::optional<FpgaModel> fpga_model_by_name(const std::string& name) { return value_named(kFpgas, name); }

// Writes version and revision together, so a revision from the settings file is not left paired
// with another model's version.
void select_fpga(sim::Settings& settings, FpgaModel model)
{
    const FpgaChoice& f = entry_of(kFpgas, model);
    settings.set_number("sim.fpga_version", f.version);
    settings.set_number("sim.fpga_revision", f.revision);
}

// Inverse of select_fpga, decided by the version alone: 0xF116 gives StateMachine, 0xF112 gives
// MassStorage. A missing setting reads as 12 and, like any version not listed, gives Software.
FpgaModel fpga_model_of(const sim::Settings& settings)
{
    switch (settings.number_or("sim.fpga_version", 12)) {
    case 0xF110:
    case 0xF111:
    case 0xF116:
        return FpgaModel::StateMachine;
    case 0xF112:
    case 0xF117:
        return FpgaModel::MassStorage;
    default:
        return FpgaModel::Software;
    }
}

// Block count and first block are replaced so that the geometry spans the algorithm's blocks from
// block 0; the page layout stays as sim::nand_geometry gives it.
sim::NandGeometry device_geometry(const DeviceDefinition& device)
{
    sim::NandGeometry g = sim::nand_geometry(device);
    g.blocks = device.alg->blocks;
    g.first_block = 0;
    return g;
}

// Lists the files the job reads, leaving out paths that are empty. The socket contents come from
// the loaded job because the request names only the sockets file.
std::vector<std::string> input_files(const JobRequest& request, const JobInput& job)
{
    std::vector<std::string> files;
    for (const std::string* p : {&request.settings_path, &request.image_path, &request.sockets_path})
        if (!p->empty())
            files.push_back(*p);
    for (const SocketSpec& s : job.sockets)
        if (!s.content_path.empty())
            files.push_back(s.content_path);
    return files;
}

const char* scheme_key(const DeviceDefinition& device)
{
    return device.alg->bb_scheme_key ? device.alg->bb_scheme_key : kSchemeKey;
}

// Returns the scheme's number and name, and throws InputError when the setting is malformed,
// absent or names an unregistered scheme.
std::pair<u32, std::string> selected_scheme(const sim::Settings& settings, const DeviceDefinition& device)
{
    const char* key = scheme_key(device);
    std::optional<u32> id;
    try {
        id = settings.strict_number(key);
    } catch (const sim::SettingsError& e) {
        throw InputError(e.what());
    }
    if (!id)
        throw InputError(std::string("the job settings select no bad-block scheme: set \"") + key +
                         "\" or give --scheme");
    BadBlockMgr::QueryFunc query = nullptr;
    const char* name = nullptr;
    // The order matters: the first call fills in `query`, which the second needs, and || skips the
    // second when the first fails.
    if (!BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(*id), &query) || !BadBlockMgr::BBSchemeGetName(query, &name))
        throw InputError("bad-block scheme " + std::to_string(*id) + " is not registered in this build");
    return {*id, name};
}

// With pages of 2112 bytes, 4224 bytes pass, while 4096 leave a remainder of 1984 and are refused.
// Zero bytes pass too, so load_job tests for an empty image itself.
void check_whole_pages(const std::string& image_name, u64 bytes, const DeviceDefinition& device)
{
    const u64 page = device_geometry(device).page_bytes();
    if (bytes % page != 0)
        throw InputError(image_name + ": the image holds " + std::to_string(bytes) +
                         " bytes, not a whole number of pages of " + std::to_string(page) + " bytes (main and spare)");
}

JobInput load_job(const JobRequest& request, const DeviceDefinition& device)
{
    JobInput job;
    try {
        job.settings = sim::Settings::from_file(request.settings_path);
    } catch (const sim::SettingsError& e) {
        throw InputError(e.what());
    }
    // Each override applies only when the request carries it; otherwise the value from the
    // settings file stands.
    if (request.scheme)
        job.settings.set_number(scheme_key(device), *request.scheme);
    if (request.fpga)
        select_fpga(job.settings, *request.fpga);
    if (request.stop_on_fail)
        job.settings.set_number("sim.fail_policy", *request.stop_on_fail ? 1 : 0);
    // Called for its exceptions only: a bad scheme is reported here, before the image is read.
    selected_scheme(job.settings, device);

    if (request.operations.empty())
        throw InputError("no operation to run");
    job.operations = request.operations;
    if (request.window_blocks == 0)
        throw InputError("a window needs at least one block");
    job.window_blocks = request.window_blocks;

    const sim::NandGeometry g = device_geometry(device);
    const u64 block_bytes = u64{g.pages} * g.page_bytes();
    // Block sizes include the spare bytes, as the image does. The products are taken in 64 bits:
    // 4096 blocks of 1 MiB make 2^32 bytes, which would wrap to 0 in 32.
    const u64 range = u64{device.alg->image_blocks} * block_bytes;
    const bool needs_image = std::any_of(job.operations.begin(), job.operations.end(),
                                         [](Operation op) { return op == Operation::Program || op == Operation::Verify; });
    if (!request.image_path.empty()) {
        const auto too_large = [&](u64 size) {
            return InputError(request.image_path + ": the image holds " + std::to_string(size) +
                              " bytes, more than the device's " + std::to_string(range) + " (" +
                              std::to_string(device.alg->image_blocks) + " blocks of " + std::to_string(block_bytes) +
                              " bytes)");
        };
        // The error_code overload does not throw. When the size can't be had, the early checks are
        // skipped and those after the read decide.
        std::error_code ec;
        const auto size = std::filesystem::file_size(request.image_path, ec);
        if (!ec && size > range)
            throw too_large(size); // before reading all of it
        if (!ec)
            check_whole_pages(request.image_path, size, device);
        std::vector<u8> image = read_file(request.image_path, "image file");
        if (image.size() > range)
            throw too_large(image.size());
        // Repeated on the bytes actually read, since the early check may have been skipped or the
        // file may have changed in between.
        check_whole_pages(request.image_path, image.size(), device);
        // An empty image would leave blank check and read with no block to cover.
        if (image.empty())
            throw InputError(request.image_path + ": the image file is empty");
        job.image = std::move(image);
    } else if (needs_image) {
        // Reached only without an image path; erase, blank check and read can run without an
        // image.
        throw InputError("program and verify need an image file");
    }

    // Without a sockets file, job.sockets keeps the defaults of JobInput.
    if (!request.sockets_path.empty())
        job.sockets = load_sockets_file(request.sockets_path, g);
    if (populated_mask(job.sockets) == 0)
        throw InputError(request.sockets_path + ": no socket holds a device");
    return job;
}

} // namespace nandjob
