#include "tools/job/Interrupt.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace nandjob {
namespace {

std::atomic<int> g_signal{0};
std::atomic<bool> g_results_stand{false};
std::atomic<bool> g_too_late_told{false};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

constexpr char kTooLate[] = "nandjob: a signal came after every result was written: too late to stop the job\n";

// Safe in a signal handler: an atomic exchange and write(2).
void tell_too_late()
{
    if (!g_too_late_told.exchange(true) && ::write(STDERR_FILENO, kTooLate, sizeof kTooLate - 1) < 0)
        return; // nowhere left to tell it
}

extern "C" void on_interrupt(int sig)
{
    int none = 0;
    g_signal.compare_exchange_strong(none, sig);
    if (g_results_stand.load())
        tell_too_late();
}

constexpr const char* kHoldVariable = "NANDJOB_HOLD";
constexpr std::chrono::seconds kLongestHold{60};
constexpr std::chrono::milliseconds kHoldPoll{2};

} // namespace

void catch_interrupts()
{
    struct sigaction sa{};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // the handler stays: a second signal must not end the program mid-clean-up
    sigset_t taken;
    sigemptyset(&taken);
    for (int sig : {SIGINT, SIGTERM}) {
        sigaction(sig, &sa, nullptr);
        sigaddset(&taken, sig);
    }
    // A program started with these signals blocked (its parent's mask) would never see a stop:
    // one that waits is taken now, by the handler.
    sigprocmask(SIG_UNBLOCK, &taken, nullptr);
}

int interrupt_signal() { return g_signal.load(); }

void results_stand()
{
    g_results_stand.store(true);
    if (g_signal.load() != 0)
        tell_too_late();
}

void die_of_interrupt()
{
    const int sig = g_signal.load();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    std::_Exit(128 + sig); // the signal was blocked or ignored
}

void hold_point(std::string_view moment)
{
    const char* given = std::getenv(kHoldVariable);
    if (!given)
        return;
    const std::string_view spec(given);
    const std::size_t colon = spec.find(':');
    if (colon == std::string_view::npos || spec.substr(0, colon) != moment)
        return;
    static std::atomic<bool> held{false};
    if (held.exchange(true))
        return; // the program holds at its moment once
    namespace fs = std::filesystem;
    const fs::path file(spec.substr(colon + 1));
    std::ofstream(file) << ::getpid() << "\n";
    bool noted = false;
    std::error_code ec;
    const auto deadline = std::chrono::steady_clock::now() + kLongestHold;
    while (fs::exists(file, ec) && std::chrono::steady_clock::now() < deadline) {
        if (!noted && interrupt_signal() != 0) {
            std::ofstream(fs::path(file).concat(".caught")) << interrupt_signal() << "\n";
            noted = true;
        }
        std::this_thread::sleep_for(kHoldPoll);
    }
}

} // namespace nandjob
