/*
 * Runs the module as an operating-system process that swaps the host's interface for the algorithm
 * object. The first START delivers the ProgAPI pointer, and its reply carries the object back.
 * From then on the loop answers STOP by destroying the object and sending the same signal number
 * back.
 */
#include "core/lm_main.h"

#include <memory>

#include "platform/debug.h"

namespace {
// A received signal buffer, released when the handling of it ends (also when an error unwinds).
struct FreeBuf {
    void operator()(void* sig) const { os::free_buf(sig); }
};
using Received = std::unique_ptr<void, FreeBuf>;
} // namespace

const ProcessDescriptor lm_process = {"lm_alg_main", lm_alg_main, 4000, 13};

void lm_alg_main()
{
    LmAlgInit();
    // LmAlgInit serves signals forever; should it ever return, the process ends itself.
    dbgprintf("lm_alg_main: stopping (..\\main line 143)\n");
    os::stop(os::current_process());
}

void LmAlgInit()
{
    // The first element counts the signal numbers that follow; a count of 0 accepts any signal.
    static const os::SIGSELECT start_sel[] = {1, SIG_START};
    static const os::SIGSELECT any_sel[] = {0};

    KXAlgorithm* alg = AlgoCreate();
    if (!alg) {
        dbgprintf("LmAlgInit():  Unable to create algorithm.\n");
    } else {
        Received start(os::receive(start_sel));
        dbgprintf("LmAlgInit():  Received ptr to ProgAPI\n");
        // Set before the reply goes out, so the host never holds an object without its interface.
        alg->ProgApiPtrSet(static_cast<StartSignal*>(start.get())->prog_api);
        auto* reply = os::alloc_signal<StartReply>(SIG_START);
        reply->alg = alg;
        os::send(reply, os::sender(start.get()));
        dbgprintf("LmAlgInit():  Sent ptr to KXAlgorithm.\n");
    }

    for (;;) {
        Received sig(os::receive(any_sel));
        if (os::sig_no(sig.get()) == SIG_STOP) {
            // A repeated STOP finds alg null and is still answered.
            if (alg) {
                KXAlgorithm::AlgorithmDestruct(alg);
                alg = nullptr;
            }
            auto* reply = os::alloc_signal<StopSignal>(SIG_STOP);
            os::send(reply, os::sender(sig.get()));
        } else {
            dbgprintf("LmAlgInit(): Received unknown signal\n");
        }
    }
}
