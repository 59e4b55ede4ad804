/*
 * Runs simulated page transfers between the FPGA's memories and the NAND dies of the sockets in
 * use. Bus writes fill the memories and registers; a start bit written to SM_CTRL then goes
 * through write_control to start, which carries out the whole transfer before the write returns.
 * The finished result waits in outcome_ while status_ shows busy, and later reads of SM_CTRL bring
 * it out. As a start needs status_ at 0, the controller must poll a transfer to its end, and clear
 * a failed one with the reset bit, before the next.
 */
#include "sim/SimPageEngine.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "platform/strfmt.h"
#include "sim/AddressMap.h"
#include "sim/SimFpga.h"

namespace sim {
namespace {
using namespace addr;

constexpr u32 STATUS_BITS = 0xFF;
constexpr u32 STATUS_BUSY = 0x01;
constexpr u32 START_PROGRAM = 0x100;
constexpr u32 START_COMPARE = 0x200;
constexpr u32 START_COMPARE_ALT = 0x400;
constexpr u32 CTRL_RESET = 0x10000;
constexpr u32 CTRL_INPUT_SELECT = 0x20000;
constexpr u32 CTRL_KEPT = CTRL_RESET | CTRL_INPUT_SELECT;
constexpr u32 BUSY_READS = 2; // reads of the control register that show a transfer busy

constexpr u32 CFG_ADDR_CYCLES = 0x7;
constexpr u32 CFG_READ_CONFIRM = 0x10;
constexpr u32 CFG_INTERLEAVED_VERIFY = 0x20;
constexpr u32 CFG_BUS8 = 0x300;
constexpr u32 CFG_BUS16 = 0x400;

constexpr u32 LEN_WORDS = 0xFFFF;
constexpr u32 LEN_SECOND_HALF = 0x20000000;

constexpr u32 SET2_WORD = 8;
constexpr u32 SPARE_PLACE_OLD = 0x1000; // bytes into the page memory before revision 4
constexpr u32 MAX_RECORDS = ERR_RECORD_WORDS;

constexpr u8 NAND_READ = 0x00;
constexpr u8 NAND_READ_CONFIRM = 0x30;
constexpr u8 NAND_PROGRAM = 0x80;
constexpr u8 NAND_PROGRAM_CONFIRM = 0x10;
constexpr u8 NAND_STATUS = 0x70;
constexpr u8 STATUS_FAIL = 0x01;
constexpr u8 STATUS_NOT_PROTECTED = 0x80;

// The keys of regs_ decide which register addresses the engine claims, and reg() throws for an
// address not among them, so a new register must be listed here. SM_CTRL is listed only to be
// claimed: its value is kept in status_ and ctrl_bits_.
constexpr hw::addr_t kRegisters[] = {SM_CTRL,   SM_CFG,      SM_LEN,     SM_COMP_Q,   SM_DATA_SWITCH, SM_PIN_SWITCH,
                                     SM_PIN_MODE, SM_BITERR, SM_BUSYWAIT, SM_RAM_OFS, SX_BRAM_ADDR};

bool is_result_register(hw::addr_t a) { return a == SM_COMP_Q || a == SM_BITERR; }
} // namespace

SimPageEngine::SimPageEngine(SimFpga& fpga, const FpgaConfig& config)
    : fpga_(fpga), present_(fpga.has_state_machine()), records_(fpga.has_error_records()),
      stratoflux_(fpga.is_stratoflux()), revision_(config.revision)
{
    // Without the state machine regs_ and slices_ stay empty, so the engine claims no address.
    if (!present_)
        return;
    for (hw::addr_t a : kRegisters)
        regs_[a] = 0;
    page_ram_.assign(PAGE_RAM_WORDS, 0);
    addr_ram_.assign(ADDR_RAM_WORDS, 0);
    page_ram2_.assign(PAGE_RAM_WORDS, 0);
    // Each slice keeps a raw pointer into its vector, so a vector must have its final size before
    // it is added and must not be resized afterwards.
    const auto add = [this](hw::addr_t base, std::vector<u32>& words, bool read_only) {
        const Memory m{base, words.data(), static_cast<u32>(words.size()), read_only};
        const hw::addr_t first = (base - PAGE_RAM) >> kSliceShift;
        // The last byte decides the last slice: 0x4800 bytes that start 0x8000 after PAGE_RAM end
        // at 0xC7FF, so they take slices 4, 5 and 6.
        const hw::addr_t last = (base + m.size * 4 - 1 - PAGE_RAM) >> kSliceShift;
        if ((base - PAGE_RAM) % (1u << kSliceShift) != 0 || last >= kSlices)
            throw std::logic_error(strprintf("FPGA memory at 0x%08X does not start at a slice boundary inside the FPGA", base));
        for (hw::addr_t w = first; w <= last; ++w) {
            if (slices_[w].words)
                throw std::logic_error(strprintf("FPGA memories at 0x%08X share a slice", base));
            slices_[w] = m;
        }
    };
    add(PAGE_RAM, page_ram_, false);
    add(ADDR_RAM, addr_ram_, false);
    add(PAGE_RAM2, page_ram2_, false);
    if (records_) {
        err_records_.assign(ERR_RECORD_WORDS, 0);
        add(ERR_RECORDS, err_records_, true);
    }
    if (stratoflux_) {
        sx_page_ram_.assign(SX_PAGE_RAM_BYTES / 4, 0);
        add(SX_PAGE_RAM, sx_page_ram_, false);
    }
}

bool SimPageEngine::claims(hw::addr_t a) const { return memory(a) != nullptr || regs_.count(a) != 0; }

// Called once memory_word has found a bad access. The width is tested first, so a narrow write to
// read-only memory is reported as a width fault; the final throw catches the two sets of
// conditions drifting apart.
void SimPageEngine::memory_fault(hw::addr_t a, int width, bool write) const
{
    if (width != 4)
        throw BusFault(strprintf("FPGA memory word at 0x%08X accessed with width %d", a, width));
    if (write)
        throw BusFault(strprintf("FPGA memory at 0x%08X is read-only", a));
    throw std::logic_error("SimPageEngine::memory_fault without a fault");
}

u32 SimPageEngine::control() const { return status_ | ctrl_bits_; }

bool SimPageEngine::read_register(hw::addr_t a, int width, u32& value)
{
    // The range test spares the map lookup for other addresses. A register outside this range
    // would be claimed but never served.
    if (a < SM_CTRL || a >= PAGE_RAM || regs_.count(a) == 0)
        return false;
    if (width != 4)
        throw BusFault(strprintf("FPGA has no %d-byte register at 0x%08X", width, a));
    // After a start busy_reads_ is 2: the first two reads lower it to 0 and still show busy, and
    // the third shows outcome_. The step comes before peek so that this read returns the new
    // status.
    if (a == SM_CTRL && status_ == STATUS_BUSY) {
        if (busy_reads_ == 0)
            status_ = outcome_;
        else
            --busy_reads_;
    }
    value = peek(a);
    return true;
}

bool SimPageEngine::write_register(hw::addr_t a, int width, u32 value)
{
    if (a < SM_CTRL || a >= PAGE_RAM || regs_.count(a) == 0)
        return false;
    if (width != 4)
        throw BusFault(strprintf("FPGA has no %d-byte register at 0x%08X", width, a));
    if (is_result_register(a))
        throw BusFault(strprintf("FPGA register 0x%08X is read-only", a));
    if (a == SM_CTRL)
        write_control(value);
    else
        reg(a) = value;
    return true;
}

// An address that the engine does not claim ends in an exception from reg(). Inside a memory the
// low two address bits are dropped.
u32 SimPageEngine::peek(hw::addr_t a) const
{
    if (const Memory* m = memory(a))
        return m->words[(a - m->base) / 4];
    return a == SM_CTRL ? control() : reg(a);
}

// Unlike a bus write this also changes read-only memories and result registers, and a start bit
// poked into SM_CTRL starts nothing.
void SimPageEngine::poke(hw::addr_t a, u32 value)
{
    if (const Memory* m = memory(a)) {
        m->words[(a - m->base) / 4] = value;
        return;
    }
    if (a == SM_CTRL) {
        status_ = value & STATUS_BITS;
        ctrl_bits_ = value & CTRL_KEPT;
        busy_reads_ = 0;
        return;
    }
    reg(a) = value;
}

// Leaves the page memories, the configuration, the cycle counts and last_ alone. Where the FPGA
// has no record memory the vector is empty and the fill does nothing.
void SimPageEngine::clear_results()
{
    status_ = 0;
    outcome_ = 0;
    busy_reads_ = 0;
    reg(SM_COMP_Q) = 0;
    reg(SM_BITERR) = 0;
    std::fill(err_records_.begin(), err_records_.end(), 0u);
}

void SimPageEngine::write_control(u32 value)
{
    const u32 start_bits = value & (START_PROGRAM | START_COMPARE | START_COMPARE_ALT);
    if (value & ~(STATUS_BITS | start_bits | CTRL_KEPT))
        throw BusFault(strprintf("page state machine: no control bit among 0x%08X", value));
    // The kept bits are replaced, not added to, so a write without CTRL_RESET releases the
    // machine.
    ctrl_bits_ = value & CTRL_KEPT;
    if (ctrl_bits_ & CTRL_RESET) {
        clear_results();
        if (start_bits)
            throw BusFault("page state machine started while held in reset");
        return;
    }
    if (std::popcount(start_bits) > 1)
        throw BusFault(strprintf("page state machine: more than one start bit in 0x%08X", value));
    // For 0x20100 the input select is kept and start(true, false) runs. With START_COMPARE_ALT
    // both arguments are false, and last_ is where the two compare modes differ.
    if (start_bits)
        start(start_bits == START_PROGRAM, start_bits == START_COMPARE);
}

// Unpacks the page into one element per bus word, so that the same data can be sent to or compared
// with each socket.
std::vector<u16> SimPageEngine::page(bool second_half, u32 words, u32 bytes_per_word) const
{
    const std::vector<u32>* mem = &page_ram_;
    u32 start = 0;
    bool wrap = false;
    if (stratoflux_) {
        mem = &sx_page_ram_;
        // The offset counts bus words: 0x4000 on a 16-bit bus is byte 0x8000, which wraps to
        // 0x3800. The second half does not move this place; it still selects the address set.
        start = (reg(SM_RAM_OFS) * bytes_per_word) % SX_PAGE_RAM_BYTES;
        wrap = true;
    } else if (second_half) {
        if (revision_ >= 4)
            mem = &page_ram2_;
        else
            start = SPARE_PLACE_OLD;
    }
    const auto bytes = static_cast<u32>(mem->size() * 4);
    if (!wrap && start + words * bytes_per_word > bytes)
        throw BusFault(strprintf("page state machine: %u words do not fit the page memory", words));
    const auto byte = [&](u32 offset) {
        u32 b = start + offset;
        // A transfer can be longer than the whole memory, so one subtraction would not be enough.
        if (b >= bytes) // a Stratoflux page wraps at the end of the page memory
            b %= bytes;
        // Byte 5 is in word 1, bits 23..16.
        return static_cast<u8>((*mem)[b / 4] >> (24 - 8 * (b % 4)));
    };
    std::vector<u16> page(words);
    // Gives the same result as the general loop below, without a wrap test per byte.
    if (bytes_per_word == 1 && start % 4 == 0 && start + words <= bytes) {
        // The usual page: whole memory words from a word boundary, none wrapping.
        u32 j = 0;
        for (u32 w = start / 4; j + 4 <= words; ++w, j += 4)
            for (u32 k = 0; k < 4; ++k)
                page[j + k] = static_cast<u8>((*mem)[w] >> (24 - 8 * k));
        for (; j < words; ++j)
            page[j] = byte(j);
        return page;
    }
    for (u32 j = 0; j < words; ++j)
        page[j] = bytes_per_word == 1 ? byte(j) : static_cast<u16>((byte(2 * j) << 8) | byte(2 * j + 1));
    return page;
}

// For the second half, cycle 1 and socket 2 this is bits 16..23 of word 9.
u8 SimPageEngine::address_byte(bool second_half, u32 cycle, int socket) const
{
    return static_cast<u8>(addr_ram_[(second_half ? SET2_WORD : 0) + cycle] >> (8 * socket));
}

void SimPageEngine::send_address(int socket, u32 cycles, bool second_half)
{
    for (u32 k = 0; k < cycles; ++k) {
        fpga_.lines_cycle(socket, SimFpga::Line::Address, address_byte(second_half, k, socket));
        ++cycles_[static_cast<std::size_t>(socket)];
    }
}

// Leaves the dies fetching the page, so callers must see lines_ready before they take data.
void SimPageEngine::read_command(int socket, u32 cycles, bool second_half)
{
    auto& count = cycles_[static_cast<std::size_t>(socket)];
    fpga_.lines_cycle(socket, SimFpga::Line::Command, NAND_READ);
    ++count;
    send_address(socket, cycles, second_half);
    if (reg(SM_CFG) & CFG_READ_CONFIRM) {
        fpga_.lines_cycle(socket, SimFpga::Line::Command, NAND_READ_CONFIRM);
        ++count;
    }
}

bool SimPageEngine::compare_socket(int socket, const std::vector<u16>& page, std::vector<u8>& errors)
{
    // The socket's dies see the same read cycles; each drives its bits of every word in turn.
    std::vector<u16> actual(page.size(), 0xFFFF);
    for (const SimFpga::Selected& d : fpga_.enabled_dies(socket))
        d.nand->read_words_and(actual);
    // Counted once however many dies are enabled, as they share the cycles.
    cycles_[static_cast<std::size_t>(socket)] += page.size();
    // On an 8-bit bus the high byte must be left out: it starts as 0xFF in actual but is 0 in
    // page, and would count as eight errors.
    const u32 care = ~fpga_.reg(COMPARE_MASK) & (reg(SM_CFG) & CFG_BUS16 ? 0xFFFFu : 0xFFu);
    errors.resize(page.size());
    bool differs = false;
    for (std::size_t j = 0; j < page.size(); ++j) {
        const u32 differ = (actual[j] ^ page[j]) & care;
        errors[j] = differ ? static_cast<u8>(std::popcount(differ)) : 0; // most words match
        differs = differs || differ;
    }
    return differs;
}

// The return value tells whether the device did its work, and differs whether the data read back
// matched; a mismatch alone still returns true. Without a verify errors stays empty.
bool SimPageEngine::program_socket(int socket, const std::vector<u16>& page, u32 cycles, bool second_half,
                                   std::vector<u8>& errors, bool& differs)
{
    auto& count = cycles_[static_cast<std::size_t>(socket)];
    fpga_.lines_cycle(socket, SimFpga::Line::Command, NAND_PROGRAM);
    ++count;
    send_address(socket, cycles, second_half);
    for (const SimFpga::Selected& d : fpga_.enabled_dies(socket)) // each die takes the words in turn
        d.nand->write_words(page);
    count += page.size();
    fpga_.lines_cycle(socket, SimFpga::Line::Command, NAND_PROGRAM_CONFIRM);
    ++count;
    if (!fpga_.lines_ready(socket))
        return false;
    fpga_.lines_cycle(socket, SimFpga::Line::Command, NAND_STATUS);
    const u16 status = fpga_.lines_read(socket);
    count += 2;
    // The protection bit is low when protected: 0xE0 passes, while 0xE1 and 0x60 fail.
    if ((status & STATUS_FAIL) || !(status & STATUS_NOT_PROTECTED))
        return false;
    if (!(reg(SM_CFG) & CFG_INTERLEAVED_VERIFY))
        return true;
    read_command(socket, cycles, second_half);
    if (!fpga_.lines_ready(socket))
        return false;
    differs = compare_socket(socket, page, errors);
    return true;
}

// Folds the error counts of the sockets into the compare result, the summary and the records. A
// socket that failed or was not verified has an empty vector and counts as zero.
void SimPageEngine::record_bit_errors(const std::array<std::vector<u8>, 4>& errors, u32 words)
{
    u32 summary = 0, differ = 0, records = 0;
    for (u32 j = 0; j < words; ++j) {
        u32 record = 0;
        for (u32 s = 0; s < 4; ++s) {
            const u8 e = errors[s].empty() ? 0 : errors[s][j];
            if (e == 0)
                continue;
            differ |= 1u << s;
            // Two errors in socket 1 at position 5 give the record 0x00050020. Sixteen wrong bits
            // would not fit the four-bit field, hence the limit.
            record |= std::min<u32>(e, 0xF) << (4 * s);
            const u32 width = records_ ? 8 : 4, field = (1u << width) - 1;
            // The sum stops at the field's maximum, since a carry would run into the next socket's
            // count: in a four-bit field 14 + 3 gives 15.
            const u32 sum = std::min(((summary >> (width * s)) & field) + e, field);
            summary = (summary & ~(field << (width * s))) | (sum << (width * s));
        }
        // When the records are full the summary still goes on counting.
        if (record && records_ && records < MAX_RECORDS)
            err_records_[records++] = (j << 16) | record;
    }
    reg(SM_COMP_Q) = differ;
    reg(SM_BITERR) = summary;
}

// The checks and the page fetch come before clear_results, so a start that faults leaves the
// earlier results and last_ unchanged.
void SimPageEngine::start(bool program, bool compare_mode)
{
    // A failed transfer leaves its socket bits here, so it blocks further starts until a reset
    // clears them.
    if (status_ != 0)
        throw BusFault(strprintf("page state machine started while its status is 0x%02X", status_));
    if (reg(SM_DATA_SWITCH) == 0)
        throw BusFault("page state machine started without the data lines switched to it");
    const u32 cfg = reg(SM_CFG);
    const u32 cycles = cfg & CFG_ADDR_CYCLES;
    if (!(cfg & (CFG_BUS8 | CFG_BUS16)) || cycles == 0 || cycles > 5)
        throw BusFault(strprintf("page state machine started with configuration 0x%08X", cfg));
    const u32 bytes_per_word = (cfg & CFG_BUS16) ? 2 : 1;
    const u32 words = reg(SM_LEN) & LEN_WORDS;
    const bool second = (reg(SM_LEN) & LEN_SECOND_HALF) != 0;
    const std::vector<u16> source = page(second, words, bytes_per_word);

    clear_results();
    last_ = Transfer{program, compare_mode, words, second};
    const u32 in_use = fpga_.sockets_in_use();
    u32 failed = 0;
    std::array<std::vector<u8>, 4> errors;
    bool bit_errors = false;
    for (int s = 0; s < 4; ++s) {
        if (!(in_use & (1u << s)))
            continue;
        if (program) {
            bool differs = false;
            if (!program_socket(s, source, cycles, second, errors[static_cast<std::size_t>(s)], differs))
                failed |= 1u << s;
            bit_errors = differs || bit_errors;
            continue;
        }
        read_command(s, cycles, second);
        // The comparison stands before the || so that it runs even when an earlier socket
        // differed; the other way round, later sockets would be skipped.
        if (!fpga_.lines_ready(s))
            failed |= 1u << s;
        else
            bit_errors = compare_socket(s, source, errors[static_cast<std::size_t>(s)]) || bit_errors;
    }
    if (bit_errors) // the results were cleared above
        record_bit_errors(errors, words);
    // Failures of sockets 0 and 2 give 0x5, shown as status 0x50.
    outcome_ = failed << 4;
    status_ = STATUS_BUSY;
    busy_reads_ = BUSY_READS;
}

} // namespace sim
