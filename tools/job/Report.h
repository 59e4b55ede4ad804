// The texts a job leaves for its user: the per-socket summary, the failure records, each
// operation's result code and the device times.
#pragma once

#include <string>

#include "tools/job/Job.h"

namespace nandjob {

// What the summary says about the job as a whole besides the sockets.
struct JobHeading {
    u32 scheme_id = 0;
    std::string scheme_name;
    FpgaModel fpga = FpgaModel::Software;
    std::vector<Operation> operations;
    std::optional<u64> image_bytes;
    u32 image_blocks = 0;
    u32 window_blocks = 0;
};

JobHeading heading_of(const Job& job);

// Per socket: bad blocks found, result, failed operation and device time; then the job's end.
std::string summary_text(const JobHeading& heading, const JobOutcome& out);
std::string failures_text(const JobOutcome& out);
std::string results_text(const JobOutcome& out);
std::string device_time_text(const JobOutcome& out);
// One line: "passed", "socket failed", "stopped: socket N, ... not completed" (a socket failed
// and the job ended before the others completed), "interrupted" or "job failed: ...".
std::string status_text(const JobOutcome& out);
// "SIGINT", "SIGTERM" or "signal N".
std::string signal_name(int sig);

// The meaning of an operation's result code ("success", "erase failure", ...).
const char* result_meaning(u32 code);
// The name of a failure report's operation code ("program", "read", ...).
const char* failure_operation_name(u32 op);
// What a failure report's address names, as the module forms it for the report's operation
// ("block 5, page 7", "device code"); empty where the address is a value of the reporter's
// own (a scheme's code or count, or 0 for none).
std::string failure_address_meaning(u32 op, u32 address, u32 pages_per_block);

} // namespace nandjob
