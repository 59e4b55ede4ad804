// What one job is: the host's settings, the image, the devices in the sockets and the
// operations to run, and how to load them from the files a user gives.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/DeviceDefinition.h"
#include "sim/Settings.h"
#include "sim/SimNand.h"
#include "tools/job/SocketsFile.h"

namespace nandjob {

enum class Operation { Erase, BlankCheck, Program, Verify, Read };

// "erase", "blank-check", "program", "verify", "read".
const char* operation_name(Operation op);
std::optional<Operation> operation_by_name(const std::string& name);

// The programmer's FPGA: software bus cycles only, the page state machine, or the state
// machine with the mass-storage engine.
enum class FpgaModel { Software, StateMachine, MassStorage };
const char* fpga_model_name(FpgaModel m); // "software", "state-machine", "mass-storage"
std::optional<FpgaModel> fpga_model_by_name(const std::string& name);
// The FPGA version and revision the simulated programmer reports for a model.
void select_fpga(sim::Settings& settings, FpgaModel model);
FpgaModel fpga_model_of(const sim::Settings& settings);

struct JobInput {
    // The host's job settings, the simulated programmer's "sim." keys among them; the sockets
    // decide "sim.populated".
    sim::Settings settings;
    std::optional<std::vector<u8>> image;
    // In place of `image`: an image its owner keeps, unchanged, for as long as the job runs; jobs
    // that run on one image then share it, none copies it.
    std::shared_ptr<const std::vector<u8>> shared_image;
    // The image's size where it runs on past `image`'s bytes, blank (0xFF) there; none: the size
    // of `image`. Spares a caller the memory of a long blank tail.
    std::optional<u64> image_length;
    SocketSpecs sockets{};
    std::vector<Operation> operations;
    u32 window_blocks = 8;
};

// The files and choices a user gives for a job.
struct JobRequest {
    std::string settings_path;
    std::string image_path;   // empty: none (a job without program and verify needs none)
    std::string sockets_path; // empty: every socket holds a blank device without bad blocks
    std::vector<Operation> operations;
    std::optional<u32> scheme;        // replaces the settings' "Bad block handling type"
    std::optional<FpgaModel> fpga;    // replaces the settings' FPGA choice
    std::optional<bool> stop_on_fail; // replaces the settings' "sim.fail_policy"
    u32 window_blocks = 8;
};

// The whole device's geometry (all dies).
sim::NandGeometry device_geometry(const DeviceDefinition& device);

// Refuses (InputError) an image of `bytes` that does not end on a page boundary; a last block
// of fewer pages is blank (0xFF) in its remaining pages.
void check_whole_pages(const std::string& image_name, u64 bytes, const DeviceDefinition& device);

// Reads and checks everything a job needs. Throws InputError naming the file (and line) and
// what is wrong.
JobInput load_job(const JobRequest& request, const DeviceDefinition& device);

// Every file the job reads: settings, image, sockets file and the devices' content files.
std::vector<std::string> input_files(const JobRequest& request, const JobInput& job);

// The key that selects the scheme, and the scheme's id and display name; throws InputError when
// the settings select none or one that this build does not register.
const char* scheme_key(const DeviceDefinition& device);
std::pair<u32, std::string> selected_scheme(const sim::Settings& settings, const DeviceDefinition& device);

} // namespace nandjob
