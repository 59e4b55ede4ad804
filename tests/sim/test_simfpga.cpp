// The simulated FPGA's register file on the programmer's bus: what is there, what reads back,
// and accesses that must fail loudly.
#include <gtest/gtest.h>

#include <functional>

#include "sim/AddressMap.h"
#include "sim/Programmer.h"
#include "sim/TestDevice.h"

using namespace sim;

namespace {
Programmer accelerated()
{
    Settings s;
    s.set_number("sim.fpga_version", 0xF117);
    s.set_number("sim.fpga_revision", 4);
    return Programmer(s);
}
} // namespace

TEST(SimFpga, BadAccessesFailLoudly)
{
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"unmapped address", [] { hw::Reg16(0x10000000).read(); }},
        {"no register at an FPGA offset", [] { hw::Reg16(addr::FPGA_BASE + 0x3E).read(); }},
        {"socket window", [] { hw::Reg16(addr::SKT_BASE).read(); }},
        {"register read with the wrong width", [] { hw::Reg32(addr::COMPARE).read(); }},
        {"version register written", [] { hw::Reg32(addr::FPGA_VERSION).write(0); }},
        {"socket control written", [] { hw::Reg16(addr::SKT_CTRL).write(0); }},
        {"read-back register written", [] { hw::Reg16(addr::DUT_DATA0 + 2).write(0); }},
        {"single-socket window written", [] { hw::Reg16(addr::SINGLE_DATA).write(0); }},
        {"state machine on a standard FPGA", [] { hw::Reg32(addr::SM_CTRL).read(); }},
        {"page memory on a standard FPGA", [] { hw::Reg32(addr::PAGE_RAM).read(); }},
        {"command and address cycle at once",
         [] {
             hw::Reg32(addr::BUS_CTRL).write(0x30);
             hw::Reg16(addr::GANG_DATA).write(0);
         }},
        {"read during an address cycle",
         [] {
             hw::Reg32(addr::BUS_CTRL).write(0x20);
             hw::Reg16(addr::GANG_DATA).read();
         }},
    };
    for (const auto& [name, access] : cases) {
        Programmer prog;
        EXPECT_THROW(access(), BusFault) << name;
    }
}

TEST(SimFpga, RegistersReadBackAndSocketControlFollowsTheHost)
{
    Settings s;
    s.set_number("sim.populated", 0xB);
    Programmer prog(s);
    for (hw::addr_t a : {addr::DUT_VALUE0 + 4, addr::SKT_MODE, addr::DATA_MASK, addr::PIN_CFG, addr::PIN_FUNCTION,
                         addr::NAND_MODE, addr::COMPARE, addr::COMPARE_MASK}) {
        hw::Reg16(a).write(0xA55A);
        EXPECT_EQ(hw::Reg16(a).read(), 0xA55A) << std::hex << a;
    }
    hw::Reg32(addr::IO_CTRL).write(0x12345678);
    EXPECT_EQ(hw::Reg32(addr::IO_CTRL).read(), 0x12345678u);
    EXPECT_EQ(hw::Reg32(addr::BUS_CTRL).read(), 0x0Fu); // chip enables start inactive
    EXPECT_EQ(hw::Reg32(addr::FPGA_VERSION).read(), 12u);

    EXPECT_EQ(hw::Reg16(addr::SKT_CTRL).read(), 0xB000);
    prog.host().SocketStateSet(SKT_STATE_DISABLED, socket_number(0));
    EXPECT_EQ(hw::Reg16(addr::SKT_CTRL).read(), 0xA000);
}

TEST(SimFpga, AcceleratedFpgaHasStateMachineRegistersAndPageMemories)
{
    Programmer prog = accelerated();
    EXPECT_EQ(hw::Reg32(addr::FPGA_VERSION).read(), 0x0400F117u);
    for (hw::addr_t a : {addr::SM_CFG, addr::SM_LEN, addr::SM_PIN_MODE, addr::SM_BUSYWAIT, addr::SX_BRAM_ADDR,
                         addr::PAGE_RAM + 4 * 2047, addr::ADDR_RAM + 4 * 15, addr::PAGE_RAM2, addr::SX_COUNT}) {
        hw::Reg32(a).write(0xDEADBEEF);
        EXPECT_EQ(hw::Reg32(a).read(), 0xDEADBEEFu) << std::hex << a;
    }
    EXPECT_EQ(hw::Reg32(addr::ERR_RECORDS + 4 * 255).read(), 0u);
    hw::Reg32(addr::SX_PAGE_RAM + 0x47FC).write(0x11223344);
    EXPECT_EQ(hw::Reg32(addr::SX_READ_WINDOW + 0x47FC).read(), 0x11223344u);
    EXPECT_THROW(hw::Reg16(addr::PAGE_RAM).read(), BusFault);
    EXPECT_THROW(hw::Reg32(addr::ADDR_RAM + 4 * 16).read(), BusFault);
    EXPECT_THROW(hw::Reg32(addr::SX_PAGE_RAM + 0x4800).read(), BusFault);
    EXPECT_THROW(hw::Reg32(addr::ERR_RECORDS + 4 * 256).read(), BusFault);
}

TEST(SimFpga, StuckBitsReadTheirFixedValueWhateverIsWritten)
{
    Programmer prog = accelerated();
    prog.fpga().stick(addr::PAGE_RAM + 8, 0x80000001, 0x00000001);
    prog.fpga().stick(addr::DATA_MASK, 0xFFFF, 0x1234);
    hw::Reg32(addr::PAGE_RAM + 8).write(0xFFFFFFF0);
    EXPECT_EQ(hw::Reg32(addr::PAGE_RAM + 8).read(), 0x7FFFFFF1u);
    hw::Reg16(addr::DATA_MASK).write(0);
    EXPECT_EQ(hw::Reg16(addr::DATA_MASK).read(), 0x1234);
    EXPECT_EQ(prog.fpga().reg(addr::DATA_MASK), 0u); // what was written
}

TEST(SimFpga, DiesOfADeviceAnswerOnTheirOwnChipEnable)
{
    TestDevice device(TestDeviceShape{8, 4, 16, 4});
    device.parms().reserved4 |= 1u << devopt::R4_DIES_SHIFT; // two dies
    const NandDieInfo dies[2] = {{0xDA, PIN_CE_LEGACY, 0, 3, {}}, {0xDC, 13, 4, 7, {}}};
    DeviceDefinition def = device.definition();
    def.dies = dies;
    Programmer prog({}, def);
    ASSERT_EQ(prog.dies(1), 2u);

    const auto cycle = [](u32 line, u16 value) {
        hw::Reg32(addr::BUS_CTRL).set_bits(line);
        hw::Reg16(addr::GANG_DATA).write(value);
        hw::Reg32(addr::BUS_CTRL).clear_bits(line);
    };
    hw::Reg16(addr::NAND_MODE).write(0x10);       // legacy pins: die 0's chip enable stays high
    prog.host().PinLevelSet(static_cast<PIN_NAME_E>(13), PIN_LOW, 0, 0);
    cycle(0x10, 0x90);
    cycle(0x20, 0x00);
    hw::Reg16(addr::COMPARE_MASK).write(0xFF00);
    hw::Reg16(addr::COMPARE).write(0x01);
    EXPECT_EQ(hw::Reg16(addr::GANG_DATA).read(), 0);
    hw::Reg16(addr::COMPARE).write(0xDC);
    EXPECT_EQ(hw::Reg16(addr::GANG_DATA).read(), 0);

    cycle(0x10, 0x80); // block 5, page 2 on the bus: block 1 of die 1
    for (u16 b : {0, 0, 5 * 4 + 2, 0, 0})
        cycle(0x20, b);
    hw::Reg16(addr::GANG_DATA).write(0x3C);
    cycle(0x10, 0x10);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(prog.nand(s, 1).page(1, 2)[0], 0x3C) << s;
        EXPECT_TRUE(prog.nand(s, 0).programmed().empty()) << s;
    }
}

// The dies a gang cycle reaches follow the host between two cycles: a socket taken out of use
// misses the cycles meanwhile (and their bus time), and a die whose chip enable is a host pin
// sees cycles only while the pin is low. The build's device answers Read ID with 0x01, 0xDA.
TEST(SimFpga, GangCyclesFollowTheHostFromOneCycleToTheNext)
{
    Programmer prog;
    const auto cycle = [](u32 line, u16 value) {
        hw::Reg32(addr::BUS_CTRL).set_bits(line);
        hw::Reg16(addr::GANG_DATA).write(value);
        hw::Reg32(addr::BUS_CTRL).clear_bits(line);
    };
    const auto differ = [](u16 expected) {
        hw::Reg16(addr::COMPARE).write(expected);
        return hw::Reg16(addr::GANG_DATA).read();
    };
    hw::Reg16(addr::COMPARE_MASK).write(0xFF00);
    hw::Reg16(addr::NAND_MODE).write(0x10); // legacy pins: the bus-control bits are the chip enables
    hw::Reg32(addr::BUS_CTRL).write(0);
    cycle(0x10, 0x90);
    cycle(0x20, 0x00);
    EXPECT_EQ(differ(0x01), 0);
    prog.host().SocketStateSet(SKT_STATE_DISABLED, socket_number(1));
    EXPECT_EQ(differ(0xDA), 0);
    prog.host().SocketStateSet(SKT_STATE_ACTIVE, socket_number(1));
    EXPECT_EQ(differ(0xDA), 0xD); // socket index 1 is one ID byte behind the others
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(prog.fpga().cycles(s), s == 1 ? 4u : 5u) << s;

    hw::Reg16(addr::NAND_MODE).write(0); // the chip enable is the host's pin
    prog.host().PinLevelSet(PIN_CE_LEGACY, PIN_LOW, 0, 0);
    cycle(0x10, 0x90);
    cycle(0x20, 0x00);
    prog.host().PinLevelSet(PIN_CE_LEGACY, PIN_HIGH, 0, 0);
    EXPECT_EQ(differ(0xFF), 0); // no die drives the bus
    prog.host().PinLevelSet(PIN_CE_LEGACY, PIN_LOW, 0, 0);
    EXPECT_EQ(differ(0x01), 0);
}

namespace {
void gang_cycle(u32 line, u16 value)
{
    hw::Reg32(addr::BUS_CTRL).set_bits(line);
    hw::Reg16(addr::GANG_DATA).write(value);
    hw::Reg32(addr::BUS_CTRL).clear_bits(line);
}

// Legacy pins (the bus-control bits are the chip enables), every chip enable low, a command and
// the address of block 2, page 3.
void start_page_cycle(u16 command)
{
    hw::Reg16(addr::NAND_MODE).write(0x10);
    hw::Reg32(addr::BUS_CTRL).write(0);
    gang_cycle(0x10, command);
    for (u16 b : {0, 0, 2 * 64 + 3, 0, 0})
        gang_cycle(0x20, b);
}

std::vector<u8> pattern(std::size_t n)
{
    std::vector<u8> data(n);
    for (std::size_t i = 0; i < n; ++i)
        data[i] = static_cast<u8>(i * 7 + 3);
    return data;
}
} // namespace

// A run of gang writes (a page transfer through the data port) leaves the dies, their bus time
// and the access count exactly as the same writes one at a time do: with no data mask (every
// socket takes each byte) and with one (each socket's masked bits come from its value register).
TEST(SimFpga, GangWriteRunsActAsSingleWrites)
{
    const std::vector<u8> data = pattern(1100); // past one widening run of the bus, and not a whole number of blocks
    struct Result {
        std::vector<std::vector<u8>> pages;
        std::vector<u64> cycles;
        u64 accesses;
    };
    const auto program = [&](u16 mask, bool as_run) {
        Programmer prog;
        for (u32 s = 0; s < 4; ++s)
            hw::Reg16(addr::DUT_VALUE0 + 2 * s).write(static_cast<u16>(0x11 * (s + 1)));
        start_page_cycle(0x80);
        hw::Reg16(addr::DATA_MASK).write(mask);
        const hw::Reg16 port(addr::GANG_DATA);
        if (as_run)
            port.write_each(std::span<const u8>(data));
        else
            for (const u8 byte : data)
                port.write(byte);
        hw::Reg16(addr::DATA_MASK).write(0);
        gang_cycle(0x10, 0x10);
        Result r{{}, {}, prog.fpga().accesses()};
        for (int s = 0; s < 4; ++s) {
            r.pages.push_back(prog.nand(s).page(2, 3));
            r.cycles.push_back(prog.fpga().cycles(s));
        }
        return r;
    };
    for (const u16 mask : {u16{0}, u16{0x0F}}) {
        const Result single = program(mask, false);
        const Result run = program(mask, true);
        EXPECT_EQ(run.pages, single.pages) << mask;
        EXPECT_EQ(run.cycles, single.cycles) << mask;
        EXPECT_EQ(run.accesses, single.accesses) << mask;
        EXPECT_EQ(single.pages[1][5], mask ? ((data[5] & 0xF0) | 0x02) : data[5]) << mask; // 0x22's low bits
    }
}

// A compare run (each word into the compare register, then a gang read) answers, and leaves the
// read-back registers, the bus time and the access count, exactly as the same cycles one at a
// time do: against the words written, against each socket's value register, and with a compare
// mask. Socket index 2's page differs in one bit of one byte, socket index 3 is out of use.
TEST(SimFpga, GangCompareRunsActAsSingleCycles)
{
    const std::vector<u8> data = pattern(1100);
    struct Result {
        u16 differ;
        std::array<u16, 4> readback;
        std::vector<u64> cycles;
        u64 accesses;
    };
    struct Case {
        u16 nand_mode, compare_mask;
        std::size_t length; // of the run
        u16 differ;         // expected
    };
    const Case cases[] = {
        {0x10, 0x0000, data.size(), 0x4}, // the flipped bit, socket index 2
        {0x10, 0x0010, data.size(), 0x0}, // masked off
        {0x10, 0x0000, 600, 0x0},         // a run that stops before the flipped byte
        {0x18, 0x0000, 1, 0x0},           // per socket: the first byte against each value register
        {0x18, 0x0000, 2, 0x7},           // the second byte is not 0x03
    };
    const auto compare = [&](const Case& c, bool as_run) {
        Programmer prog;
        for (int s = 0; s < 4; ++s) {
            std::vector<u8> page = data;
            if (s == 2)
                page[700] ^= 0x10;
            prog.nand(s).load_page(2, 3, page);
        }
        prog.host().SocketStateSet(SKT_STATE_DISABLED, socket_number(3));
        for (u32 s = 0; s < 4; ++s)
            hw::Reg16(addr::DUT_VALUE0 + 2 * s).write(data[0]);
        start_page_cycle(0x00);
        gang_cycle(0x10, 0x30);
        hw::Reg16(addr::NAND_MODE).write(c.nand_mode);
        hw::Reg16(addr::COMPARE_MASK).write(c.compare_mask);
        const std::span<const u8> values(data.data(), c.length);
        const hw::Reg16 expected(addr::COMPARE), port(addr::GANG_DATA);
        Result r{0, {}, {}, 0};
        if (as_run)
            r.differ = hw::write_read_each(expected, port, values);
        else
            for (const u8 byte : values) {
                expected.write(byte);
                r.differ = static_cast<u16>(r.differ | port.read());
            }
        for (u32 s = 0; s < 4; ++s) {
            r.readback[s] = hw::Reg16(addr::DUT_DATA0 + 2 * s).read();
            r.cycles.push_back(prog.fpga().cycles(static_cast<int>(s)));
        }
        r.accesses = prog.fpga().accesses();
        return r;
    };
    for (const Case& c : cases) {
        const Result single = compare(c, false);
        const Result run = compare(c, true);
        EXPECT_EQ(single.differ, c.differ) << c.length << " " << c.nand_mode;
        EXPECT_EQ(run.differ, single.differ) << c.length << " " << c.nand_mode;
        EXPECT_EQ(run.readback, single.readback) << c.length;
        EXPECT_EQ(run.cycles, single.cycles) << c.length;
        EXPECT_EQ(run.accesses, single.accesses) << c.length;
    }
}
