#include "sim/SimFpga.h"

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

enum class Kind { Storage, ReadOnly, Port };
struct RegDef {
    hw::addr_t address;
    int width;
    Kind kind;
    bool state_machine; // present only on FPGAs with the page state machine
};

using namespace addr;
constexpr RegDef kRegs[] = {
    {DUT_VALUE0, 2, Kind::Storage, false},     {DUT_VALUE0 + 2, 2, Kind::Storage, false},
    {DUT_VALUE0 + 4, 2, Kind::Storage, false}, {DUT_VALUE0 + 6, 2, Kind::Storage, false},
    {SKT_MODE, 2, Kind::Storage, false},       {SKT_CTRL, 2, Kind::ReadOnly, false},
    {DATA_MASK, 2, Kind::Storage, false},      {PIN_CFG, 2, Kind::Storage, false},
    {BUS_CTRL, 4, Kind::Storage, false},       {IO_CTRL, 4, Kind::Storage, false},
    {FPGA_VERSION, 4, Kind::ReadOnly, false},  {DUT_DATA0, 2, Kind::ReadOnly, false},
    {DUT_DATA0 + 2, 2, Kind::ReadOnly, false}, {DUT_DATA0 + 4, 2, Kind::ReadOnly, false},
    {DUT_DATA0 + 6, 2, Kind::ReadOnly, false}, {PIN_FUNCTION, 2, Kind::Storage, false},
    {NAND_MODE, 2, Kind::Storage, false},      {GANG_DATA, 2, Kind::Port, false},
    {COMPARE, 2, Kind::Storage, false},        {COMPARE_MASK, 2, Kind::Storage, false},
    {SINGLE_DATA, 2, Kind::ReadOnly, false},   {PIN_SEL, 4, Kind::Storage, false},
    {SM_CTRL, 4, Kind::Storage, true},         {SM_CFG, 4, Kind::Storage, true},
    {SM_LEN, 4, Kind::Storage, true},          {SM_COMP_Q, 4, Kind::Storage, true},
    {SM_DATA_SWITCH, 4, Kind::Storage, true},  {SM_PIN_SWITCH, 4, Kind::Storage, true},
    {SM_PIN_MODE, 4, Kind::Storage, true},     {SM_BITERR, 4, Kind::Storage, true},
    {SM_BUSYWAIT, 4, Kind::Storage, true},     {SM_RAM_OFS, 4, Kind::Storage, true},
    {SX_BRAM_ADDR, 4, Kind::Storage, true},
};

const RegDef* find_reg(hw::addr_t address)
{
    for (const RegDef& r : kRegs)
        if (r.address == address)
            return &r;
    return nullptr;
}

bool one_of(u32 v, std::initializer_list<u32> list)
{
    for (u32 x : list)
        if (v == x)
            return true;
    return false;
}

// Word `offset` of a memory that starts at `base`, or null when the offset lies outside it.
u32* word_in(std::vector<u32>& mem, hw::addr_t base, hw::addr_t address)
{
    if (address < base || (address - base) / 4 >= mem.size())
        return nullptr;
    return &mem[(address - base) / 4];
}
} // namespace

SimFpga::SimFpga(const FpgaConfig& config) : config_(config), sx_(*this)
{
    for (const RegDef& r : kRegs)
        if (r.kind == Kind::Storage && (!r.state_machine || has_state_machine()))
            regs_[r.address] = 0;
    regs_[BUS_CTRL] = BUS_CTRL_RESET;
    if (has_state_machine()) {
        page_ram_.assign(PAGE_RAM_WORDS, 0);
        addr_ram_.assign(ADDR_RAM_WORDS, 0);
        page_ram2_.assign(PAGE_RAM_WORDS, 0);
    }
    if (has_error_records())
        err_records_.assign(ERR_RECORD_WORDS, 0);
    if (is_stratoflux())
        sx_page_ram_.assign(SX_PAGE_RAM_BYTES / 4, 0);
}

bool SimFpga::has_state_machine() const { return one_of(config_.version, {0xF110, 0xF111, 0xF116, 0xF112, 0xF117}); }
bool SimFpga::has_error_records() const { return one_of(config_.version, {0xF116, 0xF117}); }
bool SimFpga::is_stratoflux() const { return one_of(config_.version, {0xF112, 0xF117}); }

void SimFpga::attach_socket(int index, std::vector<FpgaDie> dies) { sockets_.at(static_cast<std::size_t>(index)) = std::move(dies); }

u32 SimFpga::sockets_in_use() const
{
    u32 active = 0;
    for (int i = 0; i < 4; ++i)
        if (!host_ || host_->socket_state(i) == SKT_STATE_ACTIVE)
            active |= 1u << i;
    return config_.populated & active & 0xF;
}

u32* SimFpga::memory_word(hw::addr_t offset, int width)
{
    const hw::addr_t a = FPGA_BASE + offset;
    u32* w = nullptr;
    if (!(w = word_in(page_ram_, PAGE_RAM, a)) && !(w = word_in(addr_ram_, ADDR_RAM, a)) &&
        !(w = word_in(page_ram2_, PAGE_RAM2, a)) && !(w = word_in(err_records_, ERR_RECORDS, a)))
        w = word_in(sx_page_ram_, SX_PAGE_RAM, a);
    if (w && width != 4)
        throw BusFault(strprintf("FPGA memory word at 0x%08X accessed with width %d", a, width));
    return w;
}

void SimFpga::check_register(hw::addr_t offset, int width, bool write)
{
    const hw::addr_t a = FPGA_BASE + offset;
    const RegDef* r = find_reg(a);
    if (!r || r->width != width)
        throw BusFault(strprintf("FPGA has no %d-byte register at 0x%08X", width, a));
    if (r->state_machine && !has_state_machine())
        throw BusFault(strprintf("FPGA version 0x%X has no page state machine (register 0x%08X)", config_.version, a));
    if (write && r->kind == Kind::ReadOnly)
        throw BusFault(strprintf("FPGA register 0x%08X is read-only", a));
}

u32 SimFpga::bus_read(hw::addr_t off, int width)
{
    ++accesses_;
    if (u32* w = memory_word(off, width))
        return *w;
    check_register(off, width, false);
    const hw::addr_t a = FPGA_BASE + off;
    if (a == SKT_CTRL)
        return sockets_in_use() << 12;
    if (a == FPGA_VERSION)
        return (config_.version & 0xFFFF) | ((config_.revision & 0xFF) << 24);
    if (a >= DUT_DATA0 && a < DUT_DATA0 + 8)
        return readback_[(a - DUT_DATA0) / 2];
    if (a == GANG_DATA)
        return gang_read();
    if (a == SINGLE_DATA)
        return single_read();
    return storage(a);
}

void SimFpga::bus_write(hw::addr_t off, int width, u32 value)
{
    ++accesses_;
    if (u32* w = memory_word(off, width)) {
        *w = value;
        return;
    }
    check_register(off, width, true);
    const hw::addr_t a = FPGA_BASE + off;
    if (a == GANG_DATA) {
        gang_write(static_cast<u16>(value));
        return;
    }
    storage(a) = width == 2 ? (value & 0xFFFF) : value;
}

bool SimFpga::chip_enabled(int socket, const FpgaDie& die) const
{
    if (die.ce_pin == PIN_CE_LEGACY && (storage(NAND_MODE) & NAND_MODE_LEGACY))
        return (storage(BUS_CTRL) & (1u << socket)) == 0;
    const auto level = host_ ? host_->pin_level(die.ce_pin) : std::nullopt;
    return level && *level == PIN_LOW;
}

bool SimFpga::any_die_enabled(int socket) const
{
    for (const FpgaDie& d : sockets_[static_cast<std::size_t>(socket)])
        if (chip_enabled(socket, d))
            return true;
    return false;
}

u16 SimFpga::socket_word(int socket)
{
    ++cycles_[static_cast<std::size_t>(socket)];
    u16 word = 0xFFFF; // dies that drive nothing leave the bus pulled up
    for (const FpgaDie& d : sockets_[static_cast<std::size_t>(socket)]) {
        if (!chip_enabled(socket, d))
            continue;
        const u16 driven = d.nand->read();
        word &= d.nand->data_width() == 8 ? static_cast<u16>(0xFF00 | driven) : driven;
    }
    readback_[static_cast<std::size_t>(socket)] = word;
    return word;
}

void SimFpga::gang_write(u16 value)
{
    if (storage(IO_CTRL) & IO_CTRL_DATA_PINS)
        return;
    const u32 ctrl = storage(BUS_CTRL);
    const bool cle = (ctrl >> (config_.cle_pin - PIN_CODE_FIRST_BUS_BIT)) & 1;
    const bool ale = (ctrl >> (config_.ale_pin - PIN_CODE_FIRST_BUS_BIT)) & 1;
    if (cle && ale)
        throw BusFault("gang write with CLE and ALE both asserted");
    const u16 mask = static_cast<u16>(storage(DATA_MASK));
    const u32 in_use = sockets_in_use();
    for (int i = 0; i < 4; ++i) {
        if (!(in_use & (1u << i)))
            continue;
        ++cycles_[static_cast<std::size_t>(i)];
        const u16 own = static_cast<u16>(storage(DUT_VALUE0 + 2u * static_cast<u32>(i)));
        const u16 word = static_cast<u16>((value & ~mask) | (own & mask));
        for (const FpgaDie& d : sockets_[static_cast<std::size_t>(i)]) {
            if (!chip_enabled(i, d))
                continue;
            if (cle)
                d.nand->command(static_cast<u8>(word));
            else if (ale)
                d.nand->address(static_cast<u8>(word));
            else
                d.nand->write(word);
        }
    }
}

u16 SimFpga::gang_read()
{
    if (storage(IO_CTRL) & IO_CTRL_DATA_PINS)
        return 0;
    const u32 ctrl = storage(BUS_CTRL);
    if (((ctrl >> (config_.cle_pin - PIN_CODE_FIRST_BUS_BIT)) & 1) || ((ctrl >> (config_.ale_pin - PIN_CODE_FIRST_BUS_BIT)) & 1))
        throw BusFault("gang read with CLE or ALE asserted");
    const bool per_socket = storage(NAND_MODE) & NAND_MODE_PER_SOCKET_COMPARE;
    const u16 care = static_cast<u16>(~storage(COMPARE_MASK));
    const u32 in_use = sockets_in_use();
    u16 differ = 0;
    for (int i = 0; i < 4; ++i) {
        if (!(in_use & (1u << i)))
            continue;
        const u16 word = socket_word(i);
        const u32 expected = per_socket ? storage(DUT_VALUE0 + 2u * static_cast<u32>(i)) : storage(COMPARE);
        if ((word ^ expected) & care)
            differ = static_cast<u16>(differ | (1u << i));
    }
    return differ;
}

u16 SimFpga::single_read()
{
    const u32 in_use = sockets_in_use();
    for (int i = 0; i < 4; ++i)
        if ((in_use & (1u << i)) && any_die_enabled(i))
            return socket_word(i);
    return 0xFFFF;
}

u32 SimFpga::reg(hw::addr_t address) const
{
    auto it = regs_.find(address);
    return it == regs_.end() ? 0 : it->second;
}

void SimFpga::set_reg(hw::addr_t address, u32 value) { regs_[address] = value; }

u32 SimFpga::Stratoflux::bus_read(hw::addr_t off, int width)
{
    const hw::addr_t a = SX_BASE + off;
    if (width == 4 && (a == SX_CTRL || a == SX_COUNT || a == SX_COUNT2))
        return regs_[a];
    if (width == 4 && a >= SX_READ_WINDOW && a - SX_READ_WINDOW < fpga_.sx_page_ram_.size() * 4)
        return fpga_.sx_page_ram_[(a - SX_READ_WINDOW) / 4];
    throw BusFault(strprintf("Stratoflux block has no %d-byte register at 0x%08X", width, a));
}

void SimFpga::Stratoflux::bus_write(hw::addr_t off, int width, u32 value)
{
    const hw::addr_t a = SX_BASE + off;
    if (width == 4 && (a == SX_CTRL || a == SX_COUNT || a == SX_COUNT2)) {
        regs_[a] = value;
        return;
    }
    throw BusFault(strprintf("Stratoflux block has no writable %d-byte register at 0x%08X", width, a));
}

} // namespace sim
