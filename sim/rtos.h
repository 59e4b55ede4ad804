// Stand-in for the real-time operating system: processes are threads, each with a queue of
// signal buffers. A thread that is not a process of the stand-in (a test's own thread, the
// job runner's main thread) becomes one the first time it sends or receives.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/os.h"

namespace sim::rtos {

// A process of the stand-in. The thread starts at construction and runs `entry`; `kill` ends
// it even while it blocks in receive (the process simply never returns from that receive).
class Process {
public:
    Process(std::string name, std::function<void()> entry);
    ~Process(); // kills and joins
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    os::PROCESS pid() const { return pid_; }
    const std::string& name() const { return name_; }
    void kill();
    void join();
    bool finished() const;
    // An exception other than the stand-in's own that ended the process, if any.
    std::exception_ptr failure() const;

private:
    struct Shared;
    std::string name_;
    os::PROCESS pid_ = 0;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

// Receive with a time limit, for drivers and tests: null when nothing matching arrived in time.
void* receive_for(const os::SIGSELECT* selector, std::chrono::milliseconds limit);

// Signal buffers allocated and not yet freed, over all processes.
long live_buffers();

// The delays the module asked the operating system for (os::delay_ms), over all processes since
// the last reset: how many and their total length. No time passes in the stand-in's delay.
struct Delays {
    u64 calls = 0;
    u64 total_ms = 0;
};
Delays delays();
void reset_delays();

} // namespace sim::rtos
