// The NAND bus access layer on the simulated programmer: bus cycles to the selected sockets,
// per-socket cycles, compares and read-back, FPGA identification, pins, and the devices behind
// the bus (program, read, erase, faults, device time).
#include <gtest/gtest.h>

#include <functional>

#include "FlashAlg64.h"
#include "core/AlgoFactory.h"
#include "core/LM_Phapi.h"
#include "core/NANDHardwareAPI.h"
#include "core/lm_main.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "sim/AddressMap.h"
#include "sim/Programmer.h"
#include "sim/TestDevice.h"
#include "sim/rtos.h"
#include "tests/support/HostErrors.h"

using namespace sim;

namespace {

// 64 main bytes plus 8 spare bytes give 72. The figure has to agree with the last two sizes in
// kShape, since whole-page programs, compares and the cycle sums are built on it.
constexpr u32 kPageBytes = 64 + 8;
const TestDeviceShape kShape{8, 8, 64, 8}; // 8 blocks of 8 pages, 64 + 8 bytes, 8-bit bus

hw::Reg16 compare_value() { return hw::Reg16(addr::COMPARE); }
// The mask works inverted: a set bit is left out of the compare. To look at chosen bits a test
// writes their complement, and ~0xC1 leaves bits 7, 6 and 0 in play.
hw::Reg16 compare_mask() { return hw::Reg16(addr::COMPARE_MASK); }

// A programmer with fresh devices of the small test shape and a bus access object in the pool.
class Rig {
public:
    // The programmer is built from the device's definition, so device_ has to be declared before
    // prog_. The host is registered with LM_Phapi before the bus object is created.
    explicit Rig(Settings settings = {}, const HardwareSetup& hw = {})
        : device_(kShape), prog_(std::move(settings), device_.definition(), hw)
    {
        LM_Phapi::LMRegisterAPI(&prog_.host());
        api_ = NANDHardwareAPI::CreateObj();
    }
    // The bus object goes back through DeleteObj, not delete, because it lives in a pool element.
    // DeleteObj can throw when the hardware restore fails, and the catch keeps that error from
    // leaving the destructor.
    ~Rig()
    {
        try {
            api_->DeleteObj();
        } catch (...) {
            // a test that checks a failing restore has seen the error already
        }
    }

    // Initialised, legacy pins, chip enable low on every active socket.
    void start()
    {
        // A failing ASSERT returns from start() alone, so the calling test carries on with a rig
        // that is not set up.
        ASSERT_EQ(api_->Initialize(&prog_.host(), true), 0);
        api_->InitPins(PIN_CE_LEGACY, PIN_WE, PIN_RE, PIN_ALE, PIN_CLE);
        api_->PinSet(PIN_CE_LEGACY, PIN_LOW);
    }

    NANDHardwareAPI& api() { return *api_; }
    Programmer& prog() { return prog_; }
    SimHost& host() { return prog_.host(); }
    SimNand& nand(int socket) { return prog_.nand(socket); }

    // Five address cycles of the test device: two column bytes, three row bytes.
    void address(u32 column, u32 row)
    {
        // Low byte first, column before row. Column 0 and row 43 (block 5, page 3) go out as 0, 0,
        // 43, 0, 0.
        for (u32 b : {column, column >> 8, row, row >> 8, row >> 16})
            api_->AddrWrite(static_cast<u16>(b & 0xFF));
    }
    // The sockets whose status shows busy, failed or protected.
    u16 status_fails()
    {
        // After 0x70 the devices put out their status, and one compare judges all sockets. Ready
        // and unprotected reads 0xC0. With the mask at 0xFF3E a status of 0xE0 still passes, while
        // 0xC1 differs in bit 0 and sets that socket's bit. The cast is needed because ~ works on
        // an int. Value and mask stay in the registers afterwards, so a later data compare must
        // set its own.
        api_->CmdWrite(0x70);
        compare_value().write(0xC0);
        compare_mask().write(static_cast<u16>(~0xC1));
        return api_->CompareRead();
    }
    void program(u32 row, std::vector<u8> data)
    {
        // Starts the program operation and returns without looking at the result; the caller asks
        // status_fails() for that. Data may be shorter than a page, as in the program failure
        // case, which sends a single byte.
        api_->CmdWrite(0x80);
        address(0, row);
        api_->DataWriteBuff8(data.data(), static_cast<u32>(data.size()));
        api_->CmdWrite(0x10);
    }
    // Page read up to data output: read, wait for ready, back to data.
    void read(u32 row, u32 column = 0)
    {
        // The status poll leaves the devices putting out status, so a second 0x00 without address
        // cycles turns them back to page data at the chosen column. The mask is then set to
        // compare the low byte alone, which suits the 8-bit bus; the compare value is left to the
        // caller.
        api_->CmdWrite(0x00);
        address(column, row);
        api_->CmdWrite(0x30);
        EXPECT_EQ(status_fails(), 0);
        api_->CmdWrite(0x00);
        compare_mask().write(0xFF00);
    }
    void erase(u32 row)
    {
        // An erase takes the three row bytes and no column. The row may name any page of the
        // block: row 43 erases block 5. As with program(), the result has to be fetched with
        // status_fails().
        api_->CmdWrite(0x60);
        for (u32 b : {row, row >> 8, row >> 16})
            api_->AddrWrite(static_cast<u16>(b & 0xFF));
        api_->CmdWrite(0xD0);
    }
    void trace_all()
    {
        // Tests call this after their set-up, so that the traces hold just the cycles that follow.
        // Sockets without a device are skipped.
        for (int s = 0; s < 4; ++s)
            if (prog_.has_device(s))
                nand(s).set_trace(true);
    }

private:
    // Declared first and so destroyed last: debug output is captured through the construction and
    // destruction of the programmer as well.
    debug::Capture quiet_;
    TestDevice device_;
    Programmer prog_;
    // Points into the module's pool. The Rig owns the object and gives it back in its destructor.
    NANDHardwareAPI* api_ = nullptr;
};

using testsupport::host_error;

using C = BusCycle;

} // namespace

// Two ways of leaving a socket out are checked together: index 1 is switched off through the host,
// index 3 is left out of the populated mask 0x7, which has bits 0 to 2 set.
TEST(NandBus, CyclesReachExactlyTheSelectedSockets)
{
    Settings s;
    s.set_number("sim.populated", 0x7); // socket index 3 holds a device but is not in use
    Rig rig(s);
    rig.host().SocketStateSet(SKT_STATE_DISABLED, socket_number(1));
    rig.start();
    rig.trace_all();

    rig.api().CmdWrite(0x80);
    rig.address(0, 9);
    rig.api().DataWrite(0x5A);
    // With chip enable high the next write still costs a bus cycle but must not show up in a
    // trace.
    rig.api().PinSet(PIN_CE_LEGACY, PIN_HIGH);
    rig.api().DataWrite(0x00); // no chip enable: no device sees it

    const std::vector<C> expected = {{C::Command, 0x80}, {C::Address, 0}, {C::Address, 0}, {C::Address, 9},
                                     {C::Address, 0},    {C::Address, 0}, {C::DataIn, 0x5A}};
    EXPECT_EQ(rig.nand(0).trace(), expected);
    EXPECT_EQ(rig.nand(2).trace(), expected);
    EXPECT_TRUE(rig.nand(1).trace().empty());
    EXPECT_TRUE(rig.nand(3).trace().empty());
    // One command, five address cycles and two data writes make 8, against 7 entries in the trace.
    // The total is absolute, so it also shows that start() runs no device cycle.
    EXPECT_EQ(rig.prog().fpga().cycles(0), 8u); // the bus time is spent with or without chip enable
    EXPECT_EQ(rig.prog().fpga().cycles(1), 0u);
    EXPECT_EQ(rig.prog().fpga().cycles(3), 0u);
}

TEST(NandBus, PerSocketCyclesGiveEachSocketItsOwnWordInOneCycle)
{
    Rig rig;
    rig.start();
    // An arbitrary mark in the data mask register. The per-socket writes must leave it as they
    // found it, which is checked at the end.
    hw::Reg16(addr::DATA_MASK).write(0x0F00);
    rig.api().CmdWrite(0x80);
    rig.trace_all();
    // The 0x80 command has already been counted, so the test works with the difference from here.
    const u64 before = rig.prog().fpga().cycles(2);

    unsigned short row0[4] = {0x10, 0x21, 0x32, 0x43};
    rig.api().AddrWriteSet(row0); // the first column byte differs per socket
    for (int k = 0; k < 4; ++k) {
        unsigned short row[4] = {0, 0, 0, 0};
        rig.api().AddrWriteSet(row);
    }
    unsigned short data[4] = {0xA0, 0xB1, 0xC2, 0xD3};
    rig.api().DataWriteSet(data);

    // Five address sets and one data set cost 6 cycles, not 24: a set call serves all four sockets
    // in the same cycle.
    EXPECT_EQ(rig.prog().fpga().cycles(2) - before, 6u);
    for (int s = 0; s < 4; ++s) {
        ASSERT_EQ(rig.nand(s).trace().size(), 6u);
        EXPECT_EQ(rig.nand(s).trace()[0], (C{C::Address, row0[s]})) << s;
        EXPECT_EQ(rig.nand(s).trace()[5], (C{C::DataIn, data[s]})) << s;
        // The per-socket value registers lie 2 bytes apart and must be back at 0 once the set
        // calls are done.
        EXPECT_EQ(rig.prog().fpga().reg(addr::DUT_VALUE0 + 2u * static_cast<u32>(s)), 0u);
    }
    EXPECT_EQ(rig.prog().fpga().reg(addr::DATA_MASK), 0x0F00u);
    EXPECT_EQ(rig.prog().fpga().reg(addr::BUS_CTRL) & 0x30, 0u); // ALE and CLE released
}

// The sockets hold 0xA5, 0xA4, 0x25 and 0xA5. Against 0xA5, socket index 1 differs in bit 0 and
// index 2 in bit 7, hence 0x6. Mask 0xFF01 hides bit 0 and leaves 0x4. Value 0xFFA5 under mask 0
// expects ones in the upper byte, which reads 0, so all four sockets differ and the answer is 0xF.
TEST(NandBus, CompareAnswersAndReadBackRegistersUnderMasks)
{
    Rig rig;
    const u8 first[4] = {0xA5, 0xA4, 0x25, 0xA5};
    for (int s = 0; s < 4; ++s)
        rig.nand(s).load_page(1, 2, std::vector<u8>(4, first[s]));
    rig.start();
    // Row number of block 1, page 2 at 8 pages per block: 10.
    const u32 row = 1 * 8 + 2;

    struct Case {
        u16 value, mask, differ;
    };
    // Bits set in the mask take no part; bits 15..8 of an 8-bit device's word read as 0.
    for (const Case& c : {Case{0x00A5, 0xFF00, 0x6}, Case{0x00A5, 0xFF01, 0x4}, Case{0xFFA5, 0x0000, 0xF},
                          Case{0x00A5, 0x0000, 0x6}}) {
        // Each compare clocks a byte out of the devices, so every case starts with a fresh page
        // read. The read also rewrites the mask, which is why value and mask are written after it.
        rig.read(row);
        compare_value().write(c.value);
        compare_mask().write(c.mask);
        EXPECT_EQ(rig.api().CompareRead(), c.differ) << std::hex << c.value << " " << c.mask;
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(hw::Reg16(addr::DUT_DATA0 + 2u * static_cast<u32>(s)).read(), first[s]);
    }

    rig.read(row);
    compare_mask().write(0xFF00);
    // Each socket is compared with its own word here. The first three match what was loaded; index
    // 3 expects 0x00 but holds 0xA5, so bit 3 alone is set.
    unsigned short expected[4] = {0xA5, 0xA4, 0x25, 0x00};
    EXPECT_EQ(rig.api().DataCompareSet(expected), 0x8);
    EXPECT_EQ(hw::Reg16(addr::DUT_DATA0 + 6).read(), 0x00A5);
    // The mode bit 0x08 and the value register of socket index 3 must be clear again after the
    // per-socket compare, so that later common cycles find the normal state.
    EXPECT_EQ(rig.prog().fpga().reg(addr::NAND_MODE) & 0x08, 0u);
    EXPECT_EQ(rig.prog().fpga().reg(addr::DUT_VALUE0 + 6), 0u);
}

TEST(NandBus, ReadIdAnswersTheBuildsCodesInThreeSocketsAndAWrongOneInTheFourth)
{
    HardwareSetup hw;
    // The injected ID keeps the maker code 0x01 and changes the device code from 0xDA to 0xD1, so
    // the first compare passes on all sockets and the second fails on index 3.
    hw.sockets[3].faults.id = std::vector<u16>{0x01, 0xD1};
    Rig rig({}, hw);
    rig.start();
    rig.api().CmdWrite(0x90);
    rig.api().AddrWrite(0x00);
    compare_mask().write(0xFF00);
    // Every CompareRead takes the next ID byte, so the expected value has to be changed between
    // the two calls and their order matters.
    compare_value().write(0x0001); // maker code of this build's device
    EXPECT_EQ(rig.api().CompareRead(), 0);
    compare_value().write(0x00DA); // device code
    EXPECT_EQ(rig.api().CompareRead(), 0x8);
    EXPECT_EQ(hw::Reg16(addr::DUT_DATA0 + 6).read() & 0xFF, 0xD1);
}

TEST(NandBus, ProgramReadBackAndEraseOnEverySocketWithDeviceTime)
{
    Rig rig;
    rig.start();
    std::vector<u8> data(kPageBytes);
    // 7 is odd, so i * 7 + 3 modulo 256 gives 72 different bytes. A page shifted by some bytes
    // would therefore not compare equal. Byte 2 is 17.
    for (u32 i = 0; i < kPageBytes; ++i)
        data[i] = static_cast<u8>(i * 7 + 3);
    const u32 row = 5 * 8 + 3; // block 5, page 3

    u64 start[4];
    // Keeps the start time in whole 25 ns cycles. It is multiplied by cycle_ns again below, which
    // is exact as long as nothing but bus cycles has passed up to here.
    for (int s = 0; s < 4; ++s)
        start[s] = rig.prog().device_time_ns(s) / 25;
    rig.program(row, data);
    EXPECT_EQ(rig.status_fails(), 0);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(rig.nand(s).page(5, 3), data) << s;

    rig.read(row);
    EXPECT_EQ(rig.api().DataCompareBuff8(data.data(), kPageBytes), 0u);
    // A new read with column 2, since the page compare has run through to the end of the page. The
    // single read must then deliver data[2].
    rig.read(row, 2);
    EXPECT_EQ(rig.api().SingleDataRead(), data[2]);

    rig.erase(row);
    EXPECT_EQ(rig.status_fails(), 0);
    for (int s = 0; s < 4; ++s)
        EXPECT_TRUE(rig.nand(s).erased(5, 3)) << s;

    // Cycles of the sequences above: program 1 + 5 + page + 1, status 1 + 1; each read
    // 1 + 5 + 1 + status 2 + 1; the page compare one per byte, the single read 1 (socket 0
    // only); erase 1 + 3 + 1, status 2.
    const u64 common = (7 + kPageBytes) + 2 + 2 * 10 + kPageBytes + 5 + 2;
    // The sum is 79 + 2 + 20 + 72 + 5 + 2 = 180 cycles, or 4,500 ns. Two page reads, one program
    // and one erase add 2,850,000 ns, so each socket spends 2,854,500 ns and socket 0 another 25
    // ns for its single read.
    const NandTiming t;
    for (int s = 0; s < 4; ++s) {
        const u64 cycles = common + (s == 0 ? 1 : 0);
        EXPECT_EQ(rig.prog().device_time_ns(s) - start[s] * t.cycle_ns,
                  cycles * 25 + 2 * 25'000 + 300'000 + 2'500'000) << s;
    }
}

TEST(NandBus, EachInjectedFaultShowsOnItsSocketOnly)
{
    struct Case {
        const char* name;
        int socket;
        // Changes the fault settings of one socket before the Rig is built from them.
        std::function<void(Faults&)> inject;
        // Runs the operation that meets the fault and returns one bit per socket that showed it.
        std::function<u16(Rig&)> observe;
    };
    const std::vector<Case> cases = {
        {"program failure", 2, [](Faults& f) { f.program_fail = {{1, 3}}; },
         [](Rig& r) {
             r.program(1 * 8 + 3, {0x00});
             return r.status_fails();
         }},
        {"erase failure", 0, [](Faults& f) { f.erase_fail = {2}; },
         [](Rig& r) {
             r.erase(2 * 8);
             return r.status_fails();
         }},
        {"stuck busy", 1, [](Faults& f) { f.stuck_busy = true; },
         [](Rig& r) {
             // After a reset command the status is compared in bit 6 alone, the ready bit, so the
             // answer names exactly the sockets that are still busy.
             r.api().CmdWrite(0xFF);
             r.api().CmdWrite(0x70);
             compare_value().write(0x40);
             compare_mask().write(static_cast<u16>(~0x40));
             return r.api().CompareRead();
         }},
        {"absent device", 3, [](Faults& f) { f.absent = true; },
         [](Rig& r) {
             // With nobody in the socket the ID read cannot return the maker code 0x01, so the
             // compare fails there.
             r.api().CmdWrite(0x90);
             r.api().AddrWrite(0);
             compare_value().write(0x01);
             compare_mask().write(0xFF00);
             return r.api().CompareRead();
         }},
        {"bit flip", 1, [](Faults& f) { f.read_flips = {BitFlip{0, 0, 1, 0x10}}; },
         [](Rig& r) {
             // The flip hits block 0, page 0, byte 1 with mask 0x10: an erased byte reads 0xEF
             // instead of 0xFF. The page itself is not programmed, so the expected data is all
             // 0xFF.
             r.read(0);
             std::vector<u8> erased(kPageBytes, 0xFF);
             return static_cast<u16>(r.api().DataCompareBuff8(erased.data(), kPageBytes));
         }},
    };
    for (const Case& c : cases) {
        HardwareSetup hw;
        c.inject(hw.sockets[static_cast<std::size_t>(c.socket)].faults);
        Rig rig({}, hw);
        rig.start();
        // Equality with the single bit checks both halves: the faulty socket shows the fault and
        // the other three do not.
        EXPECT_EQ(c.observe(rig), 1u << c.socket) << c.name;
    }
}

TEST(NandBus, FactoryBadBlocksCarryTheirMarkInTheDefinitionsMarkPages)
{
    HardwareSetup hw;
    hw.sockets[2].factory_bad_blocks = {4};
    Rig rig({}, hw);
    rig.start();
    // This build's definition marks pages 0, 1 and 7 (the last) of a block; the mark byte is spare byte 0.
    for (u32 page : {0u, 1u, 7u, 2u}) {
        // Column 64 is the first byte after the main area, that is spare byte 0. read() also sets
        // the mask for the low byte.
        rig.read(4 * 8 + page, 64);
        compare_value().write(0xFF);
        // Page 2 carries no mark and serves as the counter-check: all sockets read 0xFF there,
        // while pages 0, 1 and 7 fail on socket index 2.
        EXPECT_EQ(rig.api().CompareRead(), page == 2 ? 0 : 0x4) << page;
    }
}

TEST(NandBus, CompareWithABitBudget)
{
    HardwareSetup hw;
    // One flipped bit at byte 10 and two at byte 20 (0x81), three in all on socket index 1.
    hw.sockets[1].faults.read_flips = {BitFlip{0, 0, 10, 0x40}, BitFlip{0, 0, 20, 0x81}};
    Rig rig({}, hw);
    rig.start();
    std::vector<u8> erased(32, 0xFF);

    rig.read(0);
    u32 first_fail[4] = {0, 0, 0, 0};
    // Starting from -1 shows that the call also writes the count of a socket that passes: index 0
    // must end at 0.
    int bit_count[4] = {-1, -1, -1, -1};
    EXPECT_EQ(rig.api().DataCompareBuff8(erased.data(), 32, 2, first_fail, bit_count), 0x2u);
    // The budget of 2 is still kept at byte 10 with 1 bit and exceeded at byte 20 with 3. The
    // entry packs the byte offset below and the bit count from bit 24 up: 0x03000014.
    EXPECT_EQ(first_fail[1], 20u | (3u << 24));
    EXPECT_EQ(first_fail[0], 0u);
    EXPECT_EQ(bit_count[0], 0);
    EXPECT_EQ(bit_count[1], 3);

    rig.read(0);
    // The budget is inclusive: 3 wrong bits pass with a budget of 3. The bit count array may be
    // null.
    EXPECT_EQ(rig.api().DataCompareBuff8(erased.data(), 32, 3, first_fail, nullptr), 0u); // within budget

    // A compare of length 0 must return 0 without a single register access, even with a null
    // buffer and null result array.
    const u64 accesses = rig.prog().fpga().accesses();
    EXPECT_EQ(rig.api().DataCompareBuff8(erased.data(), 0), 0u);
    EXPECT_EQ(rig.api().DataCompareBuff8(erased.data(), 0, 2, first_fail, bit_count), 0u);
    EXPECT_EQ(rig.api().DataCompareBuff16(nullptr, 0, 2, nullptr), 0u);
    EXPECT_EQ(rig.prog().fpga().accesses(), accesses);
}

TEST(NandBus, SixteenBitCompareCountsAllSixteenBits)
{
    Rig rig;
    rig.start();
    for (int s = 0; s < 4; ++s)
        rig.nand(s).load_page(0, 0, {0x12, 0x34});
    rig.read(0);
    // read() leaves the mask at 0xFF00. It is cleared for a compare over all 16 bits.
    compare_mask().write(0x0000);
    unsigned short expected[1] = {0x0012}; // an 8-bit device's word: 0x12, bits 15..8 read 0
    u32 first_fail[4] = {};
    EXPECT_EQ(rig.api().DataCompareBuff16(expected, 1, 0, first_fail), 0u);
    // This word first meets the second byte: 0xFF34 ^ 0x0034 = 0xFF00, 8 bits, which a budget of 8
    // allows. After the new read it meets 0x12 and gives 11 bits, over the budget of 10.
    unsigned short wrong[1] = {0xFF34};
    EXPECT_EQ(rig.api().DataCompareBuff16(wrong, 1, 8, first_fail), 0u); // 0x0034: the upper 8 bits differ
    rig.read(0);
    EXPECT_EQ(rig.api().DataCompareBuff16(wrong, 1, 10, first_fail), 0xFu);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(first_fail[s], 11u << 24); // 0x0012 ^ 0xFF34 = 0xFF26: 8 + 3 bits
}

TEST(NandBus, FpgaVersionsAndRevisions)
{
    struct Case {
        u32 version, revision;
        const char* line; // event-log line after the version line; null: none
        // A code of 0 means Initialize must succeed. Otherwise it must throw a HostError with this
        // code, line and message.
        u32 code, error_line;
        const char* message;
        // Expected capabilities. They are compared on the rows that succeed; on failing rows the
        // object is not asked.
        bool speed_up, sx, dut_ce, records;
    };
    const Case cases[] = {
        {7, 0, "I expect to see a standard FPGA version 8 or higher, but this is version 0x7\n", 553, 218,
         "wrong FPGA version", false, false, false, false},
        {8, 0, "Using standard FPGA (0x8)\n", 0, 0, nullptr, false, false, false, false},
        {0xF019, 0, "Using Nandx16 TSOP FPGA (0xF019)\n", 0, 0, nullptr, false, false, false, false},
        {0x2345, 0, nullptr, 0, 0, nullptr, false, false, false, false},
        {0xF111, 2, "Using Nand accelerated FPGA (0xF111; revision 2)\n", 32, 247, "obsolete FPGA revision 0x2", true,
         false, false, false},
        {0xF116, 2, "Using Nand accelerated FPGA (0xF116; revision 2)\n", 0, 0, nullptr, true, false, false, true},
        {0xF110, 5, "Using Nand accelerated FPGA (0xF110; revision 5)\n", 0, 0, nullptr, true, false, true, false},
        {0xF112, 1, "Using Nand-SX FPGA (0xF112; revision 1)\n", 32, 268, "obsolete FPGA revision 0x1", true, false,
         false, false},
        {0xF117, 1, "Using Nand-SX FPGA (0xF117; revision 1)\n", 0, 0, nullptr, true, true, false, true},
        {0xF112, 2, "Using Nand-SX FPGA (0xF112; revision 2)\n", 0, 0, nullptr, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " rev " << c.revision);
        Settings s;
        s.set_number("sim.fpga_version", c.version);
        s.set_number("sim.fpga_revision", c.revision);
        Rig rig(s);
        // Created after the Rig, so its text starts with what Initialize prints.
        debug::Capture dbg;
        if (c.code) {
            const HostError e = host_error([&] { rig.api().Initialize(&rig.host(), true); });
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(e.line(), c.error_line);
            EXPECT_EQ(e.file(), "..\\NANDAPI");
            EXPECT_EQ(e.message(), c.message);
        } else {
            EXPECT_EQ(rig.api().Initialize(&rig.host(), true), 0);
            EXPECT_EQ(rig.api().SpeedUpInstalled(), c.speed_up);
            EXPECT_EQ(rig.api().IsSXSupported(), c.sx);
            EXPECT_EQ(rig.api().IsDUTSpecificCESupported(), c.dut_ce);
            EXPECT_EQ(rig.api().HasBitErrRecords(), c.records);
        }
        const std::vector<std::string>& events = rig.host().events();
        ASSERT_GE(events.size(), 1u);
        // The version line must be there on failing rows too, because it is logged before the
        // version is judged.
        EXPECT_EQ(events[0], strprintf("FPGA version (0x%X; revision %u)\n", c.version, c.revision));
        if (c.line) {
            ASSERT_EQ(events.size(), 2u);
            EXPECT_EQ(events[1], c.line);
        } else {
            EXPECT_EQ(events.size(), 1u);
        }
        if (c.speed_up && !c.code) {
            // Accelerated FPGAs get a register test followed by a page-memory test during
            // Initialize; the order of the two lines is part of the check.
            EXPECT_NE(dbg.text().find("FPGARegisterTest\nFPGATest_BRAM\n"), std::string::npos);
        }
    }
}

TEST(NandBus, BitErrorSettings)
{
    struct Case {
        u32 version, per_sector, structure;
        u16 line; // 0: accepted
        const char* text; // the error message, or a debug line that must appear
    };
    // The third row pairs structure 4 with 0 allowed bits: the structure that is an error in the
    // second row is accepted while the check is switched off.
    const Case cases[] = {
        {0xF110, 3, 0, 303, "!!!!!System or FPGA or 16bits can't support Error Bits for Sector, DISABLED IT!!!!!\n"},
        {0xF116, 3, 4, 335, "!Not supported option of 'sector structure for error bits' !\n"},
        {12, 0, 4, 0, "Error Bits Checking for Sector Disabled\n"},
        {0xF116, 2, 3, 0,
         "ErrBitsAllowedPerSector = #2 \nSector Structre for Error Bits:  AutoSize (512B of main area + num of spare area)\n"},
    };
    for (const Case& c : cases) {
        Settings s;
        s.set_number("sim.fpga_version", c.version);
        s.set_number("sim.fpga_revision", 3);
        s.set_number("Error bits allowed per sector", c.per_sector);
        s.set_number("sector structure for error bits", c.structure);
        Rig rig(s);
        debug::Capture dbg;
        if (c.line) {
            const HostError e = host_error([&] { rig.api().Initialize(&rig.host(), true); });
            EXPECT_EQ(e.code(), 553u);
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(e.message(), c.text);
        } else {
            EXPECT_EQ(rig.api().Initialize(&rig.host(), true), 0);
            EXPECT_EQ(rig.api().ErrBitsAllowedPerSector(), c.per_sector);
            EXPECT_NE(dbg.text().find(c.text), std::string::npos) << c.text;
        }
    }
}

TEST(NandBus, LegacyPinsSetTheirRegistersAndRestoreUndoesThem)
{
    Settings s;
    s.set_number("sim.wait_states", 5);
    Rig rig(s);
    // Both registers are preset with bits that InitPins has to clear: 0xC0 must become 0x3F and
    // 0xFF must become 0xFC.
    hw::Reg32(addr::IO_CTRL).write(0xC0);
    hw::Reg16(addr::PIN_CFG).write(0xFF);
    rig.start();
    SimFpga& f = rig.prog().fpga();
    EXPECT_EQ(f.reg(addr::IO_CTRL), 0x3Fu);
    EXPECT_EQ(f.reg(addr::PIN_CFG), 0xFCu);
    EXPECT_EQ(f.reg(addr::NAND_MODE), 0x110u);
    EXPECT_EQ(f.reg(addr::PIN_SEL), 0u);
    // ALE is bit 0x20 and CLE is bit 0x10. Masking with 0x30 also checks that the other line stays
    // low.
    rig.api().SetALE(true);
    EXPECT_EQ(f.reg(addr::BUS_CTRL) & 0x30, 0x20u);
    rig.api().SetALE(false);
    rig.api().SetCLE(true);
    EXPECT_EQ(f.reg(addr::BUS_CTRL) & 0x30, 0x10u);
    rig.api().SetCLE(false);
    EXPECT_EQ(rig.host().calls().back(), "NandPinsSet(16,166,167,165,164)");
    for (const std::string& call : rig.host().calls())
        EXPECT_EQ(call.find("PinModeSet"), std::string::npos);

    // Bits 7 to 4 hold the wait states. The 9 written here must be replaced by the 5 from the
    // settings when the defaults are restored.
    hw::Reg32(addr::MC_OR0 + 8 * 3).write(0xFFFF0000 | (9u << 4));
    rig.api().RestoreHWDefaults();
    EXPECT_EQ(f.reg(addr::NAND_MODE), 0u);
    EXPECT_EQ((hw::Reg32(addr::MC_OR0 + 8 * 3).read() >> 4) & 0xF, 5u);
    EXPECT_EQ(rig.host().calls().back(), "BusTimingSet(0)");

    // The same five pins with ALE and CLE exchanged: the legacy set is accepted in its own order
    // alone.
    const HostError e = host_error([&] { rig.api().InitPins(PIN_CE_LEGACY, PIN_WE, PIN_RE, PIN_CLE, PIN_ALE); });
    EXPECT_EQ(e.code(), 32u);
    EXPECT_EQ(e.line(), 622);
    EXPECT_FALSE(e.has_message());
}

TEST(NandBus, StandardPinsOnAStandardFpga)
{
    Rig rig;
    ASSERT_EQ(rig.api().Initialize(&rig.host(), false), 0);
    // Drops the calls made by Initialize, so the list below can be compared as a whole with what
    // InitPins asks of the host.
    rig.host().clear_records();
    rig.api().InitPins(PIN_CE_LEGACY, static_cast<PIN_NAME_E>(6), static_cast<PIN_NAME_E>(5), static_cast<PIN_NAME_E>(0xB2),
                       static_cast<PIN_NAME_E>(0xA4));
    EXPECT_EQ(rig.host().calls(), (std::vector<std::string>{"NandPinsSet(16,6,5,178,164)", "PinModeSet(178,1,0)",
                                                            "PinModeSet(164,1,0)", "PinModeSet(8,1,1)",
                                                            "PinModeSet(6,4,1)", "PinModeSet(5,4,1)"}));
    rig.api().SetALE(true);
    // ALE sits on pin 178 here, and its control bit moves with it: 0x40000 is bit 18, 178 - 160,
    // just as legacy ALE on pin 165 uses bit 5 (0x20).
    EXPECT_EQ(rig.prog().fpga().reg(addr::BUS_CTRL) & 0x40000, 0x40000u);
    rig.api().SetALE(false);

    struct Case {
        u32 we, re, ale, cle;
        u16 line;
        const char* message;
    };
    // Each row spoils one pin of the set. In the first two a legacy pin (0xA7 or 0xA6) is mixed
    // with a standard one, which is refused even though both are known pins.
    for (const Case& c : {Case{6, 0xA7, 0xA5, 0xA4, 647, "unsupported setting for OE pin"},
                          Case{0xA6, 5, 0xA5, 0xA4, 667, "unsupported setting for WE pin"},
                          Case{6, 5, 0xC0, 0xA4, 677, "unsupported setting for ALE pin"},
                          Case{6, 5, 0xA5, 0x10, 683, "unsupported setting for CLE pin"}}) {
        const HostError e = host_error([&] {
            rig.api().InitPins(PIN_CE_LEGACY, static_cast<PIN_NAME_E>(c.we), static_cast<PIN_NAME_E>(c.re),
                               static_cast<PIN_NAME_E>(c.ale), static_cast<PIN_NAME_E>(c.cle));
        });
        EXPECT_EQ(e.code(), 33u);
        EXPECT_EQ(e.line(), c.line);
        EXPECT_EQ(e.message(), c.message);
    }
}

TEST(NandBus, LegacyChipEnableAndDataPins)
{
    Rig rig;
    rig.host().SocketStateSet(SKT_STATE_DISABLED, socket_number(2));
    rig.start();
    // The low four bits are the chip enables, active low. With socket index 2 disabled its bit
    // stays high: 0x4.
    EXPECT_EQ(rig.prog().fpga().reg(addr::BUS_CTRL) & 0xF, 0x4u); // low on the active sockets only
    rig.api().PinSet(PIN_CE_LEGACY, PIN_HIGH);
    EXPECT_EQ(rig.prog().fpga().reg(addr::BUS_CTRL) & 0xF, 0xFu);
    const HostError e = host_error([&] { rig.api().PinSet(PIN_CE_LEGACY, static_cast<PIN_LEVEL_E>(2)); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.line(), 481);
    // A pin other than the legacy chip enable is passed on to the host as a PinLevelSet call.
    rig.api().PinSet(PIN_POWER_CTRL, PIN_HIGH);
    EXPECT_EQ(rig.host().calls().back(), "PinLevelSet(12,1,0,0)");

    // Chip enable is pulled low again first; with it high the empty trace below would prove
    // nothing.
    rig.api().PinSet(PIN_CE_LEGACY, PIN_LOW);
    rig.trace_all();
    rig.api().SetDataPins(0xFFFF, true);
    rig.api().SetDataPins(0, false);
    EXPECT_TRUE(rig.nand(0).trace().empty()); // the data pins are set, no device cycle
    EXPECT_EQ(rig.prog().fpga().reg(addr::BUS_CTRL) & 0x40, 0x40u);
    EXPECT_EQ(rig.prog().fpga().reg(addr::IO_CTRL) & 0x40, 0u);
}

namespace {

// An algorithm object that owns a bus access object, as the NAND algorithm does.
class BusOwner : public FlashAlg64 {
public:
    // Set by the factory inside the module process and read by the test, which has no other way to
    // the object. It serves one BusOwner at a time.
    static NANDHardwareAPI* bus;
    BusOwner(DEVPARMS* p, DEVPINS* pins) : FlashAlg64(p, pins, nullptr, ALGO_TYPE_VUVARAZ, PROG_API_TYPE_FLASHPROG)
    {
        m_AlgoType |= ALGO_TYPE_IN_POOL;
    }
    // DeleteObj restores the hardware and may throw. The error can get out of this destructor only
    // because the base class's destructor allows exceptions; otherwise the program would end here.
    ~BusOwner() override { bus->DeleteObj(); }
    ALGO_TYPE_E AlgoTypeGet() override { return static_cast<ALGO_TYPE_E>(m_AlgoType & 0xFFFF); }
};
NANDHardwareAPI* BusOwner::bus = nullptr;

DEVPARMS g_parms{};
DEVPINS g_pins[1]{};

// Runs as the module's factory and takes two pool elements, one for the algorithm and one for the
// bus object. The test counts on exactly these two.
KXAlgorithm* make_bus_owner()
{
    void* place = LM_Phapi::AlignedBufGet(sizeof(BusOwner));
    auto* alg = new (place) BusOwner(&g_parms, g_pins);
    BusOwner::bus = NANDHardwareAPI::CreateObj();
    return alg;
}

} // namespace

TEST(NandBus, HardwareErrorWhileStoppingReachesTheModuleProcess)
{
    Settings s;
    s.set_number("sim.fpga_version", 0xF110);
    s.set_number("sim.fpga_revision", 3);
    Programmer prog(s);
    debug::Capture dbg;
    SetAlgoFactory(make_bus_owner);
    rtos::Process module(lm_process.name, lm_process.entry);
    const os::SIGSELECT any[] = {0};

    auto* start = os::alloc_signal<StartSignal>(SIG_START);
    start->prog_api = &prog.host();
    os::send(start, module.pid());
    // The reply shows that the module has handled the start signal and so has called the factory.
    // Before that BusOwner::bus may still be null.
    void* reply = rtos::receive_for(any, std::chrono::milliseconds(2000));
    ASSERT_TRUE(reply);
    os::free_buf(reply);
    ASSERT_EQ(BusOwner::bus->Initialize(&prog.host(), true), 0);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 2);

    // Set after Initialize, so that the clearing fails during the stop and not during the set-up.
    prog.fpga().stick(addr::SM_COMP_Q, 0xFFFFFFFF, 1); // the compare result will not clear
    os::send(os::alloc(sizeof(StopSignal), SIG_STOP), module.pid());
    // The process must have ended before its stored failure is read. The factory is then reset
    // ahead of the assertions, so a failing one does not leave it to later tests.
    module.join();
    SetAlgoFactory(nullptr);
    ASSERT_TRUE(module.failure());
    try {
        std::rethrow_exception(module.failure());
    } catch (const HostError& e) {
        EXPECT_EQ(e.code(), 32u);
        EXPECT_EQ(e.line(), 1724);
        EXPECT_EQ(e.file(), "..\\NANDAPI");
        EXPECT_EQ(e.message(), "Clear: Compare result reset failed");
    }
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0); // both the bus object's and the algorithm's elements went back
}

TEST(NandBus, PoolElementIsSizedByTheObject)
{
    Programmer prog;
    NANDHardwareAPI* api = NANDHardwareAPI::CreateObj();
    ASSERT_TRUE(api);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1);
    // A second element taken straight after the first marks where the first one ends; the distance
    // must cover the whole object.
    void* next = LM_Phapi::AlignedBufGet(1);
    EXPECT_GE(static_cast<char*>(next) - reinterpret_cast<char*>(api), static_cast<std::ptrdiff_t>(sizeof(NANDHardwareAPI)));
    LM_Phapi::AlignedBufFree(next);
    // A null host is answered with the return value 1, not with an exception.
    EXPECT_EQ(api->Initialize(nullptr, true), 1);
    api->DeleteObj(); // never initialised: nothing to restore
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
}
