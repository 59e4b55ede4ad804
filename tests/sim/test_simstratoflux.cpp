// The simulated Stratoflux engine and the host's image stream: what a seek pre-loads and where,
// how loads advance the stream and fill the page memory as a ring, the stream's end, and the
// accesses the engine refuses.
#include <gtest/gtest.h>

#include <vector>

#include "sim/AddressMap.h"
#include "sim/Programmer.h"
#include "sim/TestDevice.h"

using namespace sim;

namespace {
constexpr u32 kCtrlBusy = 0x400, kCtrlError = 0x800, kCtrlBuffer = 0x4000, kCtrlStart = 0x20000, kCtrlWrap = 0x800000;

Programmer stratoflux(u32 version = 0xF112)
{
    Settings s;
    s.set_number("sim.fpga_version", version);
    s.set_number("sim.fpga_revision", 2);
    return Programmer(s, TestDevice(TestDeviceShape{4, 4, 256, 16}).definition());
}

std::vector<u8> counting(u32 bytes)
{
    std::vector<u8> v(bytes);
    for (u32 i = 0; i < bytes; ++i)
        v[i] = static_cast<u8>(i * 7 + (i >> 9));
    return v;
}

u32 ctrl() { return hw::Reg32(addr::SX_CTRL).read(); }

// The page memory's bytes [at, at + n), through the engine's read window.
std::vector<u8> page_memory(u32 at, u32 n)
{
    std::vector<u8> out;
    for (u32 i = 0; i < n; i += 4) {
        const u32 w = hw::Reg32(addr::SX_READ_WINDOW + (at + i) % addr::SX_PAGE_RAM_BYTES).read();
        for (int k = 3; k >= 0; --k)
            out.push_back(static_cast<u8>(w >> (8 * k)));
    }
    return out;
}

std::vector<u8> bytes(const std::vector<u8>& v, u64 from, u64 n)
{
    return std::vector<u8>(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(from + n));
}

int seek(SimHost& host, u64 address)
{
    u64 state = 1, position = address, extra = 0;
    return host.MassStorageCtrl(MSCTRL_SEEK, &state, &position, &extra);
}

void load(u32 units, bool wrap)
{
    hw::Reg32(addr::SX_CTRL).write(((units - 1) << 24) | (wrap ? kCtrlWrap : 0) | kCtrlStart);
}
} // namespace

TEST(SimStratoflux, SeeksPreloadOneFillIntoAlternateBuffersAndLoadsAdvanceTheStream)
{
    Programmer prog = stratoflux();
    const std::vector<u8> image = counting(0x10000);
    prog.host().set_image(image);
    ImageStream& stream = prog.host().stream();
    u64 state = 0, position = 0, extra = 7;
    ASSERT_EQ(prog.host().MassStorageCtrl(MSCTRL_QUERY, &state, &position, &extra), 1);
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(position, ~u64{0}); // not positioned yet
    EXPECT_EQ(extra, 0u);

    // First seek: the fill goes to the first buffer, the load address after it.
    ASSERT_EQ(seek(prog.host(), 0x1000), 1);
    EXPECT_EQ(ctrl() & kCtrlBuffer, 0u);
    EXPECT_EQ(page_memory(0, 0x2000), bytes(image, 0x1000, 0x2000));
    EXPECT_EQ(prog.fpga().reg(addr::SX_BRAM_ADDR), 0x2000u * 2);
    EXPECT_EQ(stream.position(), 0x1000u);

    // Second seek: the second buffer.
    ASSERT_EQ(seek(prog.host(), 0x3000), 1);
    EXPECT_EQ(ctrl() & kCtrlBuffer, kCtrlBuffer);
    EXPECT_EQ(page_memory(0x2000, 0x2000), bytes(image, 0x3000, 0x2000));
    EXPECT_EQ(prog.fpga().reg(addr::SX_BRAM_ADDR), 0x4000u * 2);

    // Five units from 0x4000 wrap round the end of the page memory (0x4800); the stream stands
    // five units further and the engine still reads one fill ahead of it.
    load(5, true);
    EXPECT_EQ(ctrl() & kCtrlBusy, kCtrlBusy);
    EXPECT_EQ(ctrl() & kCtrlBusy, kCtrlBusy);
    EXPECT_EQ(ctrl() & (kCtrlBusy | kCtrlError), 0u);
    EXPECT_EQ(page_memory(0x4000, 0xA00), bytes(image, 0x5000, 0xA00));
    EXPECT_EQ(prog.fpga().reg(addr::SX_BRAM_ADDR), 0x200u * 2);
    EXPECT_EQ(stream.position(), 0x3000u + 0xA00);
    EXPECT_EQ(prog.fpga().stratoflux().units_loaded(), 16u + 16 + 5);

    // An update is only recorded.
    u64 told = 0x3A00;
    state = 1;
    EXPECT_EQ(prog.host().MassStorageCtrl(MSCTRL_UPDATE, &state, &told, &extra), 1);
    EXPECT_EQ(stream.told(), 0x3A00u);
    EXPECT_EQ(stream.position(), 0x3A00u);
}

TEST(SimStratoflux, TheStreamEndsAtItsLengthBlankPastTheImage)
{
    Programmer prog = stratoflux();
    const std::vector<u8> image = counting(0x2100);
    prog.host().set_image(image);
    prog.host().stream().set_length(0x2400);

    // The fill from 0x200 holds the image's last 0x1F00 bytes, then blank ones.
    ASSERT_EQ(seek(prog.host(), 0x200), 1);
    std::vector<u8> expected = bytes(image, 0x200, 0x1F00);
    expected.resize(0x2000, 0xFF);
    EXPECT_EQ(page_memory(0, 0x2000), expected);
    // One unit is left; a load of two raises the error flag, which the next seek clears.
    load(2, true);
    EXPECT_EQ(ctrl() & kCtrlError, kCtrlError);
    EXPECT_EQ(prog.host().stream().position(), 0x400u); // only the unit that was there
    ASSERT_EQ(seek(prog.host(), 0), 1);
    EXPECT_EQ(ctrl() & kCtrlError, 0u);
    // A seek to the end is taken (its pre-load fails), one past it refused.
    EXPECT_EQ(seek(prog.host(), 0x2400), 1);
    EXPECT_EQ(ctrl() & kCtrlError, kCtrlError);
    EXPECT_EQ(seek(prog.host(), 0x2401), 0);
    // Without an image there is no stream.
    prog.host().set_image(std::vector<u8>{});
    prog.host().stream().set_length(0);
    u64 state = 1, position = 0, extra = 0;
    prog.host().MassStorageCtrl(MSCTRL_QUERY, &state, &position, &extra);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(seek(prog.host(), 0), 0);
}

TEST(SimStratoflux, RefusesWhatItCannotDo)
{
    {
        Programmer prog = stratoflux();
        prog.host().set_image(counting(0x10000));
        ASSERT_EQ(seek(prog.host(), 0), 1);
        // Loads past the end of the page memory need the address wrap.
        hw::Reg32(addr::SX_BRAM_ADDR).write(0x4600 * 2);
        EXPECT_THROW(load(2, false), BusFault);
        EXPECT_THROW(hw::Reg32(addr::SX_CTRL).write(0x100), BusFault); // no such bit
        EXPECT_THROW(hw::Reg16(addr::SX_CTRL).read(), BusFault);
        while (ctrl() & kCtrlBusy) {
        }
        load(1, true);
        EXPECT_THROW(load(1, true), BusFault); // still busy
        EXPECT_THROW(hw::Reg32(addr::SX_READ_WINDOW + 0x4800).read(), BusFault);
    }

    // An FPGA without the engine keeps the register, loads nothing at a seek and cannot load.
    Programmer accelerated = stratoflux(0xF110);
    accelerated.host().set_image(counting(0x10000));
    hw::Reg32(addr::SX_CTRL).write(kCtrlWrap | 0x80000000u);
    EXPECT_EQ(ctrl(), kCtrlWrap | 0x80000000u);
    EXPECT_EQ(seek(accelerated.host(), 0), 1);
    EXPECT_EQ(accelerated.fpga().stratoflux().units_loaded(), 0u);
    EXPECT_THROW(load(1, true), BusFault);
}
