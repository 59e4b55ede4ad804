// The debug channel of the controller's BIOS. Text written here is for the service engineer,
// not for the user (that is the host's event log). Where it goes is set by whoever runs the
// module: standard error by default, a capture in tests, a file in the job runner.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

void dbgprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void dbgputs(std::string_view text);

namespace debug {
using Sink = std::function<void(std::string_view)>;

// Installs a sink; an empty one restores the default (standard error). Answers the previous sink.
Sink set_sink(Sink sink);

// Collects everything written to the debug channel while it lives.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    std::string text() const;
    void clear();

private:
    struct State;
    std::unique_ptr<State> state_;
    Sink previous_;
};
} // namespace debug
