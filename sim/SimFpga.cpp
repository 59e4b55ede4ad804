#include "sim/SimFpga.h"

#include "platform/strfmt.h"
#include "sim/AddressMap.h"

namespace sim {
namespace {
struct RegDef {
    hw::addr_t address;
    int width;
};
// Registers with storage: the module reads back what it wrote.
constexpr RegDef kRegs[] = {
    {addr::DUT_VALUE0, 2}, {addr::DUT_VALUE0 + 2, 2}, {addr::DUT_VALUE0 + 4, 2}, {addr::DUT_VALUE0 + 6, 2},
    {addr::SKT_MODE, 2},   {addr::SKT_CTRL, 2},       {addr::DATA_MASK, 2},      {addr::PIN_CFG, 2},
    {addr::BUS_CTRL, 4},   {addr::IO_CTRL, 4},        {addr::FPGA_VERSION, 4},   {addr::DUT_DATA0, 2},
    {addr::DUT_DATA0 + 2, 2}, {addr::DUT_DATA0 + 4, 2}, {addr::DUT_DATA0 + 6, 2}, {addr::PIN_FUNCTION, 2},
    {addr::NAND_MODE, 2},  {addr::COMPARE, 2},        {addr::COMPARE_MASK, 2},
};

const RegDef* find(hw::addr_t offset)
{
    for (const RegDef& r : kRegs)
        if (r.address - addr::FPGA_BASE == offset)
            return &r;
    return nullptr;
}
} // namespace

SimFpga::SimFpga(const FpgaConfig& config) : config_(config)
{
    for (const RegDef& r : kRegs)
        regs_[r.address - addr::FPGA_BASE] = 0;
    regs_[addr::SKT_CTRL - addr::FPGA_BASE] = (config.populated & 0xF) << 12;
    regs_[addr::FPGA_VERSION - addr::FPGA_BASE] = (config.version & 0xFFFF) | ((config.revision & 0xFF) << 24);
}

u32 SimFpga::bus_read(hw::addr_t off, int width)
{
    const RegDef* r = find(off);
    if (!r || r->width != width)
        throw BusFault(strprintf("FPGA register 0x%X read with width %d", off, width));
    return regs_[off];
}

void SimFpga::bus_write(hw::addr_t off, int width, u32 value)
{
    const RegDef* r = find(off);
    if (!r || r->width != width)
        throw BusFault(strprintf("FPGA register 0x%X written with width %d", off, width));
    if (off == addr::FPGA_VERSION - addr::FPGA_BASE || off == addr::SKT_CTRL - addr::FPGA_BASE)
        return; // read-only
    regs_[off] = value;
}

u32 SimFpga::reg(hw::addr_t address) const
{
    auto it = regs_.find(address - addr::FPGA_BASE);
    return it == regs_.end() ? 0 : it->second;
}

void SimFpga::set_reg(hw::addr_t address, u32 value) { regs_[address - addr::FPGA_BASE] = value; }

} // namespace sim
