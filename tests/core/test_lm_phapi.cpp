/*
 * Tests the services LM_Phapi shares across the module: host registration, board type and wait
 * states, FPGA mode, fail records per socket, error reporting and the aligned buffer pool. A test
 * builds a simulated programmer, usually registers its host, then calls LM_Phapi and reads back
 * simulated registers, debug text or a caught HostError. The state belongs to the process and not
 * to an object, and the tests count on starting without a host and with an empty pool.
 */
#include <gtest/gtest.h>

#include "core/LM_Phapi.h"
#include "platform/debug.h"
#include "sim/AddressMap.h"
#include "sim/Programmer.h"
#include "tests/support/HostErrors.h"

using sim::HostError;
using sim::Programmer;
using sim::Settings;

namespace {

// Settings for a simulated board. Registration reads them back through the host: board(1, 5) makes
// BoardType() 1 and SavedWaitStates() 5.
Settings board(u32 type, u32 wait_states = 3)
{
    Settings s;
    s.set_number("sim.board_type", type);
    s.set_number("sim.wait_states", wait_states);
    return s;
}

using testsupport::host_error;

} // namespace

TEST(LM_Phapi, RegistrationInitialisesOnceFromTheHost)
{
    Programmer prog(board(1, 5));
    EXPECT_FALSE(LM_Phapi::IsInitialized());
    // A null host is accepted and leaves no host behind; the registration after it still does the
    // full initialisation.
    LM_Phapi::LMRegisterAPI(nullptr);
    EXPECT_EQ(LM_Phapi::HostApi(), nullptr);
    LM_Phapi::LMRegisterAPI(&prog.host());
    EXPECT_TRUE(LM_Phapi::IsInitialized());
    EXPECT_EQ(theLM_Phapi.BoardType(), 1);
    EXPECT_EQ(theLM_Phapi.SavedWaitStates(), 5);
    EXPECT_EQ(theLM_Phapi.SocketFailStatusGet(3).op, AlgorithmTypes::OP_NONE);
    // Leaves a trace in the fail records. Initialisation sets them to OP_NONE, so finding
    // OP_PROGRAM after the second registration proves that it did not run again.
    theLM_Phapi.SocketFailStatusSet(AlgorithmTypes::OP_PROGRAM, 0x5, 0x12345);
    // A later registration replaces the host but does not initialise again.
    sim::SimHost other;
    LM_Phapi::LMRegisterAPI(&other);
    EXPECT_EQ(LM_Phapi::HostApi(), &other);
    EXPECT_EQ(theLM_Phapi.SocketFailStatusGet(0).op, AlgorithmTypes::OP_PROGRAM);
}

TEST(LM_Phapi, BoardTypesAndTheirErrors)
{
    {
        Programmer prog(board(2, 9));
        LM_Phapi::LMRegisterAPI(&prog.host());
        EXPECT_EQ(theLM_Phapi.BoardType(), 2);
        EXPECT_EQ(theLM_Phapi.SavedWaitStates(), 9);
    }
    {
        Programmer prog(board(0));
        // An unknown board makes registration itself throw. The type stays 0, so a later
        // wait-state change is refused too, with an error of its own.
        const HostError e = host_error([&] { LM_Phapi::LMRegisterAPI(&prog.host()); });
        EXPECT_EQ(e.code(), 37u);
        EXPECT_EQ(e.line(), 240);
        EXPECT_EQ(e.file(), "..\\LM_Phapi");
        EXPECT_EQ(e.message(), "unable to determine Controller Board type");
        EXPECT_EQ(theLM_Phapi.BoardType(), 0);
        const HostError ws = host_error([] { theLM_Phapi.SetFPGAAccessWS(3); });
        EXPECT_EQ(ws.code(), 37u);
        EXPECT_EQ(ws.line(), 291);
        EXPECT_EQ(ws.message(), "unknown Controller Board type");
    }
}

TEST(LM_Phapi, WaitStatesChangeOnlyTheCycleLengthField)
{
    Programmer prog(board(1, 6));
    // A reference to the simulated register, so each check below sees its current value.
    u32& or3 = prog.controller().option_register(3);
    or3 |= 0x8000 | 0x0F05; // the patch bit and neighbouring fields
    LM_Phapi::LMRegisterAPI(&prog.host());
    debug::Capture dbg;
    theLM_Phapi.SetFPGAAccessWS(12);
    // The wait states sit in bits 4 to 7: 12 << 4 = 0xC0.
    EXPECT_EQ(or3 & 0xF0, 0xC0u);
    EXPECT_EQ(or3 & 0x8000, 0u); // board type 1 clears the patch bit
    // The mask leaves out bits 4 to 7 and 12 to 15, which hold the cycle length and the patch bit.
    // The bits that remain must be as they were set up.
    EXPECT_EQ(or3 & 0xFFFF0F0F, 0xFFFF0F05u);
    EXPECT_EQ(dbg.text(), "LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
    // -1 means the wait states saved at registration: 6 here, giving 0x60.
    theLM_Phapi.SetFPGAAccessWS(-1);
    EXPECT_EQ(or3 & 0xF0, 0x60u);
    EXPECT_EQ(or3 & 0xFFFF0F0F, 0xFFFF0F05u);

    // The nearest values outside the accepted range: the four-bit field ends at 15, and below zero
    // only -1 has a meaning. The check after the loop shows that a refused value leaves the
    // register alone.
    for (int bad : {16, -2}) {
        const HostError e = host_error([bad] { theLM_Phapi.SetFPGAAccessWS(bad); });
        EXPECT_EQ(e.code(), 39u);
        EXPECT_EQ(e.line(), 298);
        EXPECT_FALSE(e.has_message());
    }
    EXPECT_EQ(or3 & 0xF0, 0x60u);
}

TEST(LM_Phapi, SocketsInUseLegacyModeAndFailRecords)
{
    Settings s;
    // Bit n stands for socket index n: 0xB is binary 1011, so indexes 0, 1 and 3 are populated.
    s.set_number("sim.populated", 0xB);
    Programmer prog(s);
    LM_Phapi::LMRegisterAPI(&prog.host());
    EXPECT_EQ(theLM_Phapi.ActiveDUTMaskGet(), 0xB);
    theLM_Phapi.SetNandLegacyMode(true);
    EXPECT_EQ(prog.fpga().reg(sim::addr::NAND_MODE), 0x10u);
    theLM_Phapi.SetNandLegacyMode(false);
    EXPECT_EQ(prog.fpga().reg(sim::addr::NAND_MODE), 0u);

    // The mask 0x5 selects indexes 0 and 2; the records of 1 and 3 must keep OP_NONE and address
    // 0.
    theLM_Phapi.SocketFailStatusSet(AlgorithmTypes::OP_ERASE, 0x5, 0x40000);
    for (int i = 0; i < 4; ++i) {
        const bool hit = i == 0 || i == 2;
        EXPECT_EQ(theLM_Phapi.SocketFailStatusGet(i).op, hit ? AlgorithmTypes::OP_ERASE : AlgorithmTypes::OP_NONE);
        EXPECT_EQ(theLM_Phapi.SocketFailStatusGet(i).address, hit ? 0x40000u : 0u);
    }
}

TEST(LM_Phapi, ErrorsWithAndWithoutAHost)
{
    Programmer prog;
    {
        debug::Capture dbg;
        // With no host registered yet, an error becomes a line of debug text and the call returns.
        // Once a host is registered, as below, the same path throws.
        LM_Phapi::ExceptionThrow(31, 136, "..\\LM_Phapi", "too many elements allocated");
        // A null message drops the colon and the text after the line number.
        LM_Phapi::ExceptionThrow(39, 298, "..\\LM_Phapi", nullptr);
        EXPECT_EQ(dbg.text(), "Error at ..\\LM_Phapi line 136: too many elements allocated\n"
                              "Error at ..\\LM_Phapi line 298\n");
    }
    LM_Phapi::LMRegisterAPI(&prog.host());
    const HostError e = host_error([] { ExcErrorMsg(32, 77, "..\\x", "assert failed: nDUT>=0"); });
    EXPECT_EQ(e.code(), 32u);
    EXPECT_EQ(e.message(), "assert failed: nDUT>=0");
}

TEST(AlignedPool, ElementsLimitsAndLastInFirstOutRelease)
{
    Programmer prog;
    LM_Phapi::LMRegisterAPI(&prog.host());

    // Size 0 takes one alignment unit; elements follow each other on that boundary.
    auto* a = static_cast<unsigned char*>(LM_Phapi::AlignedBufGet(0));
    auto* b = static_cast<unsigned char*>(LM_Phapi::AlignedBufGet(5));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b - a, static_cast<std::ptrdiff_t>(LM_Phapi::POOL_ALIGN));
    // The storage has to suit any ordinary object, since algorithms are built in it by placement
    // new.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % alignof(std::max_align_t), 0u);
    // Release takes the last element whatever the pointer; the next one reuses its place.
    LM_Phapi::AlignedBufFree(a);
    EXPECT_EQ(LM_Phapi::AlignedBufGet(1), b);
    LM_Phapi::AlignedBufFree(nullptr);
    LM_Phapi::AlignedBufFree(nullptr);
    LM_Phapi::AlignedBufFree(nullptr); // none live: nothing happens
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);

    // One byte past the end fails; exactly to the end succeeds.
    const HostError past = host_error([] { LM_Phapi::AlignedBufGet(LM_Phapi::POOL_SIZE + 1); });
    EXPECT_EQ(past.code(), 31u);
    EXPECT_EQ(past.line(), 153);
    EXPECT_EQ(past.message(), "unable to alloc 131073 bytes");
    EXPECT_EQ(LM_Phapi::AlignedBufGet(LM_Phapi::POOL_SIZE), a);
    LM_Phapi::AlignedBufFree(a);

    for (int i = 0; i < LM_Phapi::POOL_MAX_ELEMENTS; ++i)
        ASSERT_TRUE(LM_Phapi::AlignedBufGet(8));
    const HostError full = host_error([] { LM_Phapi::AlignedBufGet(8); });
    EXPECT_EQ(full.code(), 31u);
    EXPECT_EQ(full.line(), 136);
    EXPECT_EQ(full.message(), "too many elements allocated");
}

// Without a host the error call returns instead of throwing, so AlignedBufGet() itself has to stop
// and return null. Callers must check for that before building an object in the result.
TEST(AlignedPool, WithoutAHostErrorsHandOutNoStorage)
{
    Programmer prog;
    debug::Capture dbg;
    EXPECT_EQ(LM_Phapi::AlignedBufGet(LM_Phapi::POOL_SIZE + 1), nullptr);
    // All elements can still be taken, which shows that the oversized request above used up none
    // of them.
    for (int i = 0; i < LM_Phapi::POOL_MAX_ELEMENTS; ++i)
        ASSERT_TRUE(LM_Phapi::AlignedBufGet(1));
    EXPECT_EQ(LM_Phapi::AlignedBufGet(1), nullptr);
    // The refused request is not counted either, so the number of live elements stays at the
    // limit.
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), LM_Phapi::POOL_MAX_ELEMENTS);
    EXPECT_EQ(dbg.text(), "Error at ..\\LM_Phapi line 153: unable to alloc 131073 bytes\n"
                          "Error at ..\\LM_Phapi line 136: too many elements allocated\n");
}
