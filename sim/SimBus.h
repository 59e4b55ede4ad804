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

    u8 read8(hw::addr_t a) override { return static_cast<u8>(read(a, 1)); }
    u16 read16(hw::addr_t a) override { return static_cast<u16>(read(a, 2)); }
    u32 read32(hw::addr_t a) override { return read(a, 4); }
    void write8(hw::addr_t a, u8 v) override { write(a, 1, v); }
    void write16(hw::addr_t a, u16 v) override { write(a, 2, v); }
    void write32(hw::addr_t a, u32 v) override { write(a, 4, v); }

private:
    struct Range {
        hw::addr_t base;
        hw::addr_t size;
        BusDevice* dev;
        std::string name;
    };
    // Where the last access went. Accesses come in long runs to one device, so that range is
    // tried first.
    struct Hit {
        hw::addr_t base = 0;
        hw::addr_t size = 0;
        BusDevice* dev = nullptr;
        // Whether the access falls wholly inside, at an address aligned to its width.
        bool holds(hw::addr_t a, int width) const
        {
            const auto w = static_cast<u32>(width);
            return a - base < size && size - (a - base) >= w && a % w == 0;
        }
    };

    u32 read(hw::addr_t a, int width)
    {
        if (hit_.holds(a, width))
            return hit_.dev->bus_read(a - hit_.base, width);
        return read_elsewhere(a, width);
    }
    void write(hw::addr_t a, int width, u32 v)
    {
        if (hit_.holds(a, width))
            return hit_.dev->bus_write(a - hit_.base, width, v);
        write_elsewhere(a, width, v);
    }
    // Accesses outside the hit range: the range that holds them becomes the hit range.
    u32 read_elsewhere(hw::addr_t a, int width);
    void write_elsewhere(hw::addr_t a, int width, u32 v);
    void find(hw::addr_t a, int width); // a bus fault where no range holds the access

    std::vector<Range> ranges_;
    Hit hit_;
};

} // namespace sim
