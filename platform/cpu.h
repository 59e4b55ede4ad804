// Services of the controller's processor that the module uses directly: its special-purpose
// registers and the masking of external interrupts around timing-critical bus sequences.
#pragma once

#include "platform/types.h"

namespace cpu {

// Reads special-purpose register n. The processor answers through a handler that the
// simulated controller installs; without one every register reads 0.
u32 spr_read(u32 n);

using SprHandler = u32 (*)(u32 n);
void set_spr_handler(SprHandler h);

// Masks external interrupts for its lifetime. Nesting is allowed; the count can be observed so
// that the simulated hardware can check which bus cycles ran masked.
class IrqGuard {
public:
    IrqGuard();
    ~IrqGuard();
    IrqGuard(const IrqGuard&) = delete;
    IrqGuard& operator=(const IrqGuard&) = delete;
};
bool irq_masked();

} // namespace cpu
