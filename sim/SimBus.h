// The controller's address space in the simulation: devices mapped at address ranges. An access
// outside every range is a bus fault, raised as an exception so that a wrong address fails the
// test that made it.
#pragma once

#include <span>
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
    // 16-bit writes of each value to one offset in turn, exactly as bus_write would take them.
    virtual void bus_write16_each(hw::addr_t offset, std::span<const u16> values)
    {
        for (const u16 v : values)
            bus_write(offset, 2, v);
    }
    // For each value in turn, a 16-bit write of it to offset `to` and a 16-bit read of offset
    // `from`, the reads ORed together, exactly as bus_write and bus_read would take them.
    virtual u16 bus_write_read16_each(hw::addr_t to, hw::addr_t from, std::span<const u16> values)
    {
        u16 read = 0;
        for (const u16 v : values) {
            bus_write(to, 2, v);
            read = static_cast<u16>(read | bus_read(from, 2));
        }
        return read;
    }

    // Plain memory words in the device's range, which a 4-byte access reads (and, where
    // writable, writes) in place with nothing else to do: the bus takes such an access itself,
    // without calling the device. A device opens its window where its own handling of an access
    // found such memory, and closes it where accesses there must come to it again.
    struct Window {
        hw::addr_t first = 0; // the offset of words[0]
        hw::addr_t bytes = 0; // 0: no window
        u32* words = nullptr;
        bool writable = false;
        u64 taken = 0; // accesses the bus took in place
    };

protected:
    Window window_;

private:
    friend class SimBus;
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
    void write16_each(hw::addr_t a, std::span<const u8> values) override;
    void write16_each(hw::addr_t a, std::span<const u16> values) override;
    u16 write_read16_each(hw::addr_t to, hw::addr_t from, std::span<const u8> values) override;
    u16 write_read16_each(hw::addr_t to, hw::addr_t from, std::span<const u16> values) override;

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
        if (!hit_.holds(a, width))
            return read_elsewhere(a, width);
        const hw::addr_t off = a - hit_.base;
        BusDevice::Window& w = hit_.dev->window_;
        if (width == 4 && off - w.first < w.bytes) {
            ++w.taken;
            return w.words[(off - w.first) / 4];
        }
        return hit_.dev->bus_read(off, width);
    }
    void write(hw::addr_t a, int width, u32 v)
    {
        if (!hit_.holds(a, width))
            return write_elsewhere(a, width, v);
        const hw::addr_t off = a - hit_.base;
        BusDevice::Window& w = hit_.dev->window_;
        if (width == 4 && w.writable && off - w.first < w.bytes) {
            ++w.taken;
            w.words[(off - w.first) / 4] = v;
            return;
        }
        hit_.dev->bus_write(off, width, v);
    }
    // Accesses outside the hit range: the range that holds them becomes the hit range.
    u32 read_elsewhere(hw::addr_t a, int width);
    void write_elsewhere(hw::addr_t a, int width, u32 v);
    void find(hw::addr_t a, int width); // a bus fault where no range holds the access

    std::vector<Range> ranges_;
    Hit hit_;
};

} // namespace sim
