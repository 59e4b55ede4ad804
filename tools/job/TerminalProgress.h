// A one-line progress display on a terminal: the operation under way and how many of its
// windows are done, redrawn in place a few times a second.
#pragma once

#include <chrono>
#include <cstdio>

#include "tools/job/Job.h"

namespace nandjob {

class TerminalProgress {
public:
    explicit TerminalProgress(std::FILE* out) : out_(out) {}
    ~TerminalProgress() { clear(); }
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void show(const Progress& p);
    // Removes the line.
    void clear();

private:
    std::FILE* out_;
    std::chrono::steady_clock::time_point last_{};
    bool shown_ = false;
};

} // namespace nandjob
