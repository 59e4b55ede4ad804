// A whole job on the simulated programmer, run the way the programmer's host runs one: start
// the module's process with the START signal, take the algorithm object from its reply, then
// Initialize, PowerUp, the operations over image windows, PowerDown, and the STOP signal.
//
// What the host does besides calling the module:
//   - Program and Verify get the image in windows of whole blocks (JobInput::window_blocks);
//     Read gets blank windows, once for each socket with only that socket in use, and the
//     windows it filled make the socket's read-back image.
//   - Block lists: the erase list holds every block; the program list, which program, verify
//     and blank check follow, holds the blocks the image covers (every block without an image)
//     and the blocks the scheme selects. Program, verify and read get windows over the image's
//     blocks and over every block past them below the scheme's bound for the pass that the
//     program list holds (blank past the image's end); the mass-storage stream covers as far.
//     A block of the program list that no program window took in fails the sockets in use.
//   - Blocks at and past the device's end are never selected and get no window. An image with
//     data in a block at or past the scheme's program count is refused after Initialize, before
//     the power-up; image blocks with data below the count that the program list leaves out
//     are named in a warning, and so are image pages or bytes with data that the layout leaves
//     out or writes its own content over, with the sockets where it does.
//   - A scheme that builds a chip-ID page gets the chip-ID block's first page as a window of
//     its own when "ChipID-Programming" is set.
//   - The current operation the module asks for is 10 (program with verify) when the job both
//     programs and verifies, 3 when it programs only, 13 when it verifies only, 0 otherwise.
//   - SocketFailReport is answered by the policy in the settings ("sim.fail_policy").
//   - A power-up that did not complete, an operation whose result is not 0, the last socket
//     failing, a socket failure the host answered with stop, or an interrupt ends the job: the
//     remaining operations are not run; PowerDown and STOP still are.
//   - An error the module raises through ExceptionThrow, and a fault the simulation detects,
//     end the job as failed with the error's code, line, file and message.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/Programmer.h"
#include "tools/job/EventLogScan.h"
#include "tools/job/JobInput.h"

class BadBlockMgr;

namespace nandjob {

// The job could not be carried out: it is not any socket's failure.
struct JobError {
    explicit JobError(std::string text) : what(std::move(text)) {}
    // An error the module raised through the host during host operation `during`.
    JobError(const std::string& during, const sim::HostError& e);

    std::string what;         // one line for the user
    std::optional<u32> code;  // an error the module raised: code, line, file and message
    u16 line = 0;
    std::string file;
    std::string message;
};

// What the host asked and what came back.
struct OperationResult {
    std::string operation; // "initialize", "power-up", "erase", ..., "power-down"
    int socket_number = 0; // read: the socket read; 0: all sockets together
    std::optional<u32> code; // none for operations without a result code
};

// A SocketFailReport, with the host operation during which it came.
struct FailureRecord {
    sim::FailRecord report;
    std::string during;
};

struct SocketOutcome {
    enum class Result { NotPopulated, Passed, Failed, NotCompleted };
    Result result = Result::NotPopulated;
    std::optional<FailureRecord> first_failure;
    std::optional<BadBlockReport> bad_blocks; // the module's report after the power-up scan
    u64 device_time_ns = 0;
    u64 least_device_time_ns = 0;
    bool read_back = false; // a complete read-back image was delivered
    std::string host_failure; // why the host itself failed the socket; empty when it did not
};

struct JobOutcome {
    std::vector<OperationResult> results;
    std::vector<FailureRecord> failures;
    std::array<SocketOutcome, 4> sockets{}; // by socket index
    std::optional<JobError> error;
    std::string stopped; // why the job ended before its last operation; empty when it did not
    int interrupted = 0; // the signal that interrupted the job; 0 when none did
    std::string event_log;
    std::string debug_log;
    u64 pages_programmed = 0; // image pages the program windows held, once per window
    // What the host noticed and the job went on with: image blocks with data that the layout
    // leaves out of the program list, and image pages or bytes with data that it leaves out or
    // writes content of its own over in some sockets (with those sockets).
    std::vector<std::string> warnings;

    // 0 every populated socket passed, 1 a socket failed, 2 the job failed.
    int exit_status() const;
};

// Where the job is: for a progress display.
struct Progress {
    std::string operation;
    int socket_number = 0; // read: the socket being read
    std::size_t window = 0; // windows done so far, of `windows`; 0 of 0 for calls without windows
    std::size_t windows = 0;
};

class Job {
public:
    // Receives the read-back images: `data` is the next part of the read-back of socket index
    // `socket` from image offset `offset`; `done` follows when the socket's read-back is
    // complete (it does not follow after a failed read).
    struct ReadBack {
        std::function<void(int socket, u64 offset, std::span<const u8> data)> data;
        std::function<void(int socket)> done;
    };

    // The devices are those of the build's device definition, prepared as `spec` describes them.
    // Throws InputError when a content file cannot be read or the image does not end on a page
    // boundary.
    explicit Job(JobInput spec);

    JobOutcome run(const ReadBack& read_back = {}, const std::function<void(const Progress&)>& progress = {});

    // Asked at every host check (the module's SysEvtChk, before each operation, window and
    // socket read): a nonzero answer is a signal that stops the job there.
    void set_interrupt(std::function<int()> interrupt) { interrupt_ = std::move(interrupt); }

    // Called once the module has powered the devices down, before it stops, with the scheme the
    // job ran (not where the job ended before the power-up): for tests that ask the scheme about
    // the pages it wrote, on the devices as the job left them.
    void set_after_power_down(std::function<void(BadBlockMgr&)> after) { after_power_down_ = std::move(after); }

    // The time the host waits for the module's answer to START and STOP.
    void set_reply_limit(std::chrono::milliseconds limit) { reply_limit_ = limit; }

    sim::Programmer& programmer() { return *prog_; }
    // The job as given, less its image, which the host holds (programmer().host().image()).
    const JobInput& spec() const { return spec_; }
    std::optional<u64> image_bytes() const { return image_bytes_; }
    u32 image_blocks() const { return image_blocks_; }
    u64 block_bytes() const { return block_bytes_; }
    // The scheme's block count for program and verify (its NumBlocksProgGet) as the program pass
    // asked it: the image blocks below it that the program list holds are the ones the module
    // programs. None when no program pass ran.
    std::optional<u32> program_count() const { return program_count_; }

private:
    struct Run;

    JobInput spec_;
    DeviceDefinition device_;
    u64 block_bytes_ = 0;
    std::optional<u64> image_bytes_;
    u32 image_blocks_ = 0; // blocks the image covers, or the device's image range without one
    std::optional<u32> program_count_;
    std::unique_ptr<sim::Programmer> prog_;
    std::chrono::milliseconds reply_limit_{3000};
    std::function<int()> interrupt_;
    std::function<void(BadBlockMgr&)> after_power_down_;
};

} // namespace nandjob
