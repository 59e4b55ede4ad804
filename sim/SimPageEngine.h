// The page state machine of the accelerated and Stratoflux FPGAs: its registers, its memories,
// and the program and compare transfers that it runs on the NAND bus of the four sockets.
//
// Registers (32-bit, at their fixed offsets from the FPGA base):
//   0x80 control and status. Bits 0..7 status: 0 idle, bit 0 busy, bit 4 + i socket index i
//        failed. 0x100 starts a program transfer, 0x200 and 0x400 a compare transfer (the two
//        compare modes compare alike here); the start bits read as 0. 0x10000 holds the machine
//        in reset while it is set: status, compare result, bit-error summary and records read 0.
//        0x20000 data-input select, kept (both inputs read the page memory described below).
//        Writes to the status bits are ignored (read-modify-write cycles give them back).
//   0x84 configuration: bits 0..2 address cycles (1 to 5), 0x10 a read is confirmed with 0x30,
//        0x20 interleaved verify, 0x300 8-bit bus or 0x400 16-bit bus, bits 12..14 wait states.
//   0x88 transfer length: bits 0..15 bus words; bit 29 the second half: address set 2 and the
//        spare place of the page memory. The spare place is where the FPGA has it (below); the
//        offset that the module writes with bit 29 (bits 16 and up) is not interpreted.
//   0x8C compare result, read-only: bit i = socket index i differed.
//   0x90, 0x94, 0x98 data-switch, pin-switch and pin-mode: kept. A transfer needs the data lines:
//        starting one while the data-switch register is 0 is a fault.
//   0xA4 bit-error summary, read-only (below).
//   0xAC busy-wait delay, 0xB0 page-memory offset (bus words), 0x250 Stratoflux page-memory
//        address: kept.
//
// Memories (32-bit words; the first byte of a word is its bits 31..24, as the big-endian
// controller writes them):
//   0x10000 page memory and 0x14000 second page memory, 2048 words each; 0x12000 address memory,
//   16 words: set 1 in words 0..4, set 2 in words 8..12, word k = address cycle k with socket
//   index i's byte in bits 8i..8i+7; 0x16000 bit-error records, 256 words, read-only (versions
//   0xF116 and 0xF117); 0x18000 Stratoflux page memory, 0x4800 bytes (versions 0xF112, 0xF117).
//
// Where a transfer takes its page: on a Stratoflux FPGA from the Stratoflux page memory at the
// page-memory offset (wrapping at its end); otherwise from the page memory, or for the second
// half from the second page memory (revision 4 or more) or page memory + 0x1000 bytes. A bus
// word is one byte on an 8-bit bus, two bytes (first byte high) on a 16-bit bus.
//
// A transfer runs on every socket in use, on the dies whose chip enable is low, as the gang
// cycles do. The status shows busy for two reads of the control register, then the outcome:
//   program: 0x80, the address cycles of the set, the page, 0x10; wait for the ready line (a
//     device that stays busy times out: its bit 4 + i); 0x70 and one status read: the fail bit
//     or write protection sets the socket's bit 4 + i. With interleaved verify the page is then
//     read back (a timeout sets bit 4 + i) and compared as below: a difference shows in the
//     compare result and the bit-error counts as it does for a compare transfer, so that the
//     module can weigh it against its verify budgets.
//   compare: 0x00, the address cycles, 0x30 when configured; wait for ready (a timeout sets bit
//     4 + i and the socket is not compared); the words are read and compared with the page under
//     the compare-mask register (bits set take no part; an 8-bit bus compares bits 0..7). Bit i
//     of the compare result marks a socket with bit errors. FPGAs with the record memory count
//     them in byte i of the summary (up to 255) and write one record per word position that
//     differs in some socket: position in bits 16..31, socket i's bit errors in bits 4i..4i+3
//     (up to 15), at most 256 records; the others count them in bits 4i..4i+3 (up to 15).
// Each cycle counts towards the socket's engine cycles (its device time at the FPGA's speed).
#pragma once

#include <array>
#include <map>
#include <optional>
#include <vector>

#include "platform/hw.h"
#include "platform/types.h"
#include "sim/AddressMap.h"

namespace sim {

class SimFpga;
struct FpgaConfig;

class SimPageEngine {
public:
    SimPageEngine(SimFpga& fpga, const FpgaConfig& config);
    // The memory slices (and the FPGA's bus window) point into the engine's own memories.
    SimPageEngine(const SimPageEngine&) = delete;
    SimPageEngine& operator=(const SimPageEngine&) = delete;

    // Whether the address is one of the machine's registers or memory words on this FPGA.
    bool claims(hw::addr_t address) const;
    // A bus access; false, with nothing done, when the address is not the machine's.
    bool read(hw::addr_t address, int width, u32& value)
    {
        if (u32* w = memory_word(address, width, false)) {
            value = *w;
            return true;
        }
        return read_register(address, width, value);
    }
    bool write(hw::addr_t address, int width, u32 value)
    {
        if (u32* w = memory_word(address, width, true)) {
            *w = value;
            return true;
        }
        return write_register(address, width, value);
    }
    // Content without the side effects of a bus access.
    u32 peek(hw::addr_t address) const;
    void poke(hw::addr_t address, u32 value);

    u64 cycles(int socket) const { return cycles_[static_cast<std::size_t>(socket)]; }
    const std::vector<u32>& sx_page_ram() const { return sx_page_ram_; }
    // The Stratoflux page memory to load into (the Stratoflux engine's loads).
    std::vector<u32>& sx_page_ram() { return sx_page_ram_; }

    // A memory of the machine, by its first address.
    struct Memory {
        hw::addr_t base = 0;
        u32* words = nullptr; // the memory's words, which the engine keeps
        u32 size = 0;         // in words
        bool read_only = false;
    };
    // The memories lie from addr::PAGE_RAM on in slices of the address space, each from a slice
    // boundary, no two in one slice: an address finds its memory by indexing. A memory longer
    // than a slice takes several.
    static constexpr u32 kSliceShift = 13;
    static constexpr std::size_t kSlices = (addr::FPGA_BASE + addr::FPGA_SIZE - addr::PAGE_RAM) >> kSliceShift;
    // The memory that holds the address; null where none does.
    const Memory* memory(hw::addr_t address) const
    {
        const hw::addr_t rel = address - addr::PAGE_RAM;
        if (address < addr::PAGE_RAM || (rel >> kSliceShift) >= kSlices)
            return nullptr;
        const Memory& m = slices_[rel >> kSliceShift];
        return (address - m.base) / 4 < m.size ? &m : nullptr;
    }

    // The last transfer started, as the machine understood it.
    struct Transfer {
        bool program;
        bool compare_mode; // control bit 0x200 (true) or 0x400 (false)
        u32 words;
        bool second_half;
    };
    const std::optional<Transfer>& last_transfer() const { return last_; }

private:
    u32* memory_word(hw::addr_t address, int width, bool write)
    {
        const Memory* m = memory(address);
        if (!m)
            return nullptr;
        if (width != 4 || (write && m->read_only))
            memory_fault(address, width, write);
        return &m->words[(address - m->base) / 4];
    }
    [[noreturn]] void memory_fault(hw::addr_t address, int width, bool write) const;
    bool read_register(hw::addr_t address, int width, u32& value);
    bool write_register(hw::addr_t address, int width, u32 value);
    u32& reg(hw::addr_t address) { return regs_.at(address); }
    u32 reg(hw::addr_t address) const { return regs_.at(address); }
    u32 control() const;
    void write_control(u32 value);
    void clear_results();
    void start(bool program, bool compare_mode);
    // The bus words of a transfer's page, from the page memory place it starts at.
    std::vector<u16> page(bool second_half, u32 words, u32 bytes_per_word) const;
    u8 address_byte(bool second_half, u32 cycle, int socket) const;
    void send_address(int socket, u32 cycles, bool second_half);
    // Programs the page (and with interleaved verify reads it back into `errors`); false when
    // the socket failed or timed out.
    bool program_socket(int socket, const std::vector<u16>& page, u32 cycles, bool second_half,
                        std::vector<u8>& errors, bool& differs);
    void read_command(int socket, u32 cycles, bool second_half);
    // Reads the page back and compares it; per word position the socket's bit errors, and
    // whether there are any.
    bool compare_socket(int socket, const std::vector<u16>& page, std::vector<u8>& errors);
    void record_bit_errors(const std::array<std::vector<u8>, 4>& errors, u32 words);

    SimFpga& fpga_;
    const bool present_;
    const bool records_;
    const bool stratoflux_;
    const u32 revision_;
    std::map<hw::addr_t, u32> regs_;
    u32 ctrl_bits_ = 0; // reset and input select
    u32 status_ = 0;
    u32 outcome_ = 0;
    u32 busy_reads_ = 0;
    std::vector<u32> page_ram_, addr_ram_, page_ram2_, err_records_, sx_page_ram_;
    std::array<Memory, kSlices> slices_{};
    std::array<u64, 4> cycles_{};
    std::optional<Transfer> last_;
};

} // namespace sim
