// SIGINT and SIGTERM stop a job at its next host check instead of killing the program at once,
// so that its output folder can say it was interrupted. Every later signal of either kind is
// caught as well: it changes nothing, and the clean-up the first one started is never cut short.
#pragma once

#include <string_view>

namespace nandjob {

// Takes SIGINT and SIGTERM, also where the program was started with them blocked.
void catch_interrupts();
// The signal that arrived first; 0 while none has.
int interrupt_signal();
// Ends the program by the signal that arrived, as its default action would.
[[noreturn]] void die_of_interrupt();
// From here on the job's results stand whatever arrives: a signal that came since the last
// check, or any that comes before the program ends, is told once on standard error as too late.
void results_stand();

// A moment at which a test can hold the program to send it signals there. With
// NANDJOB_HOLD=<moment>:<file> in the environment, the program creates <file> the first time it
// reaches `moment`, creates <file>.caught once a signal has arrived while it holds, and goes on
// when <file> is gone (after a minute at the most). Without that variable it does nothing.
void hold_point(std::string_view moment);

} // namespace nandjob
