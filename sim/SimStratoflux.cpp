/*
 * Copies image stream data into the Stratoflux page memory, on a start bit in SX_CTRL or when the
 * stream seeks. SX_BRAM_ADDR says where a load begins and is moved on behind the stored data, so a
 * seek's fill and the loads after it join up. The data arrives at once, while the busy bit shows
 * for two reads of SX_CTRL. An end-of-stream error stays in the control value until the next seek.
 */
#include "sim/SimStratoflux.h"

#include <array>

#include "platform/endian.h"
#include "platform/strfmt.h"
#include "sim/AddressMap.h"
#include "sim/ImageStream.h"
#include "sim/SimFpga.h"

namespace sim {
namespace {
using namespace addr;

constexpr u32 BUSY = 0x400;
constexpr u32 ERR_STREAM_END = 0x800;
constexpr u32 CURRENT_BUFFER = 0x4000;
constexpr u32 START_LOAD = 0x20000;
constexpr u32 READ_ONLY = BUSY | 0x800 | 0x1000 | 0x2000 | CURRENT_BUFFER;
constexpr u32 PAGES_SHIFT = 24;
constexpr u32 PAGES_FIELD = 0x3Fu << PAGES_SHIFT;
constexpr u32 WRAP = 0x800000;
constexpr u32 MUX = 0xC0000000;
constexpr u32 KEPT = PAGES_FIELD | WRAP | MUX;
constexpr u32 BUSY_READS = 2;
constexpr u32 ADDR_IGNORED = 0x7; // low bits of the page-memory address register

constexpr u32 UNIT = ImageStream::UNIT_BYTES;
constexpr u32 FILL = ImageStream::FILL_BYTES;
} // namespace

void SimStratoflux::attach_stream(ImageStream& stream)
{
    // The stream is not owned, and its callback holds this object, so both must live as long as
    // seeks or loads can happen.
    stream_ = &stream;
    stream.on_seek([this] { preload(); });
}

u32 SimStratoflux::control() const
{
    return kept_ | errors_ | (buffer_ ? CURRENT_BUFFER : 0) | (busy_reads_ ? BUSY : 0);
}

u32 SimStratoflux::bus_read(hw::addr_t off, int width)
{
    const hw::addr_t a = SX_BASE + off;
    if (width == 4) {
        if (a == SX_CTRL) {
            // Taken before the countdown, so the read that uses up the last busy count still shows
            // busy.
            const u32 value = control();
            if (busy_reads_)
                --busy_reads_;
            return value;
        }
        if (a == SX_COUNT)
            return count_;
        if (a == SX_COUNT2)
            return count2_;
        if (fpga_.is_stratoflux() && a >= SX_READ_WINDOW && a - SX_READ_WINDOW < SX_PAGE_RAM_BYTES && a % 4 == 0)
            return fpga_.reg(SX_PAGE_RAM + (a - SX_READ_WINDOW));
    }
    throw BusFault(strprintf("Stratoflux block has no %d-byte register at 0x%08X", width, a));
}

void SimStratoflux::bus_write(hw::addr_t off, int width, u32 value)
{
    const hw::addr_t a = SX_BASE + off;
    if (width == 4 && a == SX_COUNT) {
        count_ = value;
        return;
    }
    if (width == 4 && a == SX_COUNT2) {
        count2_ = value;
        return;
    }
    if (width != 4 || a != SX_CTRL)
        throw BusFault(strprintf("Stratoflux block has no writable %d-byte register at 0x%08X", width, a));
    if (value & ~(KEPT | READ_ONLY | START_LOAD))
        throw BusFault(strprintf("Stratoflux engine: no control bit among 0x%08X", value));
    // Must come before load, which takes the wrap bit from kept_.
    kept_ = value & KEPT;
    // The field holds one less than the number of units: 0x03000000 loads four.
    if (value & START_LOAD)
        load(((kept_ & PAGES_FIELD) >> PAGES_SHIFT) + 1);
}

// Returns the byte address after the last word. Both at and n must be multiples of 4.
u32 SimStratoflux::store(u32 at, const u8* bytes, u32 n, bool wrap)
{
    // Only a Stratoflux FPGA loads, and it has the page memory.
    u32* const ram = fpga_.engine().sx_page_ram().data();
    for (u32 i = 0; i < n; i += 4) {
        // Tested before each word, so data that ends exactly at the end of the memory is accepted
        // without wrap.
        if (at >= SX_PAGE_RAM_BYTES) {
            if (!wrap)
                throw BusFault(strprintf("Stratoflux engine loads past the end of its page memory (byte 0x%X) "
                                         "without address wrap",
                                         at));
            at -= SX_PAGE_RAM_BYTES;
        }
        ram[at / 4] = load_be32(bytes + i);
        at += 4;
    }
    return wrap && at == SX_PAGE_RAM_BYTES ? 0 : at;
}

void SimStratoflux::load(u32 units)
{
    if (!fpga_.is_stratoflux())
        throw BusFault(strprintf("FPGA version 0x%X has no Stratoflux engine to load", fpga_.config().version));
    if (busy_reads_)
        throw BusFault("Stratoflux engine: a load started while the last one is busy");
    busy_reads_ = BUSY_READS;
    // The register holds twice the byte address: 0x2408 is byte 0x1204.
    u32 at = (fpga_.reg(SX_BRAM_ADDR) & ~ADDR_IGNORED) / 2;
    if (at % 4)
        throw BusFault(strprintf("Stratoflux engine: load address 0x%X is not a word address", at));
    std::array<u8, UNIT> unit{};
    for (u32 k = 0; k < units; ++k) {
        // A missing stream counts as an ended one. Units already stored stay, and the address
        // moves past those only.
        if (!stream_ || !stream_->load(unit.data(), UNIT)) {
            errors_ |= ERR_STREAM_END;
            break;
        }
        at = store(at, unit.data(), UNIT, (kept_ & WRAP) != 0);
        ++units_;
    }
    fpga_.set_reg(SX_BRAM_ADDR, at * 2);
}

void SimStratoflux::preload()
{
    if (!fpga_.is_stratoflux())
        return;
    // Seeks alternate between the buffers: the first fills from byte 0, the second from FILL.
    buffer_ = seeks_++ % 2;
    errors_ = 0;
    const u32 start = buffer_ * FILL;
    std::array<u8, FILL> fill{};
    if (!stream_->read_ahead(fill.data(), FILL)) {
        errors_ |= ERR_STREAM_END;
        return;
    }
    // The next load goes on right behind the fill. A failed read-ahead leaves the address as it
    // was.
    fpga_.set_reg(SX_BRAM_ADDR, store(start, fill.data(), FILL, false) * 2);
    units_ += FILL / UNIT;
}

} // namespace sim
