// The controller's address space in the simulation: devices mapped at address ranges. An access
// outside every range is a bus fault, raised as an exception so that a wrong address fails the
// test that made it.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/hw.h"

namespace sim {

struct BusFault : std::logic_error {
    using std::logic_error::logic_error;
};

// A device on the bus; offsets are relative to its base. Width is 1, 2 or 4 bytes.
class BusDevice {
public:
    virtual ~BusDevice() = default;
    virtual u32 bus_read(hw::addr_t offset, int width) = 0;
    virtual void bus_write(hw::addr_t offset, int width, u32 value) = 0;
};

class SimBus : public hw::Bus {
public:
    void map(hw::addr_t base, hw::addr_t size, BusDevice* device, std::string name);
    void unmap(BusDevice* device);

    u8 read8(hw::addr_t a) override { return static_cast<u8>(access(a, 1).dev->bus_read(a - hit_base_, 1)); }
    u16 read16(hw::addr_t a) override { return static_cast<u16>(access(a, 2).dev->bus_read(a - hit_base_, 2)); }
    u32 read32(hw::addr_t a) override { return access(a, 4).dev->bus_read(a - hit_base_, 4); }
    void write8(hw::addr_t a, u8 v) override { access(a, 1).dev->bus_write(a - hit_base_, 1, v); }
    void write16(hw::addr_t a, u16 v) override { access(a, 2).dev->bus_write(a - hit_base_, 2, v); }
    void write32(hw::addr_t a, u32 v) override { access(a, 4).dev->bus_write(a - hit_base_, 4, v); }

private:
    struct Range {
        hw::addr_t base;
        hw::addr_t size;
        BusDevice* dev;
        std::string name;
    };
    const Range& access(hw::addr_t a, int width);

    std::vector<Range> ranges_;
    hw::addr_t hit_base_ = 0;
};

} // namespace sim
