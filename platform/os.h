// The real-time operating system's services as the module uses them: processes that
// exchange signal buffers through per-process queues with selective receive, delays and the
// process's own end. On the programmer these are the operating system's calls; here they are
// served by the stand-in in sim/.
#pragma once

#include <cstddef>
#include <new>

#include "platform/types.h"

namespace os {

using SIGSELECT = u32;
using PROCESS = u32;

// A signal buffer. Every buffer starts with its signal number; what follows is the body
// of that signal. The module's signals are plain structs that start with a SIGSELECT and are
// allocated with alloc_signal<T>.
struct SignalHeader {
    SIGSELECT sig_no;
};

// Allocates a signal buffer of `size` bytes (at least a header) with the number in word 0.
void* alloc(std::size_t size, SIGSELECT sig_no);

// Waits for the first queued signal whose number the selector lists. The selector is the
// operating system's: word 0 the count n, then n numbers; a count of 0 takes any signal.
// Signals that do not match stay queued in their order.
void* receive(const SIGSELECT* selector);

// Hands the buffer to process `to`; it belongs to the receiver afterwards.
void send(void* sig, PROCESS to);

// Sender of a received buffer.
PROCESS sender(const void* sig);

// Releases a buffer that the process received or allocated.
void free_buf(void* sig);

SIGSELECT sig_no(const void* sig);

PROCESS current_process();

// Stops the calling process. Does not return.
[[noreturn]] void stop(PROCESS pid);

void delay_ms(u32 ms);

// Allocates a buffer for signal struct T (which starts with a SIGSELECT) and constructs it.
template <class T>
T* alloc_signal(SIGSELECT no)
{
    void* raw = alloc(sizeof(T), no);
    T* s = new (raw) T{};
    s->sig_no = no;
    return s;
}

} // namespace os
