/*
 * Turns accesses to the FPGA's registers into bus cycles on the NAND dies behind the sockets. A
 * table sorts the own registers by kind; accesses it does not match go to the page state machine,
 * and a BusFault follows if that refuses them. Writes to the bus-control and mode registers go
 * through store, which derives the line state and chip enables that the gang accesses depend on.
 * Those accesses take their dies from a cached selection, and the long-run paths must leave the
 * same registers, counts and die states as single cycles would.
 */
#include "sim/SimFpga.h"

#include <algorithm>

#include "platform/strfmt.h"
#include "sim/AddressMap.h"
#include "sim/SimHost.h"

namespace sim {
namespace {
constexpr u16 NAND_MODE_PER_SOCKET_COMPARE = 0x08;
constexpr u16 NAND_MODE_LEGACY = 0x10;
constexpr u32 IO_CTRL_DATA_PINS = 0x40;
constexpr u32 BUS_CTRL_RESET = 0x0F; // legacy chip enables inactive
constexpr u32 PIN_CODE_FIRST_BUS_BIT = 0xA0;

// What an own register does on the bus; read-only unless it is Storage or GangData.
enum class Kind : u8 { None, Storage, SocketControl, Version, ReadBack, GangData, SingleData };
struct RegDef {
    hw::addr_t address;
    int width;
    Kind kind;
};

using namespace addr;
// An address has one width here. An access of another width does not match and is offered to the
// state machine instead.
constexpr RegDef kRegs[] = {
    {DUT_VALUE0, 2, Kind::Storage},      {DUT_VALUE0 + 2, 2, Kind::Storage},  {DUT_VALUE0 + 4, 2, Kind::Storage},
    {DUT_VALUE0 + 6, 2, Kind::Storage},  {SKT_MODE, 2, Kind::Storage},        {SKT_CTRL, 2, Kind::SocketControl},
    {DATA_MASK, 2, Kind::Storage},       {PIN_CFG, 2, Kind::Storage},         {BUS_CTRL, 4, Kind::Storage},
    {IO_CTRL, 4, Kind::Storage},         {FPGA_VERSION, 4, Kind::Version},    {DUT_DATA0, 2, Kind::ReadBack},
    {DUT_DATA0 + 2, 2, Kind::ReadBack},  {DUT_DATA0 + 4, 2, Kind::ReadBack},  {DUT_DATA0 + 6, 2, Kind::ReadBack},
    {PIN_FUNCTION, 2, Kind::Storage},    {NAND_MODE, 2, Kind::Storage},       {GANG_DATA, 2, Kind::GangData},
    {COMPARE, 2, Kind::Storage},         {COMPARE_MASK, 2, Kind::Storage},    {SINGLE_DATA, 2, Kind::SingleData},
    {PIN_SEL, 4, Kind::Storage},
};

// The registers by offset / 2, so that a bus access finds its register by indexing.
constexpr hw::addr_t kOwnSpan = SimFpga::kOwnSpan;
struct Slot {
    int width = 0;
    Kind kind = Kind::None;
};
// Built at compile time. Offsets without a register keep width 0, which no bus access has, so the
// width test alone sorts them out.
constexpr auto kSlots = [] {
    std::array<Slot, kOwnSpan / 2> slots{};
    for (const RegDef& r : kRegs)
        slots[(r.address - FPGA_BASE) / 2] = Slot{r.width, r.kind};
    return slots;
}();

const Slot& slot(hw::addr_t offset)
{
    static constexpr Slot none{};
    return offset < kOwnSpan && offset % 2 == 0 ? kSlots[offset / 2] : none;
}

bool one_of(u32 v, std::initializer_list<u32> list)
{
    for (u32 x : list)
        if (v == x)
            return true;
    return false;
}
} // namespace

SimFpga::SimFpga(const FpgaConfig& config) : config_(config), engine_(*this, config_), sx_(*this)
{
    // Goes through store rather than into own_ directly, so that lines_ and chip_enables_ match
    // the register from the start.
    store(BUS_CTRL - FPGA_BASE, BUS_CTRL_RESET);
}

void SimFpga::store(hw::addr_t off, u32 value)
{
    // A 4-byte register also uses a single element, the one for its first half.
    own_[off / 2] = value;
    if (FPGA_BASE + off != BUS_CTRL && FPGA_BASE + off != NAND_MODE)
        return;
    const u32 ctrl = own(BUS_CTRL);
    // The pin code less 0xA0 is the bit in the bus-control register: a pin code of 0xA5 would be
    // bit 5.
    const bool cle = (ctrl >> (config_.cle_pin - PIN_CODE_FIRST_BUS_BIT)) & 1;
    const bool ale = (ctrl >> (config_.ale_pin - PIN_CODE_FIRST_BUS_BIT)) & 1;
    lines_ = cle && ale ? Line::CommandAndAddress : cle ? Line::Command : ale ? Line::Address : Line::Data;
    // Packed to leave bits 0 to 3 free for the sockets in use: bit 4 is the legacy mode and bits 5
    // to 8 are the four legacy enables. The reset value 0x0F without legacy mode gives 0x1E0.
    chip_enables_ = ((own(NAND_MODE) & NAND_MODE_LEGACY) ? 0x10 : 0) | ((ctrl & 0xF) << 5);
}

u32 SimFpga::own(hw::addr_t address) const { return own_[(address - FPGA_BASE) / 2]; }

bool SimFpga::has_state_machine() const { return one_of(config_.version, {0xF110, 0xF111, 0xF116, 0xF112, 0xF117}); }
bool SimFpga::has_error_records() const { return one_of(config_.version, {0xF116, 0xF117}); }
bool SimFpga::is_stratoflux() const { return one_of(config_.version, {0xF112, 0xF117}); }

void SimFpga::attach_socket(int index, std::vector<FpgaDie> dies)
{
    sockets_.at(static_cast<std::size_t>(index)) = std::move(dies);
    // Cycles still pending belong to the sockets in the current key, so they are booked before the
    // key is replaced.
    count_selection_cycles();
    selection_key_ = kStaleSelection;
}

u32 SimFpga::sockets_in_use() const
{
    u32 active = 0;
    // Without a host all four sockets count as active, and the populated mask alone decides.
    for (int i = 0; i < 4; ++i)
        if (!host_ || host_->socket_state(i) == SKT_STATE_ACTIVE)
            active |= 1u << i;
    return config_.populated & active & 0xF;
}

void SimFpga::no_register(hw::addr_t offset, int width) const
{
    throw BusFault(strprintf("FPGA version 0x%X has no %d-byte register at 0x%08X", config_.version, width,
                             FPGA_BASE + offset));
}

inline u32 SimFpga::read_elsewhere(hw::addr_t off, int width)
{
    u32 value = 0;
    if (!engine_.read(FPGA_BASE + off, width, value))
        no_register(off, width);
    // Reached after the engine took the access, so the first access to a memory passes through the
    // engine and later ones can use the window.
    open_window(off, width);
    return value;
}

inline void SimFpga::write_elsewhere(hw::addr_t off, int width, u32 value)
{
    if (!engine_.write(FPGA_BASE + off, width, value))
        no_register(off, width);
    open_window(off, width);
}

void SimFpga::open_window(hw::addr_t off, int width)
{
    // The module's memory self-test at Initialize makes millions of word accesses a job to the
    // state machine's memories, one memory after another: the bus takes them in place.
    if (width != 4 || !stuck_.empty())
        return;
    if (const SimPageEngine::Memory* m = engine_.memory(FPGA_BASE + off)) {
        // Replacing the window sets its count back to 0, so the accesses the bus took in place are
        // added first. Memory sizes are in words, hence the factor 4; a read-only memory opens a
        // window for reads, and writes to it still come to bus_write.
        accesses_ += window_.taken;
        window_ = Window{m->base - FPGA_BASE, m->size * 4, m->words, !m->read_only};
    }
}

void SimFpga::stick(hw::addr_t address, u32 mask, u32 value)
{
    stuck_[address] = {mask, value};
    // An open window would let reads pass by stuck_bits; its count is saved before it is closed.
    accesses_ += window_.taken;
    window_ = {}; // every read comes here again, to show the stuck bits
}

u32 SimFpga::bus_read(hw::addr_t off, int width)
{
    ++accesses_;
    // Past the own registers lie the page state machine's registers and memories.
    const u32 value = off >= kOwnSpan ? read_elsewhere(off, width) : read_register(off, width);
    // Applied after the value is fetched, so stuck bits change what the bus sees and leave the
    // stored register alone.
    return stuck_.empty() ? value : stuck_bits(off, value);
}

u32 SimFpga::stuck_bits(hw::addr_t off, u32 value) const
{
    auto it = stuck_.find(FPGA_BASE + off);
    // Bits in the mask come from the stuck value, the others from the register: 0x1234 with mask
    // 0x00F0 and value 0x0050 reads 0x1254. The entry is found by the exact address of the access.
    return it == stuck_.end() ? value : (value & ~it->second.mask) | (it->second.value & it->second.mask);
}

u32 SimFpga::read_register(hw::addr_t off, int width)
{
    const Slot& r = slot(off);
    if (r.width != width) // not a register of this version: perhaps the state machine's
        return read_elsewhere(off, width);
    switch (r.kind) {
    // Sockets 0 and 2 in use read as 0x5000.
    case Kind::SocketControl: return sockets_in_use() << 12;
    // The version fills the low half and the revision the top byte: version 0xF116 with revision 2
    // reads 0x0200F116.
    case Kind::Version: return (config_.version & 0xFFFF) | ((config_.revision & 0xFF) << 24);
    case Kind::ReadBack: return readback_[(FPGA_BASE + off - DUT_DATA0) / 2];
    case Kind::GangData: return gang_read();
    case Kind::SingleData: return single_read();
    default: return own_[off / 2];
    }
}

void SimFpga::bus_write(hw::addr_t off, int width, u32 value)
{
    ++accesses_;
    if (off >= kOwnSpan) // the page state machine's, as in bus_read
        return write_elsewhere(off, width, value);
    const Slot& r = slot(off);
    if (r.width != width) // not a register of this version: perhaps the state machine's
        return write_elsewhere(off, width, value);
    if (r.kind == Kind::GangData)
        return gang_write(static_cast<u16>(value));
    // read_only throws, so store is reached for Storage registers alone.
    if (r.kind != Kind::Storage)
        read_only(off);
    store(off, width == 2 ? (value & 0xFFFF) : value);
}

void SimFpga::bus_write16_each(hw::addr_t off, std::span<const u16> values)
{
    // The short cut holds where all sockets take the same words as data. A data mask, command or
    // address lines, or the data-pin mode falls back to single writes, which handle those cases or
    // raise the fault.
    const bool gang = off < kOwnSpan && slot(off).width == 2 && slot(off).kind == Kind::GangData;
    // A page's data to every selected die: each die takes the whole run, as it would take the
    // words one cycle after another (the dies do not see each other's cycles).
    if (!gang || (own(IO_CTRL) & IO_CTRL_DATA_PINS) || lines_ != Line::Data || own(DATA_MASK) != 0)
        return BusDevice::bus_write16_each(off, values);
    // The single writes of the fallback count themselves in bus_write; the short cut has to add
    // the whole run.
    accesses_ += values.size();
    const std::vector<Selected>& dies = selected_dies(sockets_in_use());
    selection_cycles_ += values.size();
    for (const Selected& s : dies)
        s.nand->write_words(values);
}

u16 SimFpga::bus_write_read16_each(hw::addr_t to, hw::addr_t from, std::span<const u16> values)
{
    // The compare of a page: each word into the compare register, then a gang read. Without a
    // stuck bit or an unusual state the whole run is taken at once.
    const bool compare = FPGA_BASE + to == COMPARE && from < kOwnSpan && slot(from).width == 2 &&
                         slot(from).kind == Kind::GangData;
    // An empty run must not pass this test, since the code below takes its last element.
    if (!compare || values.empty() || !stuck_.empty() || (own(IO_CTRL) & IO_CTRL_DATA_PINS) || lines_ != Line::Data)
        return BusDevice::bus_write_read16_each(to, from, values);
    // Each value stands for one write and one read. The compare register ends with the last value,
    // as it would after the run taken singly.
    accesses_ += 2 * values.size();
    store(to, values.back());
    return gang_compare_run(values);
}

void SimFpga::read_only(hw::addr_t off) const
{
    throw BusFault(strprintf("FPGA register 0x%08X is read-only", FPGA_BASE + off));
}

bool SimFpga::chip_enabled(int socket, const FpgaDie& die) const
{
    // The legacy enables are active low, one bit per socket: 0x0E in the low bits enables socket
    // 0. Other dies follow the host's pin, and without a host or a known level the die counts as
    // not enabled.
    if (die.ce_pin == PIN_CE_LEGACY && (own(NAND_MODE) & NAND_MODE_LEGACY))
        return (own(BUS_CTRL) & (1u << socket)) == 0;
    const auto level = host_ ? host_->pin_level(die.ce_pin) : std::nullopt;
    return level && *level == PIN_LOW;
}

std::vector<SimFpga::Selected> SimFpga::enabled_dies(int socket) const
{
    std::vector<Selected> dies;
    for (const FpgaDie& d : sockets_[static_cast<std::size_t>(socket)])
        if (chip_enabled(socket, d))
            dies.push_back(Selected{d.nand, static_cast<u32>(socket)});
    return dies;
}

u16 SimFpga::read_cycle(std::span<const Selected> dies)
{
    u16 word = 0xFFFF; // without a die the bus stays pulled up
    // Dies that drive together are ANDed, so a 0 from one of them wins: 0xFF0F and 0xF0FF read as
    // 0xF00F.
    for (const Selected& d : dies)
        word &= d.nand->read();
    return word;
}

void SimFpga::lines_cycle(int socket, Line line, u16 word)
{
    // Works on the socket's enabled dies directly, without the cached selection, the sockets in
    // use or the cycle counts.
    for (const Selected& d : enabled_dies(socket)) {
        if (line == Line::Command)
            d.nand->command(static_cast<u8>(word));
        else if (line == Line::Address)
            d.nand->address(static_cast<u8>(word));
        else
            d.nand->write(word);
    }
}

u16 SimFpga::lines_read(int socket) { return read_cycle(enabled_dies(socket)); }

bool SimFpga::lines_ready(int socket) const
{
    const std::vector<Selected> dies = enabled_dies(socket);
    // With no die enabled, all_of over an empty list is true, so the socket reads as ready.
    return std::all_of(dies.begin(), dies.end(), [](const Selected& d) { return d.nand->ready(); });
}

inline const std::vector<SimFpga::Selected>& SimFpga::selected_dies(u32 in_use)
{
    // The key covers the sockets in use and the register enables but not the host's pins, so a
    // selection that depends on those is rebuilt at each call. The reference returned is to the
    // member itself, whose contents the next rebuild replaces.
    if ((in_use | chip_enables_) != selection_key_ || selection_follows_host_)
        select_dies(in_use);
    return selection_;
}

u64 SimFpga::cycles(int socket) const
{
    const auto i = static_cast<std::size_t>(socket);
    // Adds the cycles not yet booked if the socket is in the current selection, so the count is
    // right without changing any state.
    return cycles_[i] + (((selection_key_ >> i) & 1) ? selection_cycles_ : 0);
}

void SimFpga::count_selection_cycles()
{
    // One shared counter stands for all sockets in the key and is split up here: with 100 pending
    // and sockets 0 and 1 in the key, both gain 100.
    for (std::size_t i = 0; i < 4; ++i)
        if ((selection_key_ >> i) & 1)
            cycles_[i] += selection_cycles_;
    selection_cycles_ = 0;
}

void SimFpga::select_dies(u32 in_use)
{
    const bool legacy = own(NAND_MODE) & NAND_MODE_LEGACY;
    // Has to run before the key changes, or the pending cycles would go to the newly selected
    // sockets.
    count_selection_cycles();
    selection_key_ = in_use | chip_enables_;
    selection_follows_host_ = false;
    selection_.clear();
    for (u32 i = 0; i < 4; ++i) {
        if (!(in_use & (1u << i)))
            continue;
        // A single die enabled by a host pin is enough to make the whole selection follow the
        // host, even if that die is not enabled now.
        for (const FpgaDie& d : sockets_[i])
            if (!legacy || d.ce_pin != PIN_CE_LEGACY)
                selection_follows_host_ = true;
        const std::vector<Selected> dies = enabled_dies(static_cast<int>(i));
        selection_.insert(selection_.end(), dies.begin(), dies.end());
    }
}

u16 SimFpga::socket_value(u32 socket, u16 value, u16 mask) const
{
    // Mask bits pick the socket's own value: 0x12AB with mask 0x00FF and a socket value of 0x0034
    // gives 0x1234.
    return static_cast<u16>((value & ~mask) | (own(DUT_VALUE0 + 2 * socket) & mask));
}

void SimFpga::gang_write(u16 value)
{
    // With the data pins under I/O control the write reaches no die and counts as no cycle.
    if (own(IO_CTRL) & IO_CTRL_DATA_PINS)
        return;
    if (lines_ == Line::CommandAndAddress)
        throw BusFault("gang write with CLE and ALE both asserted");
    const std::vector<Selected>& dies = selected_dies(sockets_in_use());
    // Counted after selected_dies, which may book and clear the counter for the previous
    // selection; counted earlier, this cycle could go to the wrong sockets.
    ++selection_cycles_;
    const u16 mask = static_cast<u16>(own(DATA_MASK));
    if (lines_ != Line::Data)
        return command_cycle(dies, value, mask);
    if (mask == 0) { // every socket takes the value written: the bulk of a job
        for (const Selected& s : dies)
            s.nand->write(value);
        return;
    }
    for (const Selected& s : dies)
        s.nand->write(socket_value(s.socket, value, mask));
}

void SimFpga::command_cycle(const std::vector<Selected>& dies, u16 value, u16 mask)
{
    for (const Selected& s : dies) {
        // The mask applies to commands and addresses too, so sockets can receive different bytes
        // in one cycle; the upper half of the word is dropped.
        const auto byte = static_cast<u8>(socket_value(s.socket, value, mask));
        lines_ == Line::Command ? s.nand->command(byte) : s.nand->address(byte);
    }
}

u16 SimFpga::gang_read()
{
    if (own(IO_CTRL) & IO_CTRL_DATA_PINS)
        return 0;
    if (lines_ != Line::Data)
        throw BusFault("gang read with CLE or ALE asserted");
    const u32 in_use = sockets_in_use();
    std::array<u16, 4> words;
    // Sockets start at 0xFFFF, the level of an undriven bus, so one in use without an enabled die
    // still takes part in the compare.
    words.fill(0xFFFF);
    for (const Selected& s : selected_dies(in_use))
        words[s.socket] &= s.nand->read();
    ++selection_cycles_;
    const auto compare = static_cast<u16>(own(COMPARE));
    // A single read is passed on as a run of one word, so it and gang_compare_run share the same
    // compare rules.
    return compare_words(in_use, [&](u32 i) { return std::span<const u16>(&words[i], 1); }, std::span<const u16>(&compare, 1));
}

u16 SimFpga::gang_compare_run(std::span<const u16> values)
{
    // What each socket's dies drive, cycle by cycle: each die takes the run's read cycles in
    // turn (the dies do not see each other's cycles).
    const u32 in_use = sockets_in_use();
    const std::vector<Selected>& dies = selected_dies(in_use);
    selection_cycles_ += values.size();
    // The buffers are members and are refilled for each run; a socket not in use keeps old words,
    // which compare_words does not look at.
    for (u32 i = 0; i < 4; ++i)
        if (in_use & (1u << i))
            run_words_[i].assign(values.size(), 0xFFFF);
    for (const Selected& s : dies)
        s.nand->read_words_and(run_words_[s.socket]);
    return compare_words(in_use, [&](u32 i) { return std::span<const u16>(run_words_[i]); }, values);
}

// Returns one bit per socket, set where a bit that matters differed in any cycle; sockets not in
// use stay 0. For example, if socket 2 alone reads 0x00F1 against 0x00F0 the result is 0x4, and
// with bit 0 set in the compare mask it is 0.
template <class Words>
u16 SimFpga::compare_words(u32 in_use, Words words_of, std::span<const u16> values)
{
    const bool per_socket = own(NAND_MODE) & NAND_MODE_PER_SOCKET_COMPARE;
    const u16 care = static_cast<u16>(~own(COMPARE_MASK));
    u16 differ = 0;
    for (u32 i = 0; i < 4; ++i) {
        if (!(in_use & (1u << i)))
            continue;
        const std::span<const u16> words = words_of(i);
        // Keeps the last word of the run, as single reads would have left it.
        readback_[i] = words.back();
        u16 changed = 0; // the bits that differ in any cycle
        if (per_socket) {
            // In this mode the socket's own value register is the reference for all cycles, and
            // the values of the run are not used.
            const auto expected = static_cast<u16>(own(DUT_VALUE0 + 2 * i));
            for (const u16 w : words)
                changed = static_cast<u16>(changed | (w ^ expected));
        } else {
            for (std::size_t k = 0; k < words.size(); ++k)
                changed = static_cast<u16>(changed | (words[k] ^ values[k]));
        }
        if (changed & care)
            differ = static_cast<u16>(differ | (1u << i));
    }
    return differ;
}

u16 SimFpga::single_read()
{
    // The first socket in use with a die whose chip enable is low: its dies come first.
    const std::vector<Selected>& dies = selected_dies(sockets_in_use());
    if (dies.empty())
        return 0xFFFF;
    const u32 socket = dies.front().socket;
    // select_dies gathers the dies in socket order, so those of the first socket stand together
    // and end where another socket number begins.
    const auto others = std::find_if(dies.begin(), dies.end(), [&](const Selected& d) { return d.socket != socket; });
    const u16 word = read_cycle({dies.begin(), others});
    // Booked to this socket directly: selection_cycles_ would charge the other selected sockets as
    // well.
    ++cycles_[socket];
    readback_[socket] = word;
    return word;
}

u32 SimFpga::reg(hw::addr_t address) const
{
    if (engine_.claims(address))
        return engine_.peek(address);
    const hw::addr_t off = address - FPGA_BASE;
    // The offset wraps for an address below the FPGA, so the address itself is tested before the
    // offset is used. Registers that compute their value on a bus read give 0 here.
    return address >= FPGA_BASE && slot(off).kind == Kind::Storage ? own_[off / 2] : 0;
}

void SimFpga::set_reg(hw::addr_t address, u32 value)
{
    const hw::addr_t off = address - FPGA_BASE;
    // The state machine's claim comes first, as in reg. Own registers are set through store, so
    // setting bus control or the mode here also updates the lines and chip enables.
    if (engine_.claims(address))
        engine_.poke(address, value);
    else if (address >= FPGA_BASE && slot(off).kind == Kind::Storage)
        store(off, value);
    else
        throw std::out_of_range(strprintf("SimFpga::set_reg: no register keeps a value at 0x%08X", address));
}

} // namespace sim
