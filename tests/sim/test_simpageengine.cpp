// The simulated page state machine driven through its registers: the cycles of its program and
// compare transfers on each socket, where it takes the page and the address, the bit errors it
// counts and records, timeouts and failures per socket, and the accesses it refuses.
#include <gtest/gtest.h>

#include <functional>

#include "sim/AddressMap.h"
#include "sim/Programmer.h"
#include "sim/TestDevice.h"

using namespace sim;

namespace {

using C = BusCycle;

constexpr u32 kBlocks = 8, kPages = 8;
constexpr u32 kMain = 64, kSpare = 8, kPageBytes = kMain + kSpare;

constexpr u32 START_PROGRAM = 0x100, START_COMPARE = 0x200;
constexpr u32 SECOND_HALF = 0x20000000;
// 5 address cycles, reads confirmed with 0x30, 8-bit bus.
constexpr u32 kConfig8 = 5 | 0x10 | 0x300;

// The page memory word holding bytes b[4k] .. b[4k + 3], the first byte in bits 31..24.
u32 memory_word(const std::vector<u8>& b, std::size_t k)
{
    const auto at = [&](std::size_t i) { return i < b.size() ? u32{b[i]} : 0xFFu; };
    return (at(4 * k) << 24) | (at(4 * k + 1) << 16) | (at(4 * k + 2) << 8) | at(4 * k + 3);
}

std::vector<u8> pattern(u32 bytes, u32 seed)
{
    std::vector<u8> p(bytes);
    for (u32 i = 0; i < bytes; ++i)
        p[i] = static_cast<u8>(i * 13 + seed);
    return p;
}

Settings fpga(u32 version, u32 revision)
{
    Settings s;
    s.set_number("sim.fpga_version", version);
    s.set_number("sim.fpga_revision", revision);
    return s;
}

// A programmer whose state machine is set up for the test device: chip enables low, the data
// lines switched to the machine, an 8-bit (or 16-bit) configuration, bits 0..7 compared.
class EngineRig {
public:
    explicit EngineRig(Settings settings = fpga(0xF116, 4), const HardwareSetup& hw = {}, u8 width = 8)
        : device_(TestDeviceShape{kBlocks, kPages, kMain / (width / 8u), kSpare / (width / 8u), width}),
          prog_(std::move(settings), device_.definition(), hw)
    {
        reg(addr::NAND_MODE).write(0x10);
        hw::Reg32(addr::BUS_CTRL).write(0);
        hw::Reg32(addr::SM_CFG).write(width == 8 ? kConfig8 : (5 | 0x10 | 0x400));
        hw::Reg32(addr::SM_DATA_SWITCH).write(width == 8 ? 0xFF : 0xFFFF);
        reg(addr::COMPARE_MASK).write(width == 8 ? 0xFF00 : 0x0000);
    }

    static hw::Reg16 reg(hw::addr_t a) { return hw::Reg16(a); }
    // Where a transfer's first half starts: the Stratoflux page memory on a Stratoflux FPGA.
    hw::addr_t page_memory() { return prog_.fpga().is_stratoflux() ? addr::SX_PAGE_RAM : addr::PAGE_RAM; }
    Programmer& prog() { return prog_; }
    SimNand& nand(int s) { return prog_.nand(s); }

    void load(hw::addr_t place, const std::vector<u8>& bytes)
    {
        for (std::size_t k = 0; k < (bytes.size() + 3) / 4; ++k)
            hw::Reg32(place + 4 * static_cast<u32>(k)).write(memory_word(bytes, k));
    }
    // Address set 1 or 2 for block blocks[s], page `page` in socket index s: two column cycles
    // of 0, then the three row bytes.
    void address(bool set2, const u32 blocks[4], u32 page)
    {
        u32 words[5] = {0, 0, 0, 0, 0};
        for (u32 s = 0; s < 4; ++s) {
            const u32 row = blocks[s] * kPages + page;
            for (u32 k = 0; k < 3; ++k)
                words[2 + k] |= ((row >> (8 * k)) & 0xFF) << (8 * s);
        }
        for (u32 k = 0; k < 5; ++k)
            hw::Reg32(addr::ADDR_RAM + 4 * ((set2 ? 8 : 0) + k)).write(words[k]);
    }
    void address(u32 block, u32 page)
    {
        const u32 blocks[4] = {block, block, block, block};
        address(false, blocks, page);
    }
    // Starts a transfer and polls for its end; the status it ended with.
    u32 run(u32 start, u32 words, bool second = false)
    {
        hw::Reg32(addr::SM_LEN).write(words | (second ? SECOND_HALF : 0));
        hw::Reg32(addr::SM_CTRL).set_bits(start);
        polls_ = 1;
        u32 status = hw::Reg32(addr::SM_CTRL).read() & 0xFF;
        for (; status == 0x01 && polls_ < 100; ++polls_)
            status = hw::Reg32(addr::SM_CTRL).read() & 0xFF;
        return status;
    }
    u32 polls() const { return polls_; }
    void reset()
    {
        hw::Reg32(addr::SM_CTRL).set_bits(0x10000);
        hw::Reg32(addr::SM_CTRL).clear_bits(0x10000);
    }
    void trace_all()
    {
        for (int s = 0; s < 4; ++s)
            nand(s).set_trace(true);
    }

private:
    TestDevice device_;
    Programmer prog_;
    u32 polls_ = 0;
};

std::vector<C> program_cycles(u32 row, const std::vector<u8>& page)
{
    std::vector<C> c = {{C::Command, 0x80}, {C::Address, 0}, {C::Address, 0}, {C::Address, static_cast<u16>(row)},
                        {C::Address, 0},    {C::Address, 0}};
    for (u8 b : page)
        c.push_back({C::DataIn, b});
    c.push_back({C::Command, 0x10});
    c.push_back({C::Command, 0x70});
    c.push_back({C::DataOut, 0xC0}); // ready, not protected
    return c;
}

} // namespace

TEST(SimPageEngine, ProgramTransferProgramsEachSocketAtItsOwnAddressWithinAFewPolls)
{
    Settings s = fpga(0xF110, 3);
    s.set_number("sim.populated", 0xD); // socket index 1 is not in use
    EngineRig rig(s);
    const std::vector<u8> page = pattern(kPageBytes, 5);
    rig.load(addr::PAGE_RAM, page);
    const u32 blocks[4] = {1, 2, 3, 4};
    rig.address(false, blocks, 6);
    rig.trace_all();

    EXPECT_EQ(rig.run(START_PROGRAM, kPageBytes), 0u);
    EXPECT_EQ(rig.polls(), 3u); // two reads show busy
    EXPECT_EQ(rig.prog().fpga().reg(addr::SM_CTRL), 0u);
    for (int s : {0, 2, 3}) {
        EXPECT_EQ(rig.nand(s).page(blocks[s], 6), page) << s;
        EXPECT_EQ(rig.nand(s).trace(), program_cycles(blocks[s] * kPages + 6, page)) << s;
        // Every cycle of the transfer counts at the machine's speed, none as a software cycle.
        EXPECT_EQ(rig.prog().fpga().engine_cycles(s), 1 + 5 + kPageBytes + 1 + 2) << s;
        EXPECT_EQ(rig.prog().fpga().cycles(s), 0u) << s;
    }
    EXPECT_TRUE(rig.nand(1).trace().empty());
    EXPECT_EQ(rig.prog().fpga().engine_cycles(1), 0u);
    const u64 device_ns = 300'000 + (1 + 5 + kPageBytes + 1 + 2) * 21;
    EXPECT_EQ(rig.prog().device_time_ns(0), device_ns);
}

TEST(SimPageEngine, SecondHalfTakesAddressSetTwoAndTheSparePlace)
{
    struct Case {
        u32 version, revision;
        hw::addr_t place; // where the second half's page is
        u32 ram_offset;   // page-memory offset register (bus words)
    };
    const Case cases[] = {
        {0xF110, 3, addr::PAGE_RAM + 0x1000, 0},
        {0xF111, 4, addr::PAGE_RAM2, 0},
        {0xF117, 1, addr::SX_PAGE_RAM + 0x2400, 0x2400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " rev " << c.revision);
        EngineRig rig(fpga(c.version, c.revision));
        const std::vector<u8> first = pattern(kPageBytes, 1), second = pattern(kPageBytes, 2);
        rig.load(rig.page_memory(), first);
        rig.load(c.place, second);
        hw::Reg32(addr::SM_RAM_OFS).write(c.ram_offset);
        const u32 set1[4] = {1, 1, 1, 1}, set2[4] = {5, 5, 5, 5};
        rig.address(false, set1, 0);
        rig.address(true, set2, 3);
        ASSERT_EQ(rig.run(START_PROGRAM, kPageBytes, true), 0u);
        EXPECT_EQ(rig.nand(2).page(5, 3), second);
        EXPECT_TRUE(rig.nand(2).erased(1, 0));
    }
}

TEST(SimPageEngine, StratofluxPageMemoryWrapsAtItsEnd)
{
    EngineRig rig(fpga(0xF112, 2));
    const std::vector<u8> page = pattern(kPageBytes, 9);
    // The page starts 8 bytes before the end: its first 8 bytes at the end, the rest from the start.
    hw::Reg32(addr::SM_RAM_OFS).write(0x4800 - 8);
    rig.load(addr::SX_PAGE_RAM + 0x4800 - 8, std::vector<u8>(page.begin(), page.begin() + 8));
    rig.load(addr::SX_PAGE_RAM, std::vector<u8>(page.begin() + 8, page.end()));
    rig.address(2, 2);
    ASSERT_EQ(rig.run(START_PROGRAM, kPageBytes), 0u);
    EXPECT_EQ(rig.nand(0).page(2, 2), page);
}

TEST(SimPageEngine, SixteenBitBusTakesTwoBytesPerWordFirstByteHigh)
{
    EngineRig rig(fpga(0xF110, 4), {}, 16);
    const std::vector<u8> page = pattern(kPageBytes, 3);
    rig.load(addr::PAGE_RAM, page);
    rig.address(1, 1);
    rig.trace_all();
    ASSERT_EQ(rig.run(START_PROGRAM, kPageBytes / 2), 0u);
    EXPECT_EQ(rig.nand(3).page(1, 1), page);
    EXPECT_EQ(rig.nand(3).trace()[6], (C{C::DataIn, static_cast<u16>((page[0] << 8) | page[1])}));
    std::vector<u8> flipped = page;
    flipped[1] ^= 0x81;
    rig.nand(1).load_page(1, 1, flipped);
    ASSERT_EQ(rig.run(START_COMPARE, kPageBytes / 2), 0u);
    EXPECT_EQ(rig.prog().fpga().reg(addr::SM_COMP_Q), 0x2u);
    EXPECT_EQ(rig.prog().fpga().reg(addr::SM_BITERR), 2u << 4); // no record memory: a nibble per socket
}

TEST(SimPageEngine, CompareCountsBitErrorsPerSocketAsTheVersionKeepsThem)
{
    // Socket index 1: 2 bit errors at byte 3, 1 at byte 40. Socket index 3: 8 at byte 40, 8 at 50.
    HardwareSetup hw;
    hw.sockets[1].faults.read_flips = {{4, 2, 3, 0x0A}, {4, 2, 40, 0x01}};
    hw.sockets[3].faults.read_flips = {{4, 2, 40, 0xFF}, {4, 2, 50, 0xFF}};
    struct Case {
        u32 version;
        u16 mask;       // compare mask
        u32 summary;    // bit-error summary
        u32 differ;     // compare result
        std::vector<u32> records;
    };
    const Case cases[] = {
        // Records memory: a byte per socket; records of the positions with bit errors.
        {0xF116, 0xFF00, (16u << 24) | (3u << 8), 0xA,
         {(3u << 16) | (2u << 4), (40u << 16) | (8u << 12) | (1u << 4), (50u << 16) | (8u << 12)}},
        // No records: a nibble per socket, up to 15.
        {0xF110, 0xFF00, (15u << 12) | (3u << 4), 0xA, {}},
        // Bits set in the mask take no part: bit 0 drops socket 1's error at byte 40.
        {0xF117, 0xFF01, (14u << 24) | (2u << 8), 0xA,
         {(3u << 16) | (2u << 4), (40u << 16) | (7u << 12), (50u << 16) | (7u << 12)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " mask " << c.mask);
        EngineRig rig(fpga(c.version, 4), hw);
        const std::vector<u8> page = pattern(kPageBytes, 7);
        for (int s = 0; s < 4; ++s)
            rig.nand(s).load_page(4, 2, page);
        rig.load(rig.page_memory(), page);
        rig.address(4, 2);
        EngineRig::reg(addr::COMPARE_MASK).write(c.mask);
        rig.trace_all();

        ASSERT_EQ(rig.run(START_COMPARE, kPageBytes), 0u);
        const SimFpga& f = rig.prog().fpga();
        EXPECT_EQ(f.reg(addr::SM_COMP_Q), c.differ);
        EXPECT_EQ(f.reg(addr::SM_BITERR), c.summary);
        if (f.has_error_records()) {
            for (u32 r = 0; r < 256; ++r)
                EXPECT_EQ(f.reg(addr::ERR_RECORDS + 4 * r), r < c.records.size() ? c.records[r] : 0u) << r;
        }
        // The read: 0x00, five address cycles, 0x30, then the page.
        const std::vector<C>& t = rig.nand(0).trace();
        ASSERT_EQ(t.size(), 7 + kPageBytes);
        EXPECT_EQ(t[0], (C{C::Command, 0x00}));
        EXPECT_EQ(t[3], (C{C::Address, 4 * kPages + 2}));
        EXPECT_EQ(t[6], (C{C::Command, 0x30}));
        EXPECT_EQ(t[7], (C{C::DataOut, page[0]}));

        // A reset clears every result.
        rig.reset();
        EXPECT_EQ(f.reg(addr::SM_COMP_Q), 0u);
        EXPECT_EQ(f.reg(addr::SM_BITERR), 0u);
        EXPECT_EQ(f.has_error_records() ? f.reg(addr::ERR_RECORDS) : 0u, 0u);
    }
}

TEST(SimPageEngine, AStuckBusyDeviceTimesOutOnItsOwnSocketOnly)
{
    HardwareSetup hw;
    hw.sockets[2].faults.stuck_busy = true;
    EngineRig rig(fpga(0xF116, 4), hw);
    const std::vector<u8> page = pattern(kPageBytes, 4);
    rig.load(addr::PAGE_RAM, page);
    rig.address(3, 5);

    EXPECT_EQ(rig.run(START_PROGRAM, kPageBytes), 0x40u);
    for (int s : {0, 1, 3})
        EXPECT_EQ(rig.nand(s).page(3, 5), page) << s;
    EXPECT_EQ(rig.prog().fpga().reg(addr::SM_CTRL), 0x40u) << "the status holds until a reset";
    rig.reset();
    EXPECT_EQ(rig.prog().fpga().reg(addr::SM_CTRL), 0u);
}

TEST(SimPageEngine, ACompareSkipsATimedOutSocketAndComparesTheOthers)
{
    HardwareSetup hw;
    hw.sockets[0].faults.stuck_busy = true;
    hw.sockets[3].faults.read_flips = {{0, 1, 0, 0x80}};
    EngineRig rig(fpga(0xF116, 4), hw);
    rig.address(0, 1);
    rig.load(addr::PAGE_RAM, std::vector<u8>(kPageBytes, 0xFF));
    EXPECT_EQ(rig.run(START_COMPARE, kPageBytes), 0x10u);
    EXPECT_EQ(rig.prog().fpga().reg(addr::SM_COMP_Q), 0x8u);
    EXPECT_EQ(rig.prog().fpga().reg(addr::SM_BITERR), 1u << 24);
    rig.reset();
    EXPECT_EQ(rig.prog().fpga().reg(addr::SM_CTRL), 0u);
}

TEST(SimPageEngine, FailedProgramsShowAsTheSocketsFailureBitInterleavedVerifyMismatchesAsACompare)
{
    HardwareSetup hw;
    hw.sockets[1].faults.program_fail = {{6, 0}};
    hw.sockets[3].faults.read_flips = {{6, 0, 17, 0x04}};
    EngineRig rig(fpga(0xF110, 4), hw);
    const std::vector<u8> page = pattern(kPageBytes, 6);
    rig.load(addr::PAGE_RAM, page);
    rig.address(6, 0);

    EXPECT_EQ(rig.run(START_PROGRAM, kPageBytes), 0x20u) << "program failure of socket index 1";
    rig.reset();
    hw::Reg32(addr::SM_CFG).set_bits(0x20); // interleaved verify
    rig.trace_all();
    EXPECT_EQ(rig.run(START_PROGRAM, kPageBytes), 0x20u) << "the page that socket index 3 reads wrong programmed";
    // After the status: 0x00, five address cycles, 0x30, the page read back.
    const std::vector<C>& t = rig.nand(0).trace();
    ASSERT_EQ(t.size(), 7 + kPageBytes + 2 + 7 + kPageBytes);
    EXPECT_EQ(t[7 + kPageBytes + 2], (C{C::Command, 0x00}));
    EXPECT_EQ(t.back(), (C{C::DataOut, page.back()}));
    // The difference shows as a compare's: socket index 3 differs by one bit.
    EXPECT_EQ(rig.prog().fpga().reg(addr::SM_COMP_Q), 0x8u);
    EXPECT_EQ(rig.prog().fpga().reg(addr::SM_BITERR), 0x1000u);
}

TEST(SimPageEngine, RefusesWhatItCannotDo)
{
    const std::vector<std::pair<const char*, std::function<void(EngineRig&)>>> cases = {
        {"start while busy",
         [](EngineRig&) {
             hw::Reg32(addr::SM_CTRL).set_bits(START_PROGRAM);
             hw::Reg32(addr::SM_CTRL).set_bits(START_COMPARE);
         }},
        {"start while held in reset", [](EngineRig&) { hw::Reg32(addr::SM_CTRL).write(0x10000 | START_COMPARE); }},
        {"two start bits", [](EngineRig&) { hw::Reg32(addr::SM_CTRL).write(START_PROGRAM | START_COMPARE); }},
        {"unknown control bit", [](EngineRig&) { hw::Reg32(addr::SM_CTRL).write(0x800); }},
        {"data lines not switched",
         [](EngineRig& r) {
             hw::Reg32(addr::SM_DATA_SWITCH).write(0);
             r.run(START_COMPARE, 4);
         }},
        {"not configured",
         [](EngineRig& r) {
             hw::Reg32(addr::SM_CFG).write(0x5);
             r.run(START_COMPARE, 4);
         }},
        {"page longer than the page memory", [](EngineRig& r) { r.run(START_COMPARE, 0x2001); }},
        {"compare result written", [](EngineRig&) { hw::Reg32(addr::SM_COMP_Q).write(0); }},
        {"bit-error summary written", [](EngineRig&) { hw::Reg32(addr::SM_BITERR).write(0); }},
        {"records written", [](EngineRig&) { hw::Reg32(addr::ERR_RECORDS).write(0); }},
        {"register read with 16 bits", [](EngineRig&) { hw::Reg16(addr::SM_LEN).read(); }},
        {"no register between", [](EngineRig&) { hw::Reg32(addr::SM_CTRL + 0x1C).read(); }},
    };
    for (const auto& [name, action] : cases) {
        EngineRig rig;
        rig.address(0, 0);
        EXPECT_THROW(action(rig), BusFault) << name;
    }
}
