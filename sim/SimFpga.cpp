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
};

using namespace addr;
constexpr RegDef kRegs[] = {
    {DUT_VALUE0, 2, Kind::Storage},     {DUT_VALUE0 + 2, 2, Kind::Storage}, {DUT_VALUE0 + 4, 2, Kind::Storage},
    {DUT_VALUE0 + 6, 2, Kind::Storage}, {SKT_MODE, 2, Kind::Storage},       {SKT_CTRL, 2, Kind::ReadOnly},
    {DATA_MASK, 2, Kind::Storage},      {PIN_CFG, 2, Kind::Storage},        {BUS_CTRL, 4, Kind::Storage},
    {IO_CTRL, 4, Kind::Storage},        {FPGA_VERSION, 4, Kind::ReadOnly},  {DUT_DATA0, 2, Kind::ReadOnly},
    {DUT_DATA0 + 2, 2, Kind::ReadOnly}, {DUT_DATA0 + 4, 2, Kind::ReadOnly}, {DUT_DATA0 + 6, 2, Kind::ReadOnly},
    {PIN_FUNCTION, 2, Kind::Storage},   {NAND_MODE, 2, Kind::Storage},      {GANG_DATA, 2, Kind::Port},
    {COMPARE, 2, Kind::Storage},        {COMPARE_MASK, 2, Kind::Storage},   {SINGLE_DATA, 2, Kind::ReadOnly},
    {PIN_SEL, 4, Kind::Storage},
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
} // namespace

SimFpga::SimFpga(const FpgaConfig& config) : config_(config), engine_(*this, config_), sx_(*this)
{
    for (const RegDef& r : kRegs)
        if (r.kind == Kind::Storage)
            regs_[r.address] = 0;
    regs_[BUS_CTRL] = BUS_CTRL_RESET;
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

void SimFpga::check_register(hw::addr_t offset, int width, bool write)
{
    const hw::addr_t a = FPGA_BASE + offset;
    const RegDef* r = find_reg(a);
    if (!r || r->width != width)
        throw BusFault(strprintf("FPGA version 0x%X has no %d-byte register at 0x%08X", config_.version, width, a));
    if (write && r->kind == Kind::ReadOnly)
        throw BusFault(strprintf("FPGA register 0x%08X is read-only", a));
}

u32 SimFpga::bus_read(hw::addr_t off, int width)
{
    ++accesses_;
    const hw::addr_t a = FPGA_BASE + off;
    const u32 value = read_register(a, width);
    if (stuck_.empty())
        return value;
    auto it = stuck_.find(a);
    return it == stuck_.end() ? value : (value & ~it->second.mask) | (it->second.value & it->second.mask);
}

u32 SimFpga::read_register(hw::addr_t a, int width)
{
    u32 value = 0;
    if (engine_.read(a, width, value))
        return value;
    check_register(a - FPGA_BASE, width, false);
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
    const hw::addr_t a = FPGA_BASE + off;
    if (engine_.write(a, width, value))
        return;
    check_register(off, width, true);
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

void SimFpga::lines_cycle(int socket, Line line, u16 word)
{
    for (const FpgaDie& d : sockets_[static_cast<std::size_t>(socket)]) {
        if (!chip_enabled(socket, d))
            continue;
        if (line == Line::Command)
            d.nand->command(static_cast<u8>(word));
        else if (line == Line::Address)
            d.nand->address(static_cast<u8>(word));
        else
            d.nand->write(word);
    }
}

u16 SimFpga::lines_read(int socket)
{
    u16 word = 0xFFFF; // dies that drive nothing leave the bus pulled up
    for (const FpgaDie& d : sockets_[static_cast<std::size_t>(socket)]) {
        if (!chip_enabled(socket, d))
            continue;
        const u16 driven = d.nand->read();
        word &= d.nand->data_width() == 8 ? static_cast<u16>(0xFF00 | driven) : driven;
    }
    return word;
}

bool SimFpga::lines_ready(int socket) const
{
    for (const FpgaDie& d : sockets_[static_cast<std::size_t>(socket)])
        if (chip_enabled(socket, d) && !d.nand->ready())
            return false;
    return true;
}

u16 SimFpga::socket_word(int socket)
{
    ++cycles_[static_cast<std::size_t>(socket)];
    const u16 word = lines_read(socket);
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
        lines_cycle(i, cle ? Line::Command : ale ? Line::Address : Line::Data, word);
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
    if (engine_.claims(address))
        return engine_.peek(address);
    auto it = regs_.find(address);
    return it == regs_.end() ? 0 : it->second;
}

void SimFpga::set_reg(hw::addr_t address, u32 value)
{
    if (engine_.claims(address))
        engine_.poke(address, value);
    else
        regs_[address] = value;
}

} // namespace sim
