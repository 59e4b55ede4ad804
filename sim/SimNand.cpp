/*
 * Plays one NAND die on the bus. Commands and address bytes move a mode through set-up stages
 * until a confirm, or a small-page die's last address byte, runs the page read, program or erase.
 * A read copies the stored page into the page register, from which read cycles take words; a
 * program's data cycles fill the register, and the confirm merges it into the store.
 * latch_address() must succeed before these operations run, because they work on the block_ and
 * page_ it sets. The outcome of a program or erase stays in fail_ until a later operation or a
 * reset, and status() shows it.
 */
#include "sim/SimNand.h"

#include <algorithm>
#include <cstring>

#include "platform/strfmt.h"

namespace sim {
namespace {
constexpr u8 CMD_READ = 0x00;
constexpr u8 CMD_READ_SPARE = 0x50;
constexpr u8 CMD_READ_CONFIRM = 0x30;
constexpr u8 CMD_PROGRAM = 0x80;
constexpr u8 CMD_PROGRAM_CONFIRM = 0x10;
constexpr u8 CMD_ERASE = 0x60;
constexpr u8 CMD_ERASE_CONFIRM = 0xD0;
constexpr u8 CMD_STATUS = 0x70;
constexpr u8 CMD_READ_ID = 0x90;
constexpr u8 CMD_RESET = 0xFF;

constexpr u8 STATUS_NOT_PROTECTED = 0x80;
constexpr u8 STATUS_FAIL = 0x01;

// Whether every byte is 0xFF: compared in runs of 32 bytes, the rest byte by byte (most pages
// programmed are either data, which ends the check at once, or blank through and through).
bool all_erased(const std::vector<u8>& bytes)
{
    const u8* const p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    // The AND of the four words is all ones only if each of them is. A 528-byte page takes 16 runs
    // (512 bytes) and leaves 16 bytes to the loop below; memcpy keeps the reads free of alignment
    // rules.
    for (; i + 32 <= n; i += 32) {
        u64 w[4];
        std::memcpy(w, p + i, sizeof w);
        if ((w[0] & w[1] & w[2] & w[3]) != ~u64{0})
            return false;
    }
    for (; i < n; ++i)
        if (p[i] != 0xFF)
            return false;
    return true;
}
} // namespace

SimNand::SimNand(const NandGeometry& geometry, std::vector<u16> id, u16 ready_bit, const NandTiming& timing,
                 Faults faults)
    : geo_(geometry), word_bytes_(geometry.bytes_per_word()), id_(std::move(id)), ready_bit_(ready_bit),
      timing_(timing), faults_(std::move(faults)), written_(std::size_t{geometry.blocks} * geometry.pages, false),
      reg_(geometry.page_bytes(), 0xFF)
{
    // Reads the member, because the parameter `faults` has already been moved from.
    if (faults_.id)
        id_ = *faults_.id;
}

void SimNand::protocol(const char* what, unsigned value) const
{
    throw NandProtocolError(strprintf("NAND: %s 0x%02X", what, value));
}

u8 SimNand::status() const
{
    // With a ready bit of 0x40, a die answers 0xC0 after a good operation, 0xC1 after a failed one
    // and 0x80 while it is stuck busy after a good one.
    u8 s = STATUS_NOT_PROTECTED;
    if (!faults_.stuck_busy)
        s = static_cast<u8>(s | ready_bit_);
    if (fail_)
        s |= STATUS_FAIL;
    return s;
}

void SimNand::command(u8 cmd)
{
    // Recorded before any check, so that a trace ends with the very cycle that raised an error.
    record(BusCycle::Command, cmd);
    // Commands that match the next step of the OTP entry sequence are taken here and never reach
    // the switch, and they end whatever transfer was open. A command that does not match sets the
    // count back to 0 and is then handled as an ordinary one. Without an entry sequence this step
    // is skipped and OTP mode cannot be reached.
    if (!otp_.entry.empty()) {
        if (cmd == otp_.entry[otp_entered_]) {
            enter(Mode::Idle);
            if (++otp_entered_ == otp_.entry.size()) {
                otp_mode_ = true;
                otp_entered_ = 0;
            }
            return;
        }
        otp_entered_ = 0;
    }
    switch (cmd) {
    case CMD_RESET:
        enter(Mode::Idle);
        fail_ = false;
        otp_mode_ = false;
        addr_.clear();
        return;
    case CMD_STATUS:
        // Only the mode changes: page register, column_ and latched address stay, so that a read
        // command after the status can go on with the same page.
        enter(Mode::Status);
        return;
    case CMD_READ_ID:
        enter(Mode::IdSetup);
        addr_.clear();
        return;
    case CMD_READ_SPARE:
        if (geo_.large_page)
            protocol("large-page die got the small-page spare read command", cmd);
        [[fallthrough]];
    case CMD_READ:
        enter(Mode::ReadSetup);
        setup_cmd_ = cmd;
        addr_.clear();
        return;
    case CMD_READ_CONFIRM:
        if (!geo_.large_page || mode_ != Mode::ReadSetup)
            protocol("read confirm outside a page read set-up", cmd);
        if (!addr_.empty() || !latched_)
            latch_address(true); // no new address: the address latched last is read again
        start_read();
        return;
    case CMD_PROGRAM:
        enter(Mode::ProgramSetup);
        addr_.clear();
        latched_ = false;
        // Bytes the job does not write stay 0xFF and so clear no bits when the page is programmed.
        std::fill(reg_.begin(), reg_.end(), u8{0xFF});
        return;
    case CMD_PROGRAM_CONFIRM:
        if (mode_ != Mode::DataIn)
            protocol("program confirm without a complete program set-up", cmd);
        program();
        return;
    case CMD_ERASE:
        if (otp_mode_)
            protocol("erase in OTP mode", cmd);
        enter(Mode::EraseSetup);
        addr_.clear();
        return;
    case CMD_ERASE_CONFIRM:
        if (mode_ != Mode::EraseSetup)
            protocol("erase confirm outside an erase set-up", cmd);
        // address() collects erase bytes without counting them; a wrong number is caught here,
        // before any block is touched.
        latch_address(false);
        erase();
        return;
    default:
        protocol("unknown command", cmd);
    }
}

void SimNand::address(u8 byte)
{
    record(BusCycle::Address, byte);
    switch (mode_) {
    case Mode::IdSetup:
        // The value of the address byte plays no part: each ID read starts at the first ID word.
        id_pos_ = 0;
        enter(Mode::IdOut);
        return;
    case Mode::ReadSetup:
        addr_.push_back(byte);
        // A small-page die has no confirm command, so the last address byte starts the read. On a
        // large-page die the bytes wait for 0x30, where latch_address() checks their number.
        if (!geo_.large_page && addr_.size() == geo_.column_cycles + geo_.row_cycles) {
            latch_address(true);
            start_read();
        }
        return;
    case Mode::ProgramSetup:
        addr_.push_back(byte);
        if (addr_.size() == geo_.column_cycles + geo_.row_cycles) {
            latch_address(true);
            enter(Mode::DataIn);
        }
        return;
    case Mode::EraseSetup:
        addr_.push_back(byte);
        return;
    case Mode::DataIn:
        protocol("address byte after a complete program address", byte);
    default:
        protocol("address byte outside a command that takes one", byte);
    }
}

// Both parts arrive lowest byte first. With two column and three row cycles, 64 pages per block
// and first_block 0, the bytes 00 08 45 00 00 give column 0x800 and row 0x45 = 69, which is block
// 1, page 5. On an 8-bit die that column is byte 2048; on a 16-bit die it is word 2048, byte 4096.
void SimNand::latch_address(bool with_column)
{
    const u32 expected = (with_column ? geo_.column_cycles : 0) + geo_.row_cycles;
    if (addr_.size() != expected)
        throw NandProtocolError(strprintf("NAND: %zu address cycles where the die takes %u", addr_.size(), expected));
    u32 column = 0;
    std::size_t k = 0;
    if (with_column) {
        for (u32 i = 0; i < geo_.column_cycles; ++i, ++k)
            column |= u32{addr_[k]} << (8 * i);
    }
    u32 row = 0;
    for (u32 i = 0; i < geo_.row_cycles; ++i, ++k)
        row |= u32{addr_[k]} << (8 * i);
    const u32 block = row / geo_.pages;
    // The first test keeps the unsigned subtraction in the second from wrapping below zero.
    if (block < geo_.first_block || block - geo_.first_block >= geo_.blocks)
        throw NandProtocolError(strprintf("NAND: row 0x%X lies outside the die", row));
    block_ = block - geo_.first_block;
    page_ = row % geo_.pages;
    if (otp_mode_ && !otp_row(row_of(block_, page_)))
        throw NandProtocolError(strprintf("NAND: row 0x%X lies outside the OTP area", row));
    latched_column_ = column * geo_.bytes_per_word();
    // Depends on the mode still being ReadSetup, so callers latch the address before start_read()
    // changes it.
    if (mode_ == Mode::ReadSetup && setup_cmd_ == CMD_READ_SPARE)
        latched_column_ += geo_.main_bytes();
    column_ = latched_column_;
    addr_.clear();
    latched_ = true;
}

void SimNand::start_read()
{
    fail_ = false;
    column_ = latched_column_;
    const auto& store = active_store();
    auto it = store.find(row_of(block_, page_));
    if (it == store.end())
        std::fill(reg_.begin(), reg_.end(), u8{0xFF});
    else
        reg_ = it->second;
    // The flips go into the register and not the store, so they appear afresh at each read without
    // adding up, and page() still returns the true bytes.
    for (const BitFlip& f : faults_.read_flips)
        if (f.block == block_ && f.page == page_ && f.byte < reg_.size())
            reg_[f.byte] ^= f.mask;
    ++usage_.page_reads;
    usage_.busy_ns += timing_.read_ns;
    enter(Mode::DataOut);
}

bool SimNand::faulty(const std::vector<PageAddress>& list, u32 block, u32 page) const
{
    return std::any_of(list.begin(), list.end(),
                       [&](const PageAddress& a) { return a.block == block && (a.page == kAnyPage || a.page == page); });
}

void SimNand::program()
{
    ++usage_.programs;
    usage_.busy_ns += timing_.program_ns;
    enter(Mode::Idle);
    // A later read confirm must bring its own address; the one used here is not read again.
    latched_ = false;
    fail_ = faulty(faults_.program_fail, block_, page_);
    // A failed program still counts in the usage and busy time, but leaves the store and written_
    // as they were.
    if (fail_)
        return;
    const u32 row = row_of(block_, page_);
    auto& store = active_store();
    const bool blank = all_erased(reg_);
    if (!otp_mode_ && !blank) {
        if (written_[row])
            double_programs_.push_back(PageAddress{block_, page_});
        written_[row] = true;
    }
    auto it = store.find(row);
    if (it == store.end()) { // an erased page takes the page register as it is
        if (!blank)
            store.emplace(row, reg_);
        return;
    }
    if (blank)
        return; // clears no bit
    u8* const page = it->second.data();
    const u8* const reg = reg_.data();
    // A stored 0xF0 programmed with 0x3C becomes 0x30. Stored pages are always a full page long,
    // as the register is, so one index serves both.
    for (std::size_t i = 0; i < reg_.size(); ++i)
        page[i] &= reg[i]; // programming only clears bits
    if (all_erased(it->second))
        store.erase(it);
}

void SimNand::erase()
{
    ++usage_.erases;
    usage_.busy_ns += timing_.erase_ns;
    enter(Mode::Idle);
    latched_ = false;
    fail_ = std::find(faults_.erase_fail.begin(), faults_.erase_fail.end(), block_) != faults_.erase_fail.end();
    if (fail_)
        return;
    // Removes the rows from the block's first page up to, but not including, the next block's:
    // with 64 pages, block 2 covers rows 128 to 191. Rows that were never stored need no handling,
    // and a mark from mark_bad() goes too.
    store_.erase(store_.lower_bound(row_of(block_, 0)), store_.lower_bound(row_of(block_ + 1, 0)));
    std::fill_n(written_.begin() + row_of(block_, 0), geo_.pages, false);
}

void SimNand::enter(Mode mode)
{
    mode_ = mode;
    // While tracing, both bounds are 0, so the inline paths in the header never apply and each
    // data cycle passes through write_cycle() or read_cycle(), which record it.
    const u32 open = tracing_ ? 0 : static_cast<u32>(reg_.size());
    in_end_ = mode == Mode::DataIn ? open : 0;
    out_end_ = mode == Mode::DataOut ? open : 0;
}

void SimNand::write_cycle(u16 word)
{
    record(BusCycle::DataIn, word);
    if (mode_ != Mode::DataIn)
        protocol("data written outside a program set-up", word);
    if (column_ + word_bytes_ > reg_.size())
        protocol("data written past the end of the page", word);
    put_word(word);
}

u16 SimNand::read_cycle()
{
    const u16 word = mode_ == Mode::DataOut ? page_word_out() : other_output();
    record(BusCycle::DataOut, word);
    return word;
}

u16 SimNand::page_word_out()
{
    // column_ and the word count stay put here, so further reads keep getting the floating value.
    if (column_ + word_bytes_ > reg_.size())
        return word_bytes_ == 2 ? 0xFFFF : 0xFF; // past the end the bus floats
    return take_word();
}

u16 SimNand::other_output()
{
    u16 word = 0xFFFF;
    switch (mode_) {
    case Mode::Status:
        word = status();
        break;
    case Mode::IdOut:
        word = id_pos_ < id_.size() ? id_[id_pos_] : 0x00;
        ++id_pos_;
        break;
    case Mode::ReadSetup:
        // No address bytes means the read command only resumes output at column_; with some bytes
        // but no confirm, the read was cut short.
        if (!addr_.empty())
            protocol("data read during an unfinished read address, after byte", addr_.back());
        enter(Mode::DataOut); // a read command after status output: data output goes on
        word = page_word_out();
        break;
    default:
        break;
    }
    return geo_.data_width == 8 ? static_cast<u16>(word & 0xFF) : word;
}

void SimNand::check_page(u32 block, u32 page, const char* what) const
{
    // A bad argument from the caller, not a bus fault, hence a different exception from
    // NandProtocolError. It also guards the unchecked indexing of written_.
    if (block >= geo_.blocks || page >= geo_.pages)
        throw std::out_of_range(strprintf("%s: block %u page %u is outside the die", what, block, page));
}

bool SimNand::erased(u32 block, u32 page) const
{
    check_page(block, page, "SimNand::erased");
    return store_.count(row_of(block, page)) == 0;
}

std::vector<u8> SimNand::page(u32 block, u32 page) const
{
    check_page(block, page, "SimNand::page");
    auto it = store_.find(row_of(block, page));
    return it == store_.end() ? std::vector<u8>(geo_.page_bytes(), 0xFF) : it->second;
}

void SimNand::load_page(u32 block, u32 page, const std::vector<u8>& bytes)
{
    check_page(block, page, "SimNand::load_page");
    if (bytes.size() > geo_.page_bytes())
        throw std::length_error("SimNand::load_page: more bytes than a page holds");
    std::vector<u8> p(geo_.page_bytes(), 0xFF);
    std::copy(bytes.begin(), bytes.end(), p.begin());
    // A page that holds data when it is put in place counts as programmed: programming it again
    // before an erase ANDs the two.
    written_[row_of(block, page)] = std::any_of(p.begin(), p.end(), [](u8 b) { return b != 0xFF; });
    // Replaces the page outright instead of ANDing; the move comes last because the line above
    // still reads p.
    store_[row_of(block, page)] = std::move(p);
}

// Keeps the main bytes already there and changes only the spare area. To have both data and mark,
// call load_page() first, since it replaces the whole page and would wipe the mark.
void SimNand::mark_bad(u32 block, const std::vector<u32>& mark_pages)
{
    for (u32 page : mark_pages) {
        std::vector<u8> p = this->page(block, page);
        std::fill(p.begin() + geo_.main_bytes(), p.end(), u8{0x00});
        store_[row_of(block, page)] = std::move(p);
        written_[row_of(block, page)] = false;
    }
}

bool SimNand::otp_row(u32 row) const { return std::find(otp_.rows.begin(), otp_.rows.end(), row) != otp_.rows.end(); }

std::vector<u8> SimNand::otp_page(u32 block, u32 page) const
{
    check_page(block, page, "SimNand::otp_page");
    if (!otp_row(row_of(block, page)))
        throw std::out_of_range("SimNand::otp_page: the page is not in the OTP area");
    auto it = otp_store_.find(row_of(block, page));
    return it == otp_store_.end() ? std::vector<u8>(geo_.page_bytes(), 0xFF) : it->second;
}

void SimNand::load_otp_page(u32 block, u32 page, const std::vector<u8>& bytes)
{
    check_page(block, page, "SimNand::load_otp_page");
    // set_otp() must have listed the row before; with no area set, each page is refused.
    if (!otp_row(row_of(block, page)))
        throw std::out_of_range("SimNand::load_otp_page: the page is not in the OTP area");
    if (bytes.size() > geo_.page_bytes())
        throw std::length_error("SimNand::load_otp_page: more bytes than a page holds");
    std::vector<u8> p(geo_.page_bytes(), 0xFF);
    std::copy(bytes.begin(), bytes.end(), p.begin());
    otp_store_[row_of(block, page)] = std::move(p);
}

void address_cycles(u32 ale_style, u32& column_cycles, u32& row_cycles)
{
    // Styles 0 and 1 take one column cycle, the others two: style 1 gives 1 + 3 cycles, style 4
    // gives 2 + 2.
    column_cycles = ale_style <= 1 ? 1 : 2;
    switch (ale_style) {
    case 0:
    case 2:
    case 4: row_cycles = 2; break;
    default: row_cycles = 3; break;
    }
}

NandGeometry nand_geometry(const DeviceDefinition& def, u32 die)
{
    NandGeometry g;
    g.blocks = def.alg->blocks;
    g.pages = def.alg->pages;
    g.main_words = def.alg->main_size;
    g.spare_words = def.alg->spare_size;
    g.data_width = def.parms->data_width;
    g.large_page = (def.parms->reserved2 & devopt::R2_LARGE_PAGE) != 0;
    address_cycles(def.alg->ale_style, g.column_cycles, g.row_cycles);
    if (def.dies) {
        const NandDieInfo& d = def.dies[die];
        // The last block is included: blocks 4096 to 8191 make 4096 blocks. Unless the definition
        // is die-relative, first_block is then 4096, and latch_address() turns bus block 4100 into
        // block 4 of this die. `die` must be an index into the table; without a table it has no
        // effect.
        g.blocks = d.die_last_blk - d.die_first_blk + 1;
        g.first_block = (def.parms->reserved4 & devopt::R4_DIE_RELATIVE) ? 0 : d.die_first_blk;
    }
    return g;
}

} // namespace sim
