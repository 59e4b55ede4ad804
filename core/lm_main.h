// The module's process and its start/stop protocol with the host.
#pragma once

#include "FlashProgAPI.h"
#include "KXAlgorithm.h"
#include "platform/os.h"

inline constexpr os::SIGSELECT SIG_START = 3;
inline constexpr os::SIGSELECT SIG_STOP = 4;

// START (host to module): the host interface. The reply carries the algorithm's root part.
struct StartSignal {
    os::SIGSELECT sig_no;
    ProgAPI* prog_api;
};
struct StartReply {
    os::SIGSELECT sig_no;
    KXAlgorithm* alg;
};
// STOP (host to module) and its reply carry only the number.
struct StopSignal {
    os::SIGSELECT sig_no;
};

// Entry of the module's process "lm_alg_main".
void lm_alg_main();
// Creates the algorithm object and serves START and STOP; does not return.
void LmAlgInit();
// The device unit's factory: the algorithm object's root part, or NULL.
KXAlgorithm* AlgoCreate();

// The process table entry of the module.
struct ProcessDescriptor {
    const char* name;
    void (*entry)();
    u32 stack_size;
    u32 priority;
};
extern const ProcessDescriptor lm_process;
