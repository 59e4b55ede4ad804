// SIGINT and SIGTERM stop a job at its next host check instead of killing the program at once,
// so that its output folder can say it was interrupted. A second signal of either kind takes
// its default action.
#pragma once

namespace nandjob {

void catch_interrupts();
// The signal that arrived first; 0 while none has.
int interrupt_signal();
// Ends the program by the signal that arrived, as its default action would.
[[noreturn]] void die_of_interrupt();

} // namespace nandjob
