#include "tools/job/Interrupt.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace nandjob {
namespace {

std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void on_interrupt(int sig)
{
    int none = 0;
    g_signal.compare_exchange_strong(none, sig);
}

} // namespace

void catch_interrupts()
{
    struct sigaction sa{};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND; // the next signal ends the program as it normally would
    for (int sig : {SIGINT, SIGTERM})
        sigaction(sig, &sa, nullptr);
}

int interrupt_signal() { return g_signal.load(); }

void die_of_interrupt()
{
    const int sig = g_signal.load();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    std::_Exit(128 + sig); // the signal was blocked or ignored
}

} // namespace nandjob
