// The FPGA self-test that Initialize runs on FPGAs with the page state machine: it passes on
// every such version, leaves the registers as they were and the tested memories cleared, and
// names the register or memory that does not hold what was written.
#include <gtest/gtest.h>

#include "sim/HostError.h"
#include "tests/core/sm_rig.h"

using namespace sim;
using smtest::fpga;
using smtest::SmRig;

namespace {
// The base is a byte address and the size counts 32-bit words, so word k lies at base + 4 * k.
struct Region {
    hw::addr_t base;
    u32 words;
};

// Consecutive words get different values: after fill(r, 1), word 9 holds 10, the number the
// untouched second page memory is checked for.
void fill(const Region& r, u32 value)
{
    for (u32 k = 0; k < r.words; ++k)
        hw::Reg32(r.base + 4 * k).write(value + k);
}
} // namespace

// Registers and memories are loaded with known values first, so that a restored register or a
// cleared memory can be told from one that merely started that way. Revision 3 of 0xF110 skips the
// second page memory and revision 4 tests it.
TEST(NandSelfTest, PassesOnEveryFpgaWithTheStateMachineAndLeavesItClean)
{
    struct Case {
        u32 version, revision;
        bool second_tested; // the second page memory at 0x14000 is tested (and cleared)
    };
    const Case cases[] = {{0xF110, 3, false}, {0xF110, 4, true}, {0xF111, 6, true},
                          {0xF116, 2, false}, {0xF112, 2, false}, {0xF117, 1, false}};
    // The order follows the failure codes in the next test: entry j is reported as code j + 1, for
    // example the data mask, entry 5, as code 6.
    const hw::Reg16 regs[7] = {hw::Reg16(addr::COMPARE),        hw::Reg16(addr::DUT_VALUE0),
                               hw::Reg16(addr::DUT_VALUE0 + 2), hw::Reg16(addr::DUT_VALUE0 + 4),
                               hw::Reg16(addr::DUT_VALUE0 + 6), hw::Reg16(addr::DATA_MASK),
                               hw::Reg16(addr::PIN_CFG)};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " rev " << c.revision);
        SmRig rig(fpga(c.version, c.revision));
        const bool sx = rig.fpga().is_stratoflux();
        // The Stratoflux page memory is 4608 words, 0x4800 bytes, at its own address; the other
        // FPGAs have 2048 words here.
        const Region page{sx ? addr::SX_PAGE_RAM : addr::PAGE_RAM, sx ? 4608u : 2048u};
        const Region address{addr::ADDR_RAM, 16}, second{addr::PAGE_RAM2, 2048};
        // The values run from 0x1111 to 0x7777, all different, so a register restored with its
        // neighbour's value would fail too.
        for (u32 j = 0; j < 7; ++j)
            regs[j].write(static_cast<u16>(0x1111 * (j + 1)));
        fill(page, 1);
        fill(address, 1);
        fill(second, 1);

        debug::Capture dbg;
        ASSERT_EQ(rig.api().Initialize(&rig.prog().host(), true), 0);
        EXPECT_NE(dbg.text().find("FPGARegisterTest\nFPGATest_BRAM\n"), std::string::npos);
        for (u32 j = 0; j < 7; ++j)
            EXPECT_EQ(regs[j].read(), static_cast<u16>(0x1111 * (j + 1))) << j;
        for (const Region& r : {page, address})
            for (u32 k = 0; k < r.words; ++k)
                ASSERT_EQ(rig.fpga().reg(r.base + 4 * k), 0u) << std::hex << r.base << " word " << k;
        // One word is enough of a sample: 0 if the test cleared the memory, or the filled 1 + 9 =
        // 10 if it left it alone.
        EXPECT_EQ(rig.fpga().reg(second.base + 4 * 9), c.second_tested ? 0u : 10u);
        EXPECT_EQ(rig.prog().host().live_allocations(), 0u);
    }
}

TEST(NandSelfTest, NamesWhatDoesNotHoldItsValue)
{
    struct Stuck {
        hw::addr_t address;
        u32 mask, value;
    };
    struct Case {
        const char* name;
        u32 version, revision;
        std::vector<Stuck> stuck;
        u16 line; // 0: the self-test passes
        const char* message;
    };
    // A memory code has a meaning only together with the FPGA version: code 2 is the second page
    // memory on 0xF111 but the Stratoflux page memory on 0xF117. When two registers fail, the
    // later code replaces the earlier one, so compare value (1) and data mask (6) report 6. The
    // Stratoflux low-bit fault sits at word 4097 of 4608, so a test that stopped after 4096 words
    // would miss it.
    const Case cases[] = {
        {"compare value, bit 0", 0xF110, 4, {{addr::COMPARE, 0x1, 0}}, 2251, "FPGARegisterTest failed - code 1\n"},
        {"value register of socket index 2", 0xF110, 4, {{addr::DUT_VALUE0 + 4, 0x8000, 0x8000}}, 2251,
         "FPGARegisterTest failed - code 4\n"},
        {"pin configuration, bit 0", 0xF110, 4, {{addr::PIN_CFG, 0x1, 0x1}}, 2251, "FPGARegisterTest failed - code 7\n"},
        {"pin configuration, bit 8 (not tested)", 0xF110, 4, {{addr::PIN_CFG, 0x100, 0}}, 0, nullptr},
        {"compare value and data mask: the last stands", 0xF110, 4,
         {{addr::COMPARE, 0x1, 0}, {addr::DATA_MASK, 0x2, 0x2}}, 2251, "FPGARegisterTest failed - code 6\n"},
        {"page memory, low bit", 0xF110, 4, {{addr::PAGE_RAM + 20, 0x1, 0}}, 2430, "Reset to solve: BRAM failed - code 1"},
        {"second page memory, low bit", 0xF111, 4, {{addr::PAGE_RAM2 + 20, 0x1, 0}}, 2430,
         "Reset to solve: BRAM failed - code 2"},
        {"second page memory before revision 4 (not tested)", 0xF111, 3, {{addr::PAGE_RAM2 + 20, 0x1, 0}}, 0, nullptr},
        // Bit 31 never takes part in the address rounds: only the pattern rounds find it.
        {"page memory, bit 31", 0xF116, 4, {{addr::PAGE_RAM + 8, 0x80000000, 0}}, 2430,
         "Reset to solve: BRAM failed - code 50"},
        {"address memory, bit 31", 0xF116, 4, {{addr::ADDR_RAM + 8, 0x80000000, 0}}, 2430,
         "Reset to solve: BRAM failed - code 51"},
        {"second page memory, bit 31", 0xF110, 4, {{addr::PAGE_RAM2 + 8, 0x80000000, 0}}, 2430,
         "Reset to solve: BRAM failed - code 52"},
        {"Stratoflux page memory, low bit", 0xF117, 1, {{addr::SX_PAGE_RAM + 4 * 4097, 0x1, 0}}, 2430,
         "Reset to solve: BRAM failed - code 2"},
        {"Stratoflux page memory, bit 31", 0xF112, 2, {{addr::SX_PAGE_RAM + 8, 0x80000000, 0}}, 2430,
         "Reset to solve: BRAM failed - code 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmRig rig(fpga(c.version, c.revision));
        for (const Stuck& s : c.stuck)
            rig.fpga().stick(s.address, s.mask, s.value);
        // A fault in a bit or memory that is not tested must not stop Initialize, so these rows
        // expect a plain 0 and skip the error checks.
        if (c.line == 0) {
            EXPECT_EQ(rig.api().Initialize(&rig.prog().host(), true), 0);
            continue;
        }
        const HostError e = testsupport::host_error([&] { rig.api().Initialize(&rig.prog().host(), true); });
        EXPECT_EQ(e.code(), 32u);
        EXPECT_EQ(e.line(), c.line);
        EXPECT_EQ(e.file(), "..\\NANDAPI");
        EXPECT_EQ(e.message(), c.message);
        // The error path must give its host memory back as well, not just the passing one.
        EXPECT_EQ(rig.prog().host().live_allocations(), 0u);
    }
}
