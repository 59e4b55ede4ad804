// The bus access layer's page state machine operations on the simulated programmer: set-up and
// defaults, reset, switches, the page memories, program and compare transfers with their
// results and timeouts, and the device time a block takes through the machine.
#include <gtest/gtest.h>

#include "platform/strfmt.h"
#include "sim/HostError.h"
#include "tests/core/sm_rig.h"

using namespace sim;
using smtest::fpga;
using testsupport::host_error;
using smtest::SmRig;

namespace {
// Reads through the attached bus, as the module does, whereas rig.fpga().reg() asks the simulated
// FPGA directly.
u32 reg(hw::addr_t a) { return hw::Reg32(a).read(); }
} // namespace

TEST(NandStateMachine, SetUpWritesConfigurationLengthAndTheSparePlaceOfTheBusWidth)
{
    struct Case {
        u32 version, revision, width;
        u32 config;       // configuration register
        u32 data_switch;  // data-switch register after SM_SetSwitchMask
        u32 spare_length; // length register of a 4-word transfer to the spare place
        u32 ram_offset;   // page-memory offset register after it (Stratoflux FPGAs)
    };
    // 5 address cycles, reads confirmed with 0x30, 3 wait states.
    const Case cases[] = {
        {0xF110, 4, 8, 0x3315, 0xFF, 0x60000004, 0},
        {0xF110, 3, 8, 0x3315, 0xFF, 0x30000004, 0},
        {0xF116, 4, 16, 0x3415, 0xFFFF, 0x30000004, 0},
        {0xF111, 3, 16, 0x3415, 0xFFFF, 0x28000004, 0},
        {0xF117, 2, 8, 0x3315, 0xFF, 0x30000004, 0x2400},
        {0xF112, 2, 16, 0x3415, 0xFFFF, 0x28000004, 0x1200},
    };
    // The 8-bit and 16-bit rows differ in bits 11 to 8 of the configuration, 3 against 4. The
    // spare length keeps the 4 words in its low bits and the spare place in its high bits. On the
    // 16-bit 0xF112 row the offset 0x1200 counts words, which is 0x2400 bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " rev " << c.revision << " width " << std::dec
                                        << c.width);
        SmRig rig(fpga(c.version, c.revision));
        rig.start();
        debug::Capture dbg;
        // In order: page size, address cycles, bus width, wait states, two-byte read command, and
        // the delay before the busy poll in microseconds.
        NAND_API_PARMS p{2176, 5, c.width, 3, true, 0};
        rig.api().SM_InitNandParameters(&p);
        EXPECT_EQ(reg(addr::SM_CFG), c.config);
        EXPECT_EQ(reg(addr::SM_LEN), 2176u);
        EXPECT_EQ(rig.api().DataWidth(), c.width);
        // Only the first line is compared, as more may follow. Without any newline npos + 1 wraps
        // to 0 and the comparison fails on an empty string.
        const std::string text = dbg.text();
        EXPECT_EQ(text.substr(0, text.find('\n') + 1),
                  "NandAPI params: PageSize=2176\tNumAddrBytes=5\tTwoByteReadCmd=1\tWaitStates=3\n");

        rig.api().SM_SetSwitchMask(2, 1);
        EXPECT_EQ(reg(addr::SM_DATA_SWITCH), c.data_switch);
        rig.api().SM_DataWriteBuff8(4, true);
        EXPECT_EQ(rig.fpga().reg(addr::SM_LEN), c.spare_length);
        EXPECT_EQ(rig.fpga().reg(addr::SM_RAM_OFS), c.ram_offset);
        EXPECT_EQ(rig.fpga().engine().last_transfer()->second_half, true);
    }
}

TEST(NandStateMachine, BusyPollDelayOnlyWhereTheFpgaHasTheRegister)
{
    struct Case {
        u32 version, revision, delay;
        u32 written; // busy-wait register afterwards
        const char* line;
    };
    const char* warning = "*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #10!!!!!\n";
    // 10 microseconds at 48 MHz are 480 clocks. For 0xF110 the register comes with revision 6, so
    // revision 5 leaves it at 0 and prints the warning. A delay of 0 asks for nothing and gives no
    // warning.
    const Case cases[] = {
        {0xF110, 6, 10, 480, "*m_SM_BUSYWAIT_REG = #480(clks at 48Mhz)\n"},
        {0xF111, 7, 10, 480, "*m_SM_BUSYWAIT_REG = #480(clks at 48Mhz)\n"},
        {0xF116, 2, 10, 480, "*m_SM_BUSYWAIT_REG = #480(clks at 48Mhz)\n"},
        {0xF110, 5, 10, 0, warning},
        {0xF117, 1, 10, 0, warning},
        {0xF110, 5, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " rev " << c.revision);
        SmRig rig(fpga(c.version, c.revision));
        rig.start();
        debug::Capture dbg;
        NAND_API_PARMS p{2176, 5, 8, 0, true, c.delay};
        rig.api().SM_InitNandParameters(&p);
        EXPECT_EQ(reg(addr::SM_BUSYWAIT), c.written);
        const std::string text = dbg.text();
        EXPECT_EQ(text.substr(text.find('\n') + 1), c.line);
    }
}

TEST(NandStateMachine, SetUpAndResetFailures)
{
    enum Op { SetUp, Defaults, Clear };
    struct Case {
        const char* name;
        Op op;
        hw::addr_t stuck; // 0: none
        // The bits in mask read back as given in value, whatever is written to the register.
        u32 mask, value;
        u16 line;
        const char* message;
    };
    // For the configuration row, bit 0x10 is one that the set-up writes as 1, so forcing it to 0
    // breaks the read-back. For the length row, 2176 is 0x880, and the forced 0x8000 is a bit too
    // many.
    const Case cases[] = {
        {"32-bit bus", SetUp, 0, 0, 0, 1524, "unsupported data width"},
        {"configuration does not hold", SetUp, addr::SM_CFG, 0x10, 0, 1532, "SM_COUNT_REG verify fail"},
        {"length does not hold", SetUp, addr::SM_LEN, 0x8000, 0x8000, 1538, "m_SM_START_ADDR_REG verify fail"},
        {"pin select does not clear", Defaults, addr::PIN_SEL, 0x4, 0x4, 1778, "SetFPGADefaults: Register reset fail"},
        {"machine stays busy", Clear, addr::SM_CTRL, 0x1, 0x1, 1718, "Clear: SM busy fail"},
        {"machine does not reset", Clear, addr::SM_CTRL, 0x20, 0x20, 1721, "Clear: SM reset failed"},
        {"compare result stays", Clear, addr::SM_COMP_Q, 0x2, 0x2, 1724, "Clear: Compare result reset failed"},
        {"bit-error summary stays", Clear, addr::SM_BITERR, 0x100, 0x100, 1727, "Clear: BitError result reset failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmRig rig;
        rig.start();
        // Applied after start(), so that the failure falls into the operation under test.
        if (c.stuck)
            rig.fpga().stick(c.stuck, c.mask, c.value);
        // The row without a stuck register is the one for the 32-bit bus; the others use a valid
        // width and fail on the register.
        NAND_API_PARMS p{2176, 5, c.stuck ? 8u : 32u, 0, true, 0};
        const HostError e = host_error([&] {
            if (c.op == SetUp)
                rig.api().SM_InitNandParameters(&p);
            else if (c.op == Defaults)
                rig.api().SetFPGADefaults();
            else
                rig.api().SM_Clear();
        });
        EXPECT_EQ(e.code(), 32u);
        EXPECT_EQ(e.line(), c.line);
        EXPECT_EQ(e.file(), "..\\NANDAPI");
        EXPECT_EQ(e.message(), c.message);
    }
}

TEST(NandStateMachine, DefaultsClearTheRegistersAndThePerSocketChipEnableMode)
{
    // Revision 5 of 0xF110 is the first of the two with per-socket chip enable. There the defaults
    // clear bit 0x4000 and keep bit 0; revision 4 leaves 0x4001 untouched.
    for (u32 revision : {4u, 5u}) {
        SmRig rig(fpga(0xF110, revision));
        rig.start();
        // Any value other than 0 will do here; it makes the zeros found afterwards the work of
        // SetFPGADefaults.
        for (hw::addr_t a : {addr::SM_CFG, addr::SM_LEN, addr::SM_DATA_SWITCH, addr::SM_PIN_SWITCH, addr::SM_PIN_MODE,
                             addr::PIN_SEL})
            hw::Reg32(a).write(0x5);
        hw::Reg16(addr::SKT_MODE).write(0x4001);
        rig.api().SM_SetInterleavedVerify(true);
        rig.api().SetFPGADefaults();
        for (hw::addr_t a : {addr::SM_CFG, addr::SM_LEN, addr::SM_DATA_SWITCH, addr::SM_PIN_SWITCH, addr::SM_PIN_MODE,
                             addr::PIN_SEL, addr::SM_CTRL})
            EXPECT_EQ(reg(a), 0u) << std::hex << a;
        EXPECT_EQ(hw::Reg16(addr::SKT_MODE).read(), revision >= 5 ? 0x0001 : 0x4001) << revision;
    }
}

namespace {
// The real bus, except that the controller's timer never moves; it counts the timer's reads.
class FrozenTimer : public hw::Bus {
public:
    // Keeps a reference, so the real bus must outlive this object.
    explicit FrozenTimer(hw::Bus& real) : real_(real) {}
    u8 read8(hw::addr_t a) override { return real_.read8(a); }
    u16 read16(hw::addr_t a) override
    {
        // Just the 16-bit read of the timer is answered here; everything else goes through to the
        // real bus, so the machine itself works normally.
        if (a == addr::TIMER) {
            ++timer_reads;
            return 0x1234;
        }
        return real_.read16(a);
    }
    u32 read32(hw::addr_t a) override { return real_.read32(a); }
    void write8(hw::addr_t a, u8 v) override { real_.write8(a, v); }
    void write16(hw::addr_t a, u16 v) override { real_.write16(a, v); }
    void write32(hw::addr_t a, u32 v) override { real_.write32(a, v); }
    u64 timer_reads = 0;

private:
    hw::Bus& real_;
};
} // namespace

TEST(NandStateMachine, ResetWaitsForTheTimerButNotForAStoppedOne)
{
    SmRig rig;
    rig.start();
    FrozenTimer frozen(rig.prog().bus());
    // The attached bus is shared by all register access. It is put back right after SM_Clear,
    // because frozen is destroyed before the rig, whose restore still needs a bus.
    hw::attach(&frozen);
    debug::Capture dbg;
    rig.api().SM_Clear();
    hw::attach(&rig.prog().bus());
    // The limit on the number of waits is what ends the loop: the timer stands at 0x1234 and the
    // elapsed time stays 0. The reset must still complete, as the cleared control register shows.
    EXPECT_EQ(frozen.timer_reads, 1 + 100000u); // the start, then at most 100000 waits
    EXPECT_EQ(dbg.text(), "Clear: timer 0xFA20099C does not count\n");
    EXPECT_EQ(reg(addr::SM_CTRL), 0u);
}

TEST(NandStateMachine, SwitchesAddressSetsAndInterleavedVerify)
{
    SmRig rig(fpga(0xF117, 2));
    rig.start();
    EXPECT_EQ(reg(addr::SM_DATA_SWITCH), 0xFFu);
    EXPECT_EQ(reg(addr::SM_PIN_SWITCH), 0xF0u); // legacy pins
    EXPECT_EQ(reg(addr::SM_PIN_MODE), 0u);
    EXPECT_EQ(reg(addr::SM_CTRL), 0x20000u);    // data input 1
    EXPECT_EQ(reg(addr::SX_CTRL) >> 30, 2u);    // page-memory multiplexer 2
    rig.api().SM_ResetSwitchMask();
    for (hw::addr_t a : {addr::SM_DATA_SWITCH, addr::SM_PIN_SWITCH, addr::SM_PIN_MODE, addr::SM_CTRL})
        EXPECT_EQ(reg(a), 0u) << std::hex << a;
    EXPECT_EQ(reg(addr::SX_CTRL) >> 30, 0u);

    // Both sets have different values throughout, so a swapped or overlapping set would be
    // noticed. The second begins at entry 8, 32 bytes after the first.
    const u32 set1[5] = {1, 2, 3, 4, 5}, set2[5] = {6, 7, 8, 9, 10};
    rig.api().SM_SetNandAddr(set1, false);
    rig.api().SM_SetNandAddr(set2, true);
    for (u32 k = 0; k < 5; ++k) {
        EXPECT_EQ(reg(addr::ADDR_RAM + 4 * k), set1[k]);
        EXPECT_EQ(reg(addr::ADDR_RAM + 4 * (8 + k)), set2[k]);
    }
    rig.api().SM_SetInterleavedVerify(true);
    // Interleaved verify is bit 0x20 of the configuration: 0x315 becomes 0x335 and goes back
    // without touching other bits.
    EXPECT_EQ(reg(addr::SM_CFG), 0x335u);
    rig.api().SM_SetInterleavedVerify(false);
    EXPECT_EQ(reg(addr::SM_CFG), 0x315u);
}

TEST(NandStateMachine, PageMemoryTakesBigEndianWordsAtItsPlaceAndNoByteBeyondThePage)
{
    struct Case {
        u32 version, revision;
        bool spare;
        hw::addr_t place;
    };
    const Case cases[] = {
        {0xF110, 3, false, addr::PAGE_RAM},
        {0xF110, 3, true, addr::PAGE_RAM + 0x1000},
        {0xF111, 4, true, addr::PAGE_RAM2},
        {0xF117, 1, false, addr::SX_PAGE_RAM},
        {0xF112, 2, true, addr::SX_PAGE_RAM + 0x2400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " rev " << c.revision << " spare " << c.spare);
        SmRig rig(fpga(c.version, c.revision));
        rig.start();
        // A guard word behind the area that 7 bytes can fill. It must survive the copy.
        hw::Reg32(c.place + 8).write(0x01020304);
        // The vector ends with the page, so reading a full second word from it would go past its
        // end. The missing byte is filled with 0xFF: 0x55, 0x66, 0x77 become 0x556677FF.
        std::vector<u8> bytes = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}; // exactly the page: 7 bytes
        rig.api().CopyData2BRAM(bytes.data(), c.spare, 7);
        EXPECT_EQ(reg(c.place), 0x11223344u);
        EXPECT_EQ(reg(c.place + 4), 0x556677FFu);
        EXPECT_EQ(reg(c.place + 8), 0x01020304u);
    }
}

TEST(NandStateMachine, ProgramThenCompareLeavesThePageOnEveryDeviceWithoutBitErrors)
{
    SmRig rig;
    rig.start();
    const std::vector<u8> page = smtest::pattern(2176, 3);
    EXPECT_EQ(rig.program(7, 12, page), 0);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(rig.nand(s).page(7, 12), page) << s;
    EXPECT_EQ(rig.compare(7, 12, page), 0);
    // 2048 main and 128 spare bytes make up the 2176 of the page. The neighbouring pages 11 and 13
    // are checked too, since a wrong row address would land there.
    EXPECT_EQ(rig.api().GetBitErrStatus(nullptr, 2048, 128), 0u);
    EXPECT_TRUE(rig.nand(0).erased(7, 11));
    EXPECT_TRUE(rig.nand(0).erased(7, 13));
}

TEST(NandStateMachine, CompareAnswersTheSocketsWithBitErrors)
{
    HardwareSetup hw;
    // A flip names block, page, byte and bit mask. 0x30 gives socket index 0 two wrong bits; 0x01
    // and 0xE0 give index 2 one and three.
    hw.sockets[0].faults.read_flips = {{2, 0, 600, 0x30}};
    hw.sockets[2].faults.read_flips = {{2, 0, 7, 0x01}, {2, 0, 2100, 0xE0}};
    SmRig rig(fpga(0xF116, 4), hw);
    rig.start();
    const std::vector<u8> page = smtest::pattern(2176, 8);
    ASSERT_EQ(rig.program(2, 0, page), 0);
    EXPECT_EQ(rig.compare(2, 0, page), 0x5);
    // The value is 0x00040002: 2 bits for socket index 0 in byte 0 and 4 bits for index 2 in byte
    // 2.
    EXPECT_EQ(rig.api().GetBitErrStatus(nullptr, 2048, 128), (4u << 16) | 2u);
    // The next page has none.
    ASSERT_EQ(rig.program(2, 1, page), 0);
    EXPECT_EQ(rig.compare(2, 1, page), 0);
}

TEST(NandStateMachine, TransferResultsAfterTimeoutsAndFaults)
{
    struct Case {
        const char* name;
        bool program;
        bool socket2_busy; // the device of socket index 2 never gets ready
        u32 stuck_status;  // status bits that the machine keeps showing
        // A device timeout shows in both halves of the byte: socket index 2 gives 0x04 and 0x40,
        // together 0x44. A compare error of index 0 adds 0x01, which makes 0x45. If the machine
        // itself gives no usable result, all bits are set.
        u8 answer;
        const char* line;
    };
    const Case cases[] = {
        {"device stays busy", true, true, 0, 0x44, "ProgData_GetResult: DUT timeout, mask 0x4\n"},
        {"machine stays busy", true, false, 0x1, 0xFF, "ProgData_GetResult: SM timeout\n"},
        {"status the machine does not explain", true, false, 0x2, 0xFF, "ProgData_GetResult: unexpected failure \n"},
        // Socket index 0 differs; the compare result joins the timed-out socket's bits.
        {"compare, device stays busy", false, true, 0, 0x45, "VerData_GetResult: DUT timeout, mask 0x4\n"},
        {"compare, machine stays busy", false, false, 0x1, 0xFF, "VerData_GetResult: SM timeout\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HardwareSetup hw;
        hw.sockets[2].faults.stuck_busy = c.socket2_busy;
        // Present in every case, but a program does not read the page back, so it changes the
        // answer of a compare alone. The expected page is the erased state.
        hw.sockets[0].faults.read_flips = {{1, 1, 5, 0x01}};
        SmRig rig(fpga(0xF116, 4), hw);
        rig.start();
        const std::vector<u8> page(2176, 0xFF);
        // For rows with status 0 this forces no bits at all.
        rig.fpga().stick(addr::SM_CTRL, c.stuck_status, c.stuck_status);
        debug::Capture dbg;
        EXPECT_EQ(c.program ? rig.program(1, 1, page) : rig.compare(1, 1, page), c.answer);
        EXPECT_EQ(dbg.text(), c.line);
        // peek() looks at the engine behind the stuck bits, so it shows whether the machine was
        // really reset.
        EXPECT_EQ(rig.fpga().engine().peek(addr::SM_CTRL) & 0xFF, 0u) << "reset after the timeout";
        rig.fpga().stick(addr::SM_CTRL, 0, 0); // lifted, for the rig's restore
    }
}

TEST(NandStateMachine, CompareResultWiderThanAByteIsAnError)
{
    SmRig rig;
    rig.start();
    // Bit 8 lies outside an 8-bit answer and would be lost without notice, so the result must be
    // refused with an error.
    rig.fpga().stick(addr::SM_COMP_Q, 0x100, 0x100);
    debug::Capture dbg;
    const HostError e = host_error([&] { rig.compare(0, 0, std::vector<u8>(2176, 0xFF)); });
    EXPECT_EQ(e.code(), 32u);
    EXPECT_EQ(e.line(), 2091);
    EXPECT_EQ(e.message(), "VerData_GetResult: invalid SM_COMP_Q_REG");
    EXPECT_EQ(dbg.text(), "VerData_GetResult: SM_COMP_Q_REG return 0x100\n");
}

TEST(NandStateMachine, ABlockThroughTheMachineTakesLessDeviceTimeThanInSoftwareCycles)
{
    constexpr u32 kPage = 2176, kPages = 64;
    std::vector<u8> page = smtest::pattern(kPage, 1);
    // Per page: 0x80, five address cycles, the page, 0x10, then 0x70 and one status read; and
    // the device's program time. Cycles at 25 ns from the processor, 21 ns from the machine.
    constexpr u64 kCycles = 1 + 5 + kPage + 1 + 2;
    const NandTiming t;

    // One programmer at a time: each loads the module afresh.
    u64 software_ns[4], machine_ns[4];
    {
        SmRig software;
        software.start();
        NANDHardwareAPI& api = software.api();
        for (u32 p = 0; p < kPages; ++p) {
            api.CmdWrite(0x80);
            // The row fits in its low byte: block 3 starts at 192 and its last page is row 255.
            // The other row bytes can therefore be 0.
            for (u32 b : {0u, 0u, 3 * kPages + p, 0u, 0u})
                api.AddrWrite(static_cast<u16>(b));
            api.DataWriteBuff8(page.data(), kPage);
            api.CmdWrite(0x10);
            api.CmdWrite(0x70);
            hw::Reg16(addr::COMPARE).write(0xC0);
            hw::Reg16(addr::COMPARE_MASK).write(static_cast<u16>(~0xC1));
            ASSERT_EQ(api.CompareRead(), 0);
        }
        for (int s = 0; s < 4; ++s)
            software_ns[s] = software.prog().device_time_ns(s);
    }
    {
        SmRig machine;
        machine.start();
        // The same 64 pages, but command, address, data and status cycles are run by the machine.
        for (u32 p = 0; p < kPages; ++p)
            ASSERT_EQ(machine.program(3, p, page), 0);
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(machine.nand(s).page(3, 63), page);
            machine_ns[s] = machine.prog().device_time_ns(s);
        }
    }
    for (int s = 0; s < 4; ++s) {
        // One page takes 2,185 cycles: 54,625 ns from the processor against 45,885 ns from the
        // machine, or 559,360 ns less for the block. Program time is the same on both sides. The
        // totals count from construction, so start() must not spend device time.
        EXPECT_EQ(software_ns[s], kPages * (t.program_ns + kCycles * 25)) << s;
        EXPECT_EQ(machine_ns[s], kPages * (t.program_ns + kCycles * 21)) << s;
        EXPECT_LT(machine_ns[s], software_ns[s]);
    }
}
