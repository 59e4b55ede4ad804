/*
 * Both print functions end in emit, which hands the text to one shared sink or, without one, to
 * stderr; Capture installs a sink that appends to its string.
 */
#include "platform/debug.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/strfmt.h"

namespace {
std::mutex g_mutex;
debug::Sink g_sink;

void emit(std::string_view text)
{
    // The sink runs with this non-recursive mutex held, so it must not print here or call set_sink
    // itself.
    std::lock_guard lock(g_mutex);
    if (g_sink)
        g_sink(text);
    else
        std::fwrite(text.data(), 1, text.size(), stderr);
}
} // namespace

void dbgputs(std::string_view text) { emit(text); }

void dbgprintf(const char* fmt, ...)
{
    std::va_list ap;
    va_start(ap, fmt);
    const std::string s = vstrprintf(fmt, ap);
    va_end(ap);
    emit(s);
}

namespace debug {
Sink set_sink(Sink sink)
{
    std::lock_guard lock(g_mutex);
    Sink previous = std::move(g_sink);
    g_sink = std::move(sink);
    return previous;
}

// The captured text is only touched under the channel's mutex.
struct Capture::State {
    std::string text;
};

Capture::Capture() : state_(std::make_unique<State>())
{
    State* s = state_.get();
    previous_ = set_sink([s](std::string_view t) { s->text.append(t); });
}

Capture::~Capture()
{
    // Uninstalls the lambda before the State it points to is freed. Nested captures must end in
    // reverse order, since each puts back the sink it found.
    set_sink(std::move(previous_));
}

std::string Capture::text() const
{
    std::lock_guard lock(g_mutex);
    return state_->text;
}

void Capture::clear()
{
    std::lock_guard lock(g_mutex);
    state_->text.clear();
}
} // namespace debug
