// The programmer's FPGA as the module sees it: its registers, and the NAND bus of the four
// sockets that it drives in software bus cycles.
//
// Registers keep what the module writes and read it back, except these:
//   - the version register and the socket control register are read-only; the socket control
//     register shows in bits 12..15 the sockets in use: populated and active in the host;
//   - the read-back registers (read-only) hold the word last read from each socket;
//   - the gang data port: a write is one bus cycle to every selected socket, a read one read
//     cycle from every selected socket that answers the mask of sockets whose word differs
//     from the expected value in a bit that is clear in the compare-mask register;
//   - the single-socket data window (read-only): one read cycle from the first selected socket.
//
// A socket is selected when it is in use; its dies see a cycle while their chip enable is low.
// The chip enable of a die wired to pin code 8 is, in legacy pin mode (NAND mode bit 0x10),
// bus-control bit i of socket index i (low active); every other chip enable is the host's pin
// level. The bus-control bit (pin - 0xA0) of the adapter's CLE and ALE pins makes a write a
// command or an address cycle; with neither set it is a data cycle.
//
// What each socket gets from a gang write: the data-bus mask register chooses, bit by bit, the
// socket's own value register (bit set) or the value written (bit clear). In a gang read the
// expected value is the compare-value register, or with NAND mode bit 0x08 the socket's own
// value register.
//
// Choices of this simulation where the hardware is not described:
//   - the data port delivers an 8-bit device's byte in bits 7..0 and 0 in bits 15..8, as the
//     table read-backs and page checks of the schemes expect (a blank byte reads 0x00FF); a
//     socket without a selected die, or without a device, reads 0xFFFF (the bus pulled up);
//   - while I/O control bit 0x40 is set, the gang data port sets or samples the data pins only:
//     no device sees a cycle, a read answers 0;
//   - a gang cycle with CLE and ALE both asserted, a read with either asserted, and any access
//     to an address or width that has no register are faults (BusFault);
//   - the pin select register (offset 0xA0) exists on every version: the pin set-up writes it;
//   - the page state machine, its registers and memories exist on the accelerated and Stratoflux
//     versions only (sim/SimPageEngine.h); the bit-error record memory exists on versions 0xF116
//     and 0xF117, the Stratoflux page memory on 0xF112 and 0xF117;
//   - a stuck-at fault (`stick`) makes chosen bits of any FPGA register or memory word read a
//     fixed value, whatever is written; the register and memory self-tests and the reset checks
//     are tested with it.
#pragma once

#include <array>
#include <map>
#include <span>
#include <vector>

#include "FlashProgAPI.h"
#include "sim/SimBus.h"
#include "sim/SimNand.h"
#include "sim/SimPageEngine.h"
#include "sim/SimStratoflux.h"

namespace sim {

class SimHost;

struct FpgaConfig {
    u32 populated = 0xF;     // socket-index mask of sockets in use
    u32 version = 12;        // version register bits 0..15 (a standard FPGA: software cycles only)
    u32 revision = 0;        // version register bits 24..31
    u32 cle_pin = PIN_CLE;   // the adapter's CLE and ALE lines
    u32 ale_pin = PIN_ALE;
};

// A die in a socket and the pin code of its chip enable.
struct FpgaDie {
    SimNand* nand;
    u32 ce_pin;
};

class SimFpga : public BusDevice {
public:
    // The registers of every FPGA version lie at offsets below this one; the page state
    // machine's lie above.
    static constexpr hw::addr_t kOwnSpan = 0xA4;

    explicit SimFpga(const FpgaConfig& config = {});

    u32 bus_read(hw::addr_t offset, int width) override;
    void bus_write(hw::addr_t offset, int width, u32 value) override;
    void bus_write16_each(hw::addr_t offset, std::span<const u16> values) override;
    u16 bus_write_read16_each(hw::addr_t to, hw::addr_t from, std::span<const u16> values) override;

    // The Stratoflux engine's register block (sim/SimStratoflux.h), to be mapped at addr::SX_BASE.
    SimStratoflux& stratoflux() { return sx_; }

    // Socket states and pin levels come from the host; without one every populated socket is
    // active and every host pin is high.
    void attach_host(const SimHost* host) { host_ = host; }
    void attach_socket(int index, std::vector<FpgaDie> dies);

    // A register's current content, by its absolute address (0 where nothing is kept).
    u32 reg(hw::addr_t address) const;
    // Sets a register or memory word that keeps what is written; std::out_of_range elsewhere.
    void set_reg(hw::addr_t address, u32 value);
    const FpgaConfig& config() const { return config_; }
    u32 sockets_in_use() const;
    // Software bus cycles that reached the socket (its bus time), the cycles the page state
    // machine made on it, and register accesses of any kind.
    u64 cycles(int socket) const;
    u64 engine_cycles(int socket) const { return engine_.cycles(socket); }
    u64 accesses() const { return accesses_ + window_.taken; }

    SimPageEngine& engine() { return engine_; }
    // Stuck-at fault: the bits of `mask` at `address` read as those of `value`.
    void stick(hw::addr_t address, u32 mask, u32 value);

    bool has_state_machine() const;
    bool has_error_records() const;
    bool is_stratoflux() const;

private:
    friend class SimPageEngine;
    // The NAND bus lines a cycle asserts; both CLE and ALE make a gang cycle a fault.
    enum class Line { Data, Command, Address, CommandAndAddress };

    // A die whose chip enable is low, in a socket.
    struct Selected {
        SimNand* nand;
        u32 socket;
    };

    u32 own(hw::addr_t address) const;        // the slot of an own register, by absolute address
    void store(hw::addr_t offset, u32 value); // into the slot of an own register
    u32 read_register(hw::addr_t offset, int width);
    u32 stuck_bits(hw::addr_t offset, u32 value) const; // a read with the stuck-at faults
    // Accesses to no register of every version: the page state machine's, or faults.
    u32 read_elsewhere(hw::addr_t offset, int width);
    void write_elsewhere(hw::addr_t offset, int width, u32 value);
    // Lets the bus take 4-byte accesses to the state machine memory at the offset in place.
    void open_window(hw::addr_t offset, int width);
    [[noreturn]] void no_register(hw::addr_t offset, int width) const;
    [[noreturn]] void read_only(hw::addr_t offset) const;

    bool chip_enabled(int socket, const FpgaDie& die) const;
    std::vector<Selected> enabled_dies(int socket) const;
    // One read cycle of dies of a socket: the word they drive; 0xFFFF without a die.
    static u16 read_cycle(std::span<const Selected> dies);
    // The NAND lines of one socket: a cycle reaches its dies whose chip enable is low; a read
    // answers the bits they drive; ready while no such die is busy.
    void lines_cycle(int socket, Line line, u16 word);
    u16 lines_read(int socket);
    bool lines_ready(int socket) const;

    // The dies that a gang cycle reaches: those of the sockets in use whose chip enable is low,
    // in socket order (a socket's dies one after another). It changes only with the sockets in
    // use, the legacy chip-enable mode and bits, and the host's pin levels; so it is kept, and
    // taken anew when the sockets in use or those registers differ from when it was taken, and
    // at every cycle while a die's chip enable is a host pin (the host does not tell when a pin
    // changes).
    const std::vector<Selected>& selected_dies(u32 in_use);
    void select_dies(u32 in_use);
    // A gang cycle counts towards every socket in use: the cycles made with a selection are
    // counted for it, and added to its sockets' counts when it is taken anew.
    void count_selection_cycles();

    // What socket `socket` gets of a gang write: the data-bus mask's bits from its value register.
    u16 socket_value(u32 socket, u16 value, u16 mask) const;
    void gang_write(u16 value);
    void command_cycle(const std::vector<Selected>& dies, u16 value, u16 mask); // CLE or ALE asserted
    u16 gang_read();
    // A run of compare values through the compare register, each followed by a gang read.
    u16 gang_compare_run(std::span<const u16> values);
    // The sockets in use whose words (words_of(socket)) differ from the values compared, or in a
    // per-socket compare from the socket's value register, in a bit the compare mask keeps; each
    // socket's last word is its read-back.
    template <class Words>
    u16 compare_words(u32 in_use, Words words_of, std::span<const u16> values);
    u16 single_read();

    FpgaConfig config_;
    const SimHost* host_ = nullptr;
    std::array<u32, kOwnSpan / 2> own_{}; // the registers that keep what is written, by offset / 2
    // What the registers say for the gang cycles, kept as they are written: the lines that the
    // bus-control bits of the CLE and ALE pins assert, and the legacy chip-enable mode and bits.
    Line lines_ = Line::Data;
    u32 chip_enables_ = 0;
    static constexpr u32 kStaleSelection = ~0u;
    u32 selection_key_ = kStaleSelection; // sockets in use (bits 0..3) | chip_enables_
    bool selection_follows_host_ = false;
    std::vector<Selected> selection_;
    u64 selection_cycles_ = 0;
    std::array<u16, 4> readback_{};
    std::array<std::vector<u16>, 4> run_words_; // each socket's words of a compare run
    std::array<std::vector<FpgaDie>, 4> sockets_;
    std::array<u64, 4> cycles_{};
    u64 accesses_ = 0; // but those the bus took in place, which the window counts
    struct Stuck {
        u32 mask, value;
    };
    std::map<hw::addr_t, Stuck> stuck_;
    SimPageEngine engine_;
    SimStratoflux sx_;
};

} // namespace sim
