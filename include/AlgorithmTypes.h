// Enumerations shared by every device algorithm and the host.
#pragma once

#include "platform/types.h"

class AlgorithmTypes {
public:
    enum ALGO_TYPE_E : u32 {
        ALGO_TYPE_FLASHALG = 2,
        ALGO_TYPE_VUVARAZ = 5,
    };

    // Operation code carried by a failure report.
    enum DEV_OP_E : u32 {
        OP_ID_CHECK = 0,
        OP_BLANK_CHECK = 1,
        OP_ERASE = 2,
        OP_PROGRAM = 3,
        OP_VERIFY = 5,
        READ = 6,
        OP_BB_DETECT = 7,
        OP_NONE = 25,
    };

    // The question of IsSupported.
    enum ALG_SUPPORT_QUERY_E : u32 {
        ALG_SUPPORT_IMAGE_PAGING = 0,
        ALG_SUPPORT_STRATOFLUX = 2,
    };

    enum OSC_FREQ_E : u32 {
        OSC_FREQ_DEFAULT = 0,
    };

    // Result of BlankCheck, Erase, Program, Verify and Read, for all sockets together.
    enum RESULT_E : u32 {
        RES_OK = 0,
        RES_ABORTED = 1,
        RES_TIMEOUT = 2,
        RES_BLANK_FAIL = 3,
        RES_PROGRAM_FAIL = 6,
        RES_ERASE_FAIL = 10,
        RES_VERIFY_FAIL = 11,
        RES_READ_FAIL = 12,
    };
};

// Kind of host interface; 2 is the one of this programming system.
enum PROG_API_TYPE_E : u32 {
    PROG_API_TYPE_FLASHPROG = 2,
};
