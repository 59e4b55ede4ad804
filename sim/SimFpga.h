// The programmer's FPGA as the module sees it: the registers the host hands out addresses for.
#pragma once

#include <map>

#include "sim/SimBus.h"

namespace sim {

struct FpgaConfig {
    u32 populated = 0xF;     // socket-index mask of sockets in use
    u32 version = 0xF117;    // version register bits 0..15
    u32 revision = 0;        // version register bits 24..31
};

class SimFpga : public BusDevice {
public:
    explicit SimFpga(const FpgaConfig& config = {});

    u32 bus_read(hw::addr_t offset, int width) override;
    void bus_write(hw::addr_t offset, int width, u32 value) override;

    // A register's current content, by its absolute address.
    u32 reg(hw::addr_t address) const;
    void set_reg(hw::addr_t address, u32 value);
    const FpgaConfig& config() const { return config_; }

private:
    FpgaConfig config_;
    std::map<hw::addr_t, u32> regs_; // by offset
};

} // namespace sim
