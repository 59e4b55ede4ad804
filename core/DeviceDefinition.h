// A device definition: the records one build of the module is made for. The build's own
// definition is the device unit's; tests may build smaller ones of the same shape.
#pragma once

#include "DevParms.h"

struct DeviceDefinition {
    DEVPARMS* parms;
    DEVPINS* pins;
    DEVSECTORS* sects;
    VuvArazParamsPins* alg;
    const NAND_OTP_Info* otp;  // NULL: no OTP area
    const NandDieInfo* dies;   // NULL: one die, built by Initialize
};

// The records of this build's device (a 2-Gbit NAND in a 48-pin TSOP).
DeviceDefinition build_device();
