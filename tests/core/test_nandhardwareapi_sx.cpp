// The bus access layer's Stratoflux engine operations on a simulated Stratoflux FPGA: the
// transfers it feeds, reads of its page memory, loads of the host's stream, its address and
// reset, and the faults it reports.
#include <gtest/gtest.h>

#include <functional>

#include "sim/HostError.h"
#include "tests/core/sm_rig.h"

using namespace sim;
using smtest::fpga;
using smtest::SmRig;
using testsupport::host_error;

namespace {
u32 reg(hw::addr_t a) { return hw::Reg32(a).read(); }

// The control call takes its arguments by pointer, so they need to be variables. Callers expect 1
// as the result.
int seek(SimHost& host, u64 address)
{
    u64 state = 1, position = address, extra = 0;
    return host.MassStorageCtrl(MSCTRL_SEEK, &state, &position, &extra);
}
} // namespace

// The page memory address is in bytes and wraps at 0x4800, so 0x4800 + 0x880 becomes offset 0x880.
// The registers for length and offset are in bus words while the count registers are in bytes: at
// width 16, address 0x2200 gives offset 0x1100, and 1088 words give 2176 bytes. The length
// 0x20000440 is those 1088 words (0x440) with bit 29 set.
TEST(NandStratoflux, StartOpFeedsTheMachineFromThePageMemoryAtTheAddressGiven)
{
    struct Case {
        u32 width;
        AlgorithmTypes::DEV_OP_E op;
        bool mode, set_count, second;
        u32 count, ram_addr;
        u32 length, ram_offset, byte_count; // registers afterwards (byte counts preset to 7)
        bool program, compare_mode;
    };
    const Case cases[] = {
        {8, AlgorithmTypes::OP_PROGRAM, true, true, false, 2176, 0x4800 + 0x880, 2176, 0x880, 2176, true, true},
        {16, AlgorithmTypes::OP_VERIFY, false, true, true, 1088, 0x2200, 0x20000440, 0x1100, 2176, false, false},
        {8, AlgorithmTypes::OP_BLANK_CHECK, true, false, false, 2112, 0x47F0, 2112, 0x47F0, 7, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " width " << c.width);
        SmRig rig(fpga(0xF112, 2));
        rig.start(2176 / (c.width / 8), c.width);
        // The preset 7 shows whether the operation wrote the byte counts: with set_count false
        // both registers must still hold it.
        hw::Reg32(addr::SX_COUNT).write(7);
        hw::Reg32(addr::SX_COUNT2).write(7);
        rig.address(3, 1, c.second);
        rig.api().SX_StartOp(c.op, c.count, c.ram_addr, c.mode, c.set_count, c.second);
        EXPECT_EQ(rig.fpga().reg(addr::SM_LEN), c.length);
        EXPECT_EQ(rig.fpga().reg(addr::SM_RAM_OFS), c.ram_offset);
        EXPECT_EQ(reg(addr::SX_COUNT), c.byte_count);
        EXPECT_EQ(reg(addr::SX_COUNT2), c.byte_count);
        const auto& t = rig.fpga().engine().last_transfer();
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->program, c.program);
        EXPECT_EQ(t->second_half, c.second);
        // The compare mode is checked for verify and blank check only, where it follows the mode
        // argument.
        if (!c.program) {
            EXPECT_EQ(t->compare_mode, c.compare_mode);
        }
        // While the machine is busy no transfer starts.
        const HostError e = host_error([&] { rig.api().SX_StartOp(c.op, c.count, 0, true, false, false); });
        EXPECT_EQ(e.code(), 32u);
        EXPECT_EQ(e.line(), 1863);
        EXPECT_EQ(e.message(), "SX_StartOp: SM is busy!");
    }
}

// 0x47FC is the last word of the 0x4800-byte memory, so an 8-byte read takes its second word from
// address 0. The word 0x11223344 must arrive as 11 22 33 44, highest byte first.
TEST(NandStratoflux, CopyReadsThePageMemoryBigEndianAndWrapsAtItsEnd)
{
    SmRig rig(fpga(0xF112, 2));
    rig.start();
    rig.fpga().set_reg(addr::SX_PAGE_RAM + 0x47FC, 0x11223344);
    rig.fpga().set_reg(addr::SX_PAGE_RAM, 0x55667788);
    u8 dst[8] = {};
    rig.api().SX_CopyBRAMBuffer(dst, 8, 0x47FC, true);
    const u8 expected[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    EXPECT_TRUE(std::equal(dst, dst + 8, expected));
    EXPECT_EQ(reg(addr::SX_COUNT), 8u);

    struct Case {
        u32 bytes, ram_addr;
        u16 line;
        const char* message;
    };
    // Each row breaks one rule and keeps the other, so the line and message show which check
    // fired: 6 bytes is no multiple of 4, and neither is address 2.
    for (const Case c : {Case{6, 0, 1931, "assert failed: (nBytes%4)==0"},
                         Case{8, 2, 1932, "assert failed: (byte_addr%4)==0"}}) {
        const HostError e = host_error([&] { rig.api().SX_CopyBRAMBuffer(dst, c.bytes, c.ram_addr, false); });
        EXPECT_EQ(e.code(), 32u);
        EXPECT_EQ(e.line(), c.line);
        EXPECT_EQ(e.file(), "..\\NANDAPI");
        EXPECT_EQ(e.message(), c.message);
    }
}

// The register holds twice the byte address: 0x4600 is written as 0x8C00. A load unit is 0x200
// bytes, so the first fills 0x4600 to 0x47FF and the second has to wrap to 0. The copy wraps the
// same way and sees both units as one run of 0x400 bytes.
TEST(NandStratoflux, LoadsTheStreamWhereTheAddressRegisterSaysAndResets)
{
    SmRig rig(fpga(0xF112, 2));
    rig.start();
    std::vector<u8> image = smtest::pattern(0x8000, 3);
    rig.prog().host().set_image(image);
    NANDHardwareAPI& api = rig.api();

    ASSERT_EQ(seek(rig.prog().host(), 0x400), 1);
    EXPECT_EQ(api.SX_MassStorageGetCurrentBRAMBuffer(), 0);
    api.SX_MassStorageSetAddrWrapMode(1);
    api.SX_MassStorageSetBRAMAddr(0x4600);
    EXPECT_EQ(rig.fpga().reg(addr::SX_BRAM_ADDR), 0x8C00u);
    api.SD_MassStorageLoad(2);
    EXPECT_EQ(reg(addr::SX_CTRL) & 0x3F000000u, 1u << 24); // pages per load - 1
    api.SD_MassStorageWaitDone();
    // The two units after the pre-loaded fill: at 0x4600 and, wrapped, at 0.
    u8 loaded[0x400];
    api.SX_CopyBRAMBuffer(loaded, sizeof loaded, 0x4600, false);
    // The seek started the stream at 0x400 and the pre-loaded fill took the next 0x2000 bytes, so
    // the loaded units begin at image offset 0x2400.
    EXPECT_TRUE(std::equal(loaded, loaded + sizeof loaded, image.begin() + 0x400 + 0x2000));

    ASSERT_EQ(seek(rig.prog().host(), 0), 1);
    EXPECT_EQ(api.SX_MassStorageGetCurrentBRAMBuffer(), 1);

    // The switch mask set here and the wrap mode set earlier must both be gone after the reset.
    // The pages field holds the number less one, so 15 stands for 16 pages.
    api.SM_SetSwitchMask(2, 0);
    api.SX_Reset();
    EXPECT_EQ(reg(addr::SX_CTRL) & 0xFFFF0000u, 15u << 24); // no wrap, 16 pages, multiplexer 0
    EXPECT_EQ(rig.fpga().reg(addr::SM_DATA_SWITCH), 0u);
}

// These faults carry code 553, unlike the 32 of the busy and alignment checks above. Each row runs
// on a fresh rig, already started, positioned at 0 and in wrap mode, so that only the row's own
// steps can cause the error.
TEST(NandStratoflux, EngineFaultsAreErrors)
{
    struct Case {
        const char* name;
        std::function<void(SmRig&)> act;
        u16 line;
        const char* message; // nullptr: none
    };
    // The shortened stream of 0x2200 bytes leaves one 0x200-byte unit after the 0x2000-byte fill,
    // so a load of two runs dry and the wait reports it. Address 0x2000 is written as 0x4000, in
    // which bit 3 is clear; with that bit stuck at 1 the register reads back 0x4008.
    const Case cases[] = {
        {"load while loading",
         [](SmRig& rig) {
             rig.api().SD_MassStorageLoad(1);
             rig.api().SD_MassStorageLoad(1);
         },
         2571, nullptr},
        {"stream exhausted",
         [](SmRig& rig) {
             rig.prog().host().stream().set_length(0x2000 + 0x200);
             rig.api().SD_MassStorageLoad(2);
             rig.api().SD_MassStorageWaitDone();
         },
         2615, nullptr},
        {"address set while loading",
         [](SmRig& rig) {
             rig.api().SD_MassStorageLoad(1);
             rig.api().SX_MassStorageSetBRAMAddr(0);
         },
         2680, "SM_BUSY\n"},
        {"address does not read back",
         [](SmRig& rig) {
             rig.fpga().stick(addr::SX_BRAM_ADDR, 0x8, 0x8);
             rig.api().SX_MassStorageSetBRAMAddr(0x2000);
         },
         2703, "i=000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmRig rig(fpga(0xF112, 2));
        rig.start();
        rig.prog().host().set_image(smtest::pattern(0x8000, 1));
        ASSERT_EQ(seek(rig.prog().host(), 0), 1);
        rig.api().SX_MassStorageSetAddrWrapMode(1);
        const HostError e = host_error([&] { c.act(rig); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.line(), c.line);
        EXPECT_EQ(e.file(), "..\\NANDAPI");
        // Whether a message exists is checked apart from its text, so an error with an empty
        // message does not pass for one with none.
        EXPECT_EQ(e.has_message(), c.message != nullptr);
        if (c.message) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}
