/*
 * Redraws one terminal line in place, holding back updates that come too quickly, and remembers
 * whether a line is on screen so that clearing writes nothing when there is none.
 */
#include "tools/job/TerminalProgress.h"

#include <string>

namespace nandjob {

void TerminalProgress::show(const Progress& p)
{
    constexpr auto kInterval = std::chrono::milliseconds(100);
    const auto now = std::chrono::steady_clock::now();
    // The start of an operation skips the time limit, so a short operation still appears.
    const bool new_operation = p.windows == 0 || p.window == 0;
    if (!new_operation && now - last_ < kInterval)
        return;
    last_ = now;
    std::string line = p.operation;
    if (p.socket_number)
        line += " socket " + std::to_string(p.socket_number);
    // The window counts from 0: window 3 of 8 reads "window 4 of 8 (37%)", the share finished
    // before it.
    if (p.windows)
        line += ": window " + std::to_string(p.window + 1) + " of " + std::to_string(p.windows) + " (" +
                std::to_string(p.window * 100 / p.windows) + "%)";
    else
        line += " ...";
    // Returns to the first column and erases to the end, so a shorter text leaves no remains of a
    // longer one.
    std::fprintf(out_, "\r\033[K%s", line.c_str());
    std::fflush(out_);
    shown_ = true;
}

void TerminalProgress::clear()
{
    if (!shown_)
        return;
    std::fprintf(out_, "\r\033[K");
    std::fflush(out_);
    shown_ = false;
}

} // namespace nandjob
