// The controller's own internal registers: the memory controller's chip-select base and
// option registers (which chip select reaches the FPGA, with how many wait states) and the
// 16-bit timer counter. Special-purpose register 638 tells where the block is.
#pragma once

#include <array>

#include "sim/SimBus.h"

namespace sim {

class SimController : public BusDevice {
public:
    // Board type 1: the FPGA on chip select 3; type 2: on chip select 0; 0: on neither.
    explicit SimController(int board_type = 1, u32 wait_states = 3);

    u32 bus_read(hw::addr_t offset, int width) override;
    void bus_write(hw::addr_t offset, int width, u32 value) override;

    u32& base_register(int cs) { return br_[static_cast<std::size_t>(cs)]; }
    u32& option_register(int cs) { return or_[static_cast<std::size_t>(cs)]; }
    u32 immr() const;

private:
    std::array<u32, 8> br_{};
    std::array<u32, 8> or_{};
    u16 timer_ = 0;
};

} // namespace sim
