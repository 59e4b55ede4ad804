/*
 * Carries signal buffers between threads: each process id has a mailbox, and one mutex guards the
 * map of mailboxes and the queues in it. A buffer is a hidden header followed by a body whose
 * first bytes are the signal number. Sending stamps the header with the sender and queues the
 * pointer; receiving takes out the first buffer the selector admits, so the buffer passes from one
 * thread to the other uncopied. Killing a process sets a flag that its waiting or next receive
 * turns into an exception, which unwinds the thread to its entry. Delays are only counted.
 */
#include "sim/rtos.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/debug.h"

namespace sim::rtos {
namespace {

// Bookkeeping placed in front of every signal buffer.
struct alignas(std::max_align_t) Meta {
    os::PROCESS sender;
};

struct Mailbox {
    std::deque<void*> queue;
    std::condition_variable cv;
    // Stays set once set, so a process that swallows the unwinding exception gets it again at its
    // next receive.
    bool killed = false;
};

// Thrown inside a killed or stopped process to unwind it back to its thread's entry.
struct ProcessEnd {};

// mutex_ is not recursive, so the methods that lock it must not be called while it is held.
// release takes no lock, which lets destroy and send call it from inside theirs.
class Kernel {
public:
    static Kernel& get()
    {
        static Kernel k;
        return k;
    }

    os::PROCESS create()
    {
        std::lock_guard lock(mutex_);
        const os::PROCESS pid = next_pid_++;
        boxes_[pid] = std::make_unique<Mailbox>();
        return pid;
    }

    // Frees the buffers still queued, then the mailbox. The process must have left receive by
    // then, because receive keeps a reference to the mailbox while it waits.
    void destroy(os::PROCESS pid)
    {
        std::lock_guard lock(mutex_);
        auto it = boxes_.find(pid);
        if (it == boxes_.end())
            return;
        for (void* sig : it->second->queue)
            release(sig);
        boxes_.erase(it);
    }

    void send(void* sig, os::PROCESS to)
    {
        std::lock_guard lock(mutex_);
        auto it = boxes_.find(to);
        if (it == boxes_.end()) { // a process that is gone: the buffer is lost, as on the target
            release(sig);
            return;
        }
        it->second->queue.push_back(sig);
        it->second->cv.notify_all();
    }

    // Takes out the oldest queued buffer that the selector admits; the others keep their places. A
    // null limit waits until a match or a kill.
    void* receive(os::PROCESS self, const os::SIGSELECT* sel, std::chrono::milliseconds* limit)
    {
        std::unique_lock lock(mutex_);
        Mailbox& box = *boxes_.at(self);
        // Fixed once before the loop, so arrivals that do not match cannot stretch the wait.
        const auto deadline = std::chrono::steady_clock::now() + (limit ? *limit : std::chrono::milliseconds(0));
        for (;;) {
            // Tested before the queue, so a killed process gets no further signal from here even
            // if a matching one is waiting.
            if (box.killed)
                throw ProcessEnd{};
            auto match = std::find_if(box.queue.begin(), box.queue.end(), [sel](void* s) { return selects(sel, s); });
            if (match != box.queue.end()) {
                void* sig = *match;
                box.queue.erase(match);
                return sig;
            }
            if (limit) {
                if (box.cv.wait_until(lock, deadline) == std::cv_status::timeout) {
                    // A buffer may have come in just as the time ran out, so the queue is searched
                    // once more; a match is then taken on the next round of the loop.
                    match = std::find_if(box.queue.begin(), box.queue.end(), [sel](void* s) { return selects(sel, s); });
                    if (match == box.queue.end())
                        return nullptr;
                }
            } else {
                box.cv.wait(lock);
            }
        }
    }

    void kill(os::PROCESS pid)
    {
        std::lock_guard lock(mutex_);
        auto it = boxes_.find(pid);
        if (it == boxes_.end())
            return;
        it->second->killed = true;
        it->second->cv.notify_all();
    }

    // The size counts the body with its signal number and is raised to hold at least that number.
    // The rest of the body starts as zeros.
    void* alloc(std::size_t size, os::SIGSELECT no)
    {
        size = std::max(size, sizeof(os::SIGSELECT));
        void* raw = ::operator new(sizeof(Meta) + size, std::align_val_t{alignof(Meta)});
        auto* meta = new (raw) Meta{current()};
        // sizeof(Meta) is a multiple of its alignment, so the body right behind it is as well
        // aligned as the header.
        auto* body = reinterpret_cast<unsigned char*>(meta + 1);
        std::memset(body, 0, size);
        std::memcpy(body, &no, sizeof no);
        ++live_;
        return body;
    }

    // Steps back from the body to its header, so it holds only for a pointer that alloc gave out
    // and release has not yet freed.
    static Meta* meta_of(const void* sig)
    {
        return reinterpret_cast<Meta*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(sig))) - 1;
    }

    void release(void* sig)
    {
        if (!sig)
            return;
        Meta* meta = meta_of(sig);
        meta->~Meta();
        ::operator delete(meta, std::align_val_t{alignof(Meta)});
        --live_;
    }

    os::PROCESS current()
    {
        thread_local os::PROCESS self = 0;
        if (self == 0 || !exists(self))
            self = create();
        return self;
    }

    bool exists(os::PROCESS pid)
    {
        std::lock_guard lock(mutex_);
        return boxes_.count(pid) != 0;
    }

    long live() const { return live_; }

private:
    // sel[0] is the count of the signal numbers that follow: {2, 5, 9} admits 5 and 9. A null
    // selector or a count of 0 admits any signal.
    static bool selects(const os::SIGSELECT* sel, const void* sig)
    {
        if (!sel || sel[0] == 0)
            return true;
        const os::SIGSELECT no = os::sig_no(sig);
        return std::find(sel + 1, sel + 1 + sel[0], no) != sel + 1 + sel[0];
    }

    std::mutex mutex_;
    std::map<os::PROCESS, std::unique_ptr<Mailbox>> boxes_;
    os::PROCESS next_pid_ = 0x10001;
    std::atomic<long> live_{0};
};

thread_local os::PROCESS t_bound = 0; // the process a stand-in thread runs as

os::PROCESS self()
{
    return t_bound ? t_bound : Kernel::get().current();
}

} // namespace

struct Process::Shared {
    mutable std::mutex mutex;
    bool finished = false;
    std::exception_ptr failure;
};

// The mailbox is created before the thread starts, so entry can receive at once and others can
// already send to the pid.
Process::Process(std::string name, std::function<void()> entry)
    : name_(std::move(name)), pid_(Kernel::get().create()), shared_(std::make_shared<Shared>())
{
    thread_ = std::thread([pid = pid_, shared = shared_, entry = std::move(entry)] {
        t_bound = pid;
        std::exception_ptr failure;
        try {
            entry();
        } catch (const ProcessEnd&) {
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(shared->mutex);
        shared->finished = true;
        shared->failure = failure;
    });
}

// The order matters: without the kill, the join could wait forever on a blocked receive, and the
// mailbox may go only after the thread has left it. A process that is busy outside receive is not
// interrupted; the join waits for it.
Process::~Process()
{
    kill();
    join();
    Kernel::get().destroy(pid_);
}

void Process::kill() { Kernel::get().kill(pid_); }

void Process::join()
{
    if (thread_.joinable())
        thread_.join();
}

bool Process::finished() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->finished;
}

// Null while the process runs, after a normal return and after an end through ProcessEnd.
std::exception_ptr Process::failure() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->failure;
}

void* receive_for(const os::SIGSELECT* selector, std::chrono::milliseconds limit)
{
    return Kernel::get().receive(self(), selector, &limit);
}

long live_buffers() { return Kernel::get().live(); }

namespace {
std::mutex g_delay_mutex;
Delays g_delays;

void record_delay(u32 ms)
{
    const std::lock_guard lock(g_delay_mutex);
    ++g_delays.calls;
    g_delays.total_ms += ms;
}
} // namespace

Delays delays()
{
    const std::lock_guard lock(g_delay_mutex);
    return g_delays;
}

void reset_delays()
{
    const std::lock_guard lock(g_delay_mutex);
    g_delays = {};
}

} // namespace sim::rtos

namespace os {
using sim::rtos::Kernel;

void* alloc(std::size_t size, SIGSELECT no) { return Kernel::get().alloc(size, no); }

void* receive(const SIGSELECT* selector) { return Kernel::get().receive(sim::rtos::self(), selector, nullptr); }

void send(void* sig, PROCESS to)
{
    // Stamped before the buffer is queued, because from then on the receiver may read or free it.
    Kernel::meta_of(sig)->sender = sim::rtos::self();
    Kernel::get().send(sig, to);
}

PROCESS sender(const void* sig) { return Kernel::meta_of(sig)->sender; }

void free_buf(void* sig) { Kernel::get().release(sig); }

SIGSELECT sig_no(const void* sig)
{
    SIGSELECT no;
    std::memcpy(&no, sig, sizeof no);
    return no;
}

PROCESS current_process() { return sim::rtos::self(); }

void stop(PROCESS pid)
{
    if (pid == sim::rtos::self())
        throw sim::rtos::ProcessEnd{};
    Kernel::get().kill(pid);
    // Stopping another process still ends the call here: the module only ever stops itself.
    throw sim::rtos::ProcessEnd{};
}

void delay_ms(u32 ms)
{
    sim::rtos::record_delay(ms);
}
} // namespace os
