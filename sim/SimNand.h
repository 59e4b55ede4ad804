// One simulated NAND die: its page store, its command set and its busy times.
//
// The die sees the bus cycles that the FPGA strobes while its chip enable is low: commands,
// address bytes, data written and data read. It keeps a sparse page store (a page that was
// never programmed reads 0xFF), programs only clear bits, an erase sets a whole block back to
// 0xFF. Busy times are not waited for: the die is ready again at once, and the time it would
// have been busy is added to its account, so that a job can report the device time it took.
//
// Commands: 0xFF reset, 0x70 status, 0x90 read ID, 0x00 ... 0x30 page read (large-page dies),
// 0x00 or 0x50 followed by the address (small-page dies read at once; 0x50 reads the spare
// area), 0x80 ... 0x10 page program, 0x60 ... 0xD0 block erase. A read command without an
// address after a status read returns the die to data output where it left off.
//
// A die may have an OTP area (set_otp): its entry sequence of commands puts the die in OTP mode,
// in which page reads and programs address the OTP pages (kept apart from the array) and an
// erase is refused; a reset leaves OTP mode. OTP pages, like array pages, are only ever cleared
// bit by bit, and nothing erases them.
//
// A cycle that the die cannot make sense of (an unknown command, an address or data byte where
// none is expected, a confirm after the wrong number of address cycles, a row beyond the die)
// is a fault of whoever drives the bus and raises NandProtocolError.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "core/DeviceDefinition.h"
#include "platform/endian.h"
#include "platform/types.h"
#include "sim/WordRuns.h"

namespace sim {

struct NandProtocolError : std::logic_error {
    using std::logic_error::logic_error;
};

// Geometry and bus protocol of a die, in the terms of the device definition.
struct NandGeometry {
    u32 blocks = 0;
    u32 pages = 0;       // per block
    u32 main_words = 0;  // bus words per page
    u32 spare_words = 0;
    u8 data_width = 8;   // 8 or 16
    bool large_page = true;  // reads are confirmed with 0x30; otherwise they start after the address
    u32 column_cycles = 2;
    u32 row_cycles = 3;
    u32 first_block = 0; // block number of the die's block 0 on the bus (die-relative: 0)

    u32 bytes_per_word() const { return data_width / 8u; }
    u32 page_bytes() const { return (main_words + spare_words) * bytes_per_word(); }
    u32 main_bytes() const { return main_words * bytes_per_word(); }
};

// Busy and cycle times. Defaults: a 2-Gbit SLC device. A bus cycle takes cycle_ns when the
// processor drives it through the FPGA's registers, engine_cycle_ns when the FPGA's page state
// machine strobes it (one cycle of its 48 MHz clock).
struct NandTiming {
    u64 cycle_ns = 25;
    u64 engine_cycle_ns = 21;
    u64 read_ns = 25'000;
    u64 program_ns = 300'000;
    u64 erase_ns = 2'500'000;
};

inline constexpr u32 kAnyPage = 0xFFFFFFFF;

struct PageAddress {
    u32 block;
    u32 page; // kAnyPage: every page of the block
    bool operator==(const PageAddress&) const = default;
};

// A bit error that a page read shows every time the page is read: the bits of `mask` are
// inverted in byte `byte` (counted from the page's first main byte) of the page's output.
struct BitFlip {
    u32 block;
    u32 page;
    u32 byte;
    u8 mask;
};

// Faults of the device in one socket. All of them are data in a test's set-up.
struct Faults {
    std::vector<PageAddress> program_fail; // the program ends with the fail bit, the page unchanged
    std::vector<u32> erase_fail;           // the erase ends with the fail bit, the block unchanged
    bool stuck_busy = false;               // the status never shows ready
    std::optional<std::vector<u16>> id;    // the Read-ID output instead of the right one
    bool absent = false;                   // no device in the socket: the bus floats
    std::vector<BitFlip> read_flips;
};

// What the die saw on the bus, when tracing is on.
struct BusCycle {
    enum Kind { Command, Address, DataIn, DataOut };
    Kind kind;
    u16 value;
    bool operator==(const BusCycle&) const = default;
};

// The OTP area of a die: the commands that enter it, and the rows (die-relative block x pages +
// page) that address its pages while it is entered.
struct OtpArea {
    std::vector<u8> entry;
    std::vector<u32> rows;
};

struct NandUsage {
    u64 page_reads = 0;
    u64 programs = 0;
    u64 erases = 0;
    u64 busy_ns = 0;
    u64 words_in = 0;  // data words written into the page register
    u64 words_out = 0; // page data words read out (status and ID output not counted)
};

class SimNand {
public:
    // `id` is the Read-ID output, one word per read (an 8-bit die drives the low byte);
    // `ready_bit` the status bit that shows ready.
    SimNand(const NandGeometry& geometry, std::vector<u16> id, u16 ready_bit, const NandTiming& timing,
            Faults faults = {});

    // --- bus cycles ---
    void command(u8 cmd);
    void address(u8 byte);
    // Data cycles are the bulk of a job. While a page transfer is open (data in after a
    // program's address, data out after a page read) and the bus is not traced, a data cycle is
    // an index into the page register, taken in line by the FPGA's cycle loops; every other
    // cycle goes through the full handling (write_cycle, read_cycle).
    void write(u16 word)
    {
        if (column_ + word_bytes_ <= in_end_)
            put_word(word);
        else
            write_cycle(word);
    }
    // The word the die drives; an 8-bit die drives bits 7..0 only (the others read as 0 here).
    u16 read() { return column_ + word_bytes_ <= out_end_ ? take_word() : read_cycle(); }
    // A run of data cycles, the same as write() for each word in turn: the FPGA's page transfer.
    void write_words(std::span<const u16> words)
    {
        std::size_t i = 0;
        if (word_bytes_ == 1 && column_ < in_end_) {
            const std::size_t open = std::min<std::size_t>(words.size(), in_end_ - column_);
            narrow_words(reg_.data() + column_, words.data(), open);
            i = open;
            column_ += static_cast<u32>(open);
            usage_.words_in += open;
        }
        for (; i < words.size(); ++i)
            write(words[i]);
    }
    // A run of read cycles, each word ANDed into `words` in turn: the same as read() for each.
    void read_words_and(std::span<u16> words)
    {
        std::size_t i = 0;
        if (word_bytes_ == 1 && column_ < out_end_) {
            const std::size_t open = std::min<std::size_t>(words.size(), out_end_ - column_);
            and_bytes(words.data(), reg_.data() + column_, open);
            i = open;
            column_ += static_cast<u32>(open);
            usage_.words_out += open;
        }
        for (; i < words.size(); ++i)
            words[i] &= read();
    }

    // --- page store ---
    bool erased(u32 block, u32 page) const;
    std::vector<u8> page(u32 block, u32 page) const; // main and spare bytes
    // Puts bytes into a page as they are, for a test's starting state (shorter data: 0xFF after it).
    void load_page(u32 block, u32 page, const std::vector<u8>& bytes);
    // Programmed pages by row (block x pages + page); pages not listed are erased.
    const std::map<u32, std::vector<u8>>& programmed() const { return store_; }
    // Factory bad-block mark: the spare area of each given page of the block reads 0x00.
    void mark_bad(u32 block, const std::vector<u32>& mark_pages);
    // Programs of array pages that clear bits of a page the die already programmed with data
    // (not all 0xFF) since its last erase, in the order they came; a page put in place by
    // load_page counts as programmed where it holds data, a factory mark (mark_bad) does not. A
    // program that clears no bit (all 0xFF) is none.
    const std::vector<PageAddress>& double_programs() const { return double_programs_; }

    // --- OTP area ---
    void set_otp(OtpArea area) { otp_ = std::move(area); }
    bool in_otp_mode() const { return otp_mode_; }
    std::vector<u8> otp_page(u32 block, u32 page) const; // main and spare bytes
    void load_otp_page(u32 block, u32 page, const std::vector<u8>& bytes);

    const NandGeometry& geometry() const { return geo_; }
    const Faults& faults() const { return faults_; }
    // A device that stops showing ready part-way through a job.
    void set_stuck_busy(bool on) { faults_.stuck_busy = on; }
    u8 data_width() const { return geo_.data_width; }
    const NandUsage& usage() const { return usage_; }
    u8 status() const;
    // The ready/busy line.
    bool ready() const { return !faults_.stuck_busy; }

    void set_trace(bool on)
    {
        tracing_ = on;
        enter(mode_);
    }
    const std::vector<BusCycle>& trace() const { return trace_; }
    void clear_trace() { trace_.clear(); }

private:
    // ProgramSetup takes the address of a page program, DataIn then its data.
    enum class Mode { Idle, Status, IdSetup, IdOut, ReadSetup, DataOut, ProgramSetup, DataIn, EraseSetup };

    u32 row_of(u32 block, u32 page) const { return block * geo_.pages + page; }
    void check_page(u32 block, u32 page, const char* what) const;
    void latch_address(bool with_column);
    void start_read();
    void program();
    void erase();
    bool faulty(const std::vector<PageAddress>& list, u32 block, u32 page) const;
    [[noreturn]] void protocol(const char* what, unsigned value) const;
    void write_cycle(u16 word);
    u16 read_cycle();
    // The page register's next word in and out.
    void put_word(u16 word)
    {
        if (word_bytes_ == 2)
            store_be16(&reg_[column_], word);
        else
            reg_[column_] = static_cast<u8>(word);
        column_ += word_bytes_;
        ++usage_.words_in;
    }
    u16 take_word()
    {
        const u16 word = word_bytes_ == 2 ? load_be16(&reg_[column_]) : reg_[column_];
        column_ += word_bytes_;
        ++usage_.words_out;
        return word;
    }
    // The mode changes only here, which keeps the open transfer's bounds.
    void enter(Mode mode);
    // The next word of the page register, or the floating bus past its end.
    u16 page_word_out();
    // What a read cycle outside a page's data output answers.
    u16 other_output();
    void record(BusCycle::Kind kind, u16 value)
    {
        if (tracing_)
            trace_.push_back(BusCycle{kind, value});
    }

    NandGeometry geo_;
    u32 word_bytes_; // bytes per bus word
    std::vector<u16> id_;
    u16 ready_bit_;
    NandTiming timing_;
    Faults faults_;

    std::map<u32, std::vector<u8>>& active_store() { return otp_mode_ ? otp_store_ : store_; }
    bool otp_row(u32 row) const;

    std::map<u32, std::vector<u8>> store_; // by row
    std::vector<bool> written_;            // by row: programmed with data since its last erase
    std::vector<PageAddress> double_programs_;
    OtpArea otp_;
    std::map<u32, std::vector<u8>> otp_store_; // by row
    bool otp_mode_ = false;
    std::size_t otp_entered_ = 0; // commands of the entry sequence seen so far
    std::vector<u8> reg_;                  // page register
    Mode mode_ = Mode::Idle;
    // The end of the page register while data goes in (DataIn) or comes out (DataOut) without
    // tracing; 0 otherwise.
    u32 in_end_ = 0, out_end_ = 0;
    u8 setup_cmd_ = 0;
    std::vector<u8> addr_;                 // address bytes since the last command
    u32 block_ = 0, page_ = 0;             // latched row
    u32 latched_column_ = 0;               // byte position of the latched address
    u32 column_ = 0;                       // byte position in the page register
    bool latched_ = false;
    bool fail_ = false;
    u32 id_pos_ = 0;
    NandUsage usage_;
    bool tracing_ = false;
    std::vector<BusCycle> trace_;
};

// Address cycles of an address-cycle style of the device definition.
void address_cycles(u32 ale_style, u32& column_cycles, u32& row_cycles);

// Geometry of die `die` of a device definition.
NandGeometry nand_geometry(const DeviceDefinition& def, u32 die = 0);

} // namespace sim
