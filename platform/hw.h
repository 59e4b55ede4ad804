// The hardware seam. The controller reaches the programmer's FPGA and its own memory
// controller through memory-mapped registers in a 32-bit address space. Here every such
// register is a handle holding its 32-bit address; reads and writes go through one bus
// interface, which the simulated programmer implements. A read of a data port is a bus cycle
// with side effects, exactly as on the hardware.
#pragma once

#include <span>

#include "platform/types.h"

namespace hw {

using addr_t = u32;

class Bus {
public:
    virtual ~Bus() = default;
    virtual u8 read8(addr_t a) = 0;
    virtual u16 read16(addr_t a) = 0;
    virtual u32 read32(addr_t a) = 0;
    virtual void write8(addr_t a, u8 v) = 0;
    virtual void write16(addr_t a, u16 v) = 0;
    virtual void write32(addr_t a, u32 v) = 0;
    // 16-bit writes of each value to one address in turn: a transfer through a data port. A
    // bus that takes the whole run at once takes it exactly as those writes.
    virtual void write16_each(addr_t a, std::span<const u8> values) { write_cycles(*this, a, values); }
    virtual void write16_each(addr_t a, std::span<const u16> values) { write_cycles(*this, a, values); }
    // For each value in turn, a 16-bit write of it to `to` and then a 16-bit read of `from`; the
    // reads ORed together: a compare of data against what a port reads.
    virtual u16 write_read16_each(addr_t to, addr_t from, std::span<const u8> values)
    {
        return write_read_cycles(*this, to, from, values);
    }
    virtual u16 write_read16_each(addr_t to, addr_t from, std::span<const u16> values)
    {
        return write_read_cycles(*this, to, from, values);
    }

private:
    template <class V>
    static void write_cycles(Bus& bus, addr_t a, std::span<const V> values)
    {
        for (const V v : values)
            bus.write16(a, v);
    }
    template <class V>
    static u16 write_read_cycles(Bus& bus, addr_t to, addr_t from, std::span<const V> values)
    {
        u16 read = 0;
        for (const V v : values) {
            bus.write16(to, v);
            read = static_cast<u16>(read | bus.read16(from));
        }
        return read;
    }
};

// The bus the module's register accesses go to. Attaching null detaches.
void attach(Bus* bus);

namespace detail {
extern Bus* attached;
[[noreturn]] void no_bus();
} // namespace detail

inline Bus& bus()
{
    if (!detail::attached)
        detail::no_bus();
    return *detail::attached;
}

template <class T>
struct Access;
template <>
struct Access<u8> {
    static u8 read(addr_t a) { return bus().read8(a); }
    static void write(addr_t a, u8 v) { bus().write8(a, v); }
};
template <>
struct Access<u16> {
    static u16 read(addr_t a) { return bus().read16(a); }
    static void write(addr_t a, u16 v) { bus().write16(a, v); }
};
template <>
struct Access<u32> {
    static u32 read(addr_t a) { return bus().read32(a); }
    static void write(addr_t a, u32 v) { bus().write32(a, v); }
};

// A register (or an array of registers) of width T at a bus address. A default handle is
// "no register" and compares equal to null.
template <class T>
class Reg {
public:
    constexpr Reg() = default;
    constexpr explicit Reg(addr_t address) : addr_(address), valid_(true) {}

    T read() const { return Access<T>::read(addr_); }
    void write(T v) const { Access<T>::write(addr_, v); }
    // Each value written in turn (a data port of 16 bits).
    template <class V>
    void write_each(std::span<const V> values) const
        requires(sizeof(T) == 2)
    {
        bus().write16_each(addr_, values);
    }
    void set_bits(T bits) const { write(static_cast<T>(read() | bits)); }
    void clear_bits(T bits) const { write(static_cast<T>(read() & ~bits)); }

    // The i-th register of that width after this one.
    constexpr Reg at(u32 i) const { return Reg(addr_ + i * static_cast<u32>(sizeof(T))); }
    constexpr addr_t address() const { return addr_; }
    constexpr explicit operator bool() const { return valid_; }

private:
    addr_t addr_ = 0;
    bool valid_ = false;
};

// For each value in turn, writes it to `to` and reads `from`: the reads ORed together.
template <class V>
u16 write_read_each(Reg<u16> to, Reg<u16> from, std::span<const V> values)
{
    return bus().write_read16_each(to.address(), from.address(), values);
}

using Reg8 = Reg<u8>;
using Reg16 = Reg<u16>;
using Reg32 = Reg<u32>;

} // namespace hw
