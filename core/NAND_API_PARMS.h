// Parameters of the FPGA's page state machine, filled by the NAND algorithm from its device
// description and handed to the bus access layer when the state machine is set up.
#pragma once

#include "platform/types.h"

struct NAND_API_PARMS {
    u32 PageSize;        // bus words per page, main + spare
    u32 NumAddrBytes;    // address cycles of a page address: 3, 4 or 5
    u32 DataWidth;       // bus width in bits, 8 or 16
    u32 WaitStates;      // FPGA access wait states, 0 to 7
    bool TwoByteReadCmd; // a read is 0x00 ... 0x30
    u32 uSdelayBusyPoll; // delay before the first busy check, microseconds
};
