// The Stratoflux engine of the Stratoflux FPGAs (versions 0xF112 and 0xF117): it loads the host's
// mass-storage image stream (ImageStream.h) into the FPGA's Stratoflux page memory in units of
// 512 bytes, from where the page state machine programs or compares pages (SimPageEngine.h).
//
// Registers (32-bit, at fixed addresses; the block is there on every FPGA version, because the
// page state machine's switches write its multiplexer bits on all of them):
//   0xFA800218 control and status:
//     0x400 busy, read-only: a load shows busy for two reads of this register, then done;
//     0x800 error, read-only: a load or a seek's pre-load ran past the end of the stream; it
//       stays set until the next seek (0x1000 and 0x2000, the other error flags, are never set);
//     0x4000 current buffer, read-only: which of the two pre-load buffers the last seek filled;
//     0x20000 starts a load of (pages field + 1) units; reads as 0;
//     bits 24..29 pages per load - 1, 0x800000 address wrap, bits 30..31 page-memory
//       multiplexer: kept.
//     Writes to the read-only bits are ignored; any other bit is a fault (BusFault).
//   0xFA800228, 0xFA800240 byte counts: kept.
//   0xFA824000 read window of the page memory (0x4800 bytes).
// The page-memory address register (FPGA base + 0x250, among the state machine's registers)
// holds twice the byte address at which the next load writes; bits 0..2 are not part of it.
// A load writes its units there as the page memory holds bytes (the first byte of a word in bits
// 31..24) and advances the address; with address wrap it wraps at the end of the page memory,
// without it a load past the end is a fault. A load started while one is busy is a fault.
//
// A seek of the stream pre-loads one fill (16 units) into a pre-load buffer: bytes 0..0x1FFF of
// the page memory (current buffer 0) or 0x2000..0x3FFF (current buffer 1), the one the previous
// seek did not fill (the first seek: buffer 0). The load address is then the end of that fill
// and the error flags are clear. On an FPGA without the engine a seek loads nothing and starting
// a load is a fault.
#pragma once

#include "platform/hw.h"
#include "platform/types.h"
#include "sim/SimBus.h"

namespace sim {

class SimFpga;
class ImageStream;

class SimStratoflux : public BusDevice {
public:
    explicit SimStratoflux(SimFpga& fpga) : fpga_(fpga) {}

    u32 bus_read(hw::addr_t offset, int width) override;
    void bus_write(hw::addr_t offset, int width, u32 value) override;

    // The stream the engine loads from; its seeks pre-load through this engine.
    void attach_stream(ImageStream& stream);
    // Units of 512 bytes loaded from the stream so far, pre-loads included.
    u64 units_loaded() const { return units_; }

private:
    void preload();
    void load(u32 units);
    // `bytes` (whole words) into the page memory from byte address `at`; answers the address
    // after them.
    u32 store(u32 at, const u8* bytes, u32 n, bool wrap);
    u32 control() const;

    SimFpga& fpga_;
    ImageStream* stream_ = nullptr;
    u32 kept_ = 0;       // pages per load, address wrap, multiplexer
    u32 errors_ = 0;
    u32 buffer_ = 0;     // the current pre-load buffer
    u32 seeks_ = 0;
    u32 busy_reads_ = 0;
    u32 count_ = 0, count2_ = 0;
    u64 units_ = 0;
};

} // namespace sim
