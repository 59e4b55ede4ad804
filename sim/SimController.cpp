/*
 * Models the chip-select registers and the timer as a small bus device. The constructor fills in
 * what board start-up would leave, reads and writes decode the offset to a chip select, and other
 * offsets or widths raise a BusFault.
 */
#include "sim/SimController.h"

#include "platform/strfmt.h"
#include "sim/AddressMap.h"

namespace sim {
namespace {
constexpr u32 kBrValid = 0x1;
constexpr u32 kFlashBase = 0xFE000000; // boot flash, the usual tenant of chip select 0
constexpr u32 kSramBase = 0xFB000000;
constexpr u32 kOrMask = 0xFFFF0000;
constexpr u32 kTimerOffset = addr::TIMER - addr::IMMR;
} // namespace

SimController::SimController(int board_type, u32 wait_states)
{
    const u32 fpga = addr::FPGA_BASE | kBrValid;
    br_[0] = board_type == 2 ? fpga : kFlashBase | kBrValid;
    br_[3] = board_type == 1 ? fpga : kSramBase | kBrValid;
    // The wait states sit from bit 4 up: 3 on the FPGA's chip select gives 0xFFFF0030.
    or_[0] = kOrMask | ((board_type == 2 ? wait_states : 0xF) << 4);
    or_[3] = kOrMask | ((board_type == 1 ? wait_states : 0x2) << 4);
}

u32 SimController::immr() const { return addr::IMMR | 0x0050; } // part number bits below the base

u32 SimController::bus_read(hw::addr_t off, int width)
{
    if (width == 4 && off >= 0x100 && off < 0x140) {
        // Registers come in pairs of 8 bytes, base first and option 4 bytes above: offset 0x11C is
        // chip select 3 with bit 2 set, so or_[3].
        const std::size_t cs = (off - 0x100) / 8;
        return (off & 4) ? or_[cs] : br_[cs];
    }
    // The step is added before the value is returned, so the first read gives 7; the 16-bit count
    // wraps around.
    if (width == 2 && off == kTimerOffset)
        return timer_ += 7; // the timer runs between reads
    throw BusFault(strprintf("controller register 0x%X read with width %d", off, width));
}

void SimController::bus_write(hw::addr_t off, int width, u32 value)
{
    if (width == 4 && off >= 0x100 && off < 0x140) {
        const std::size_t cs = (off - 0x100) / 8;
        ((off & 4) ? or_[cs] : br_[cs]) = value;
        return;
    }
    throw BusFault(strprintf("controller register 0x%X written with width %d", off, width));
}

} // namespace sim
