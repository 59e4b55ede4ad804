// The least device time: the busy times and the least bus cycles of the work a device did.
#include <gtest/gtest.h>

#include "sim/SimNand.h"
#include "tools/job/DeviceTime.h"
#include "tools/job/JobInput.h"

namespace {

// This build's device: large pages of 2048 + 128 bytes, 2 column and 3 row address cycles.
sim::NandGeometry geometry() { return nandjob::device_geometry(build_device()); }

// A die driven cycle by cycle, counting the cycles as the FPGA would.
struct Die {
    sim::NandTiming timing;
    sim::SimNand nand{geometry(), {0x01, 0xDA}, 0x40, timing};
    u64 cycles = 0;

    void cmd(u8 c) { nand.command(c), ++cycles; }
    void addr(u32 column, u32 row)
    {
        for (int i = 0; i < 2; ++i, ++cycles)
            nand.address(static_cast<u8>(column >> (8 * i)));
        for (int i = 0; i < 3; ++i, ++cycles)
            nand.address(static_cast<u8>(row >> (8 * i)));
    }
    u16 read() { return ++cycles, nand.read(); }
    u64 time_ns() const { return cycles * timing.cycle_ns + nand.usage().busy_ns; }
    u64 least_ns() const { return nandjob::least_device_time_ns(nand.usage(), geometry(), timing); }
};

} // namespace

TEST(DeviceTime, TheLeastWorkTakesTheLeastTimeAndEveryExtraCycleShowsAboveIt)
{
    Die d;
    // Program one page with one status read, erase a block with one status read, read a page.
    d.cmd(0x80);
    d.addr(0, 65);
    for (int i = 0; i < 2176; ++i, ++d.cycles)
        d.nand.write(0x00);
    d.cmd(0x10);
    d.cmd(0x70);
    d.read();
    d.cmd(0x60);
    for (int i = 0; i < 3; ++i, ++d.cycles)
        d.nand.address(static_cast<u8>(i == 0 ? 128 : 0));
    d.cmd(0xD0);
    d.cmd(0x70);
    d.read();
    d.cmd(0x00);
    d.addr(0, 65);
    d.cmd(0x30);
    for (int i = 0; i < 2176; ++i)
        d.read();

    // Cycles: program 1 + 5 + 2176 + 1 + 2, erase 1 + 3 + 1 + 2, read 1 + 5 + 1 + 2176; busy
    // times 300 us, 2.5 ms and 25 us of the default timing.
    const u64 expected = (2185 + 7 + 2183) * 25 + 300'000 + 2'500'000 + 25'000;
    EXPECT_EQ(d.time_ns(), expected);
    EXPECT_EQ(d.least_ns(), expected);

    // A reset and a second status read are overhead: the least time stays.
    d.cmd(0xFF);
    d.cmd(0x70);
    d.read();
    EXPECT_EQ(d.time_ns(), expected + 3 * 25);
    EXPECT_EQ(d.least_ns(), expected);
}
