// The least device time that the work a device did could have taken under the timing model:
// every page read, page program and block erase at its busy time, with only the command and
// address cycles it needs (at the cycle time given: the fastest the FPGA can drive), one status read after each program and erase, and every data word
// that was moved. Bus time beyond that (status polls, resets, ID reads, repeated commands) is
// what the job's device time has above this least time.
#pragma once

#include "sim/SimNand.h"

namespace nandjob {

u64 least_device_time_ns(const sim::NandUsage& usage, const sim::NandGeometry& geometry, const sim::NandTiming& timing);

} // namespace nandjob
