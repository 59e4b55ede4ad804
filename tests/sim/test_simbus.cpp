// The simulated address space on its own: accesses reach the device whose range holds them, at
// their offset in it, and the bus faults on what no device can take.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "sim/SimBus.h"

using namespace sim;

namespace {

// A device that takes every access and notes it.
class Recorder : public BusDevice {
public:
    struct Access {
        hw::addr_t offset;
        int width;
        bool operator==(const Access&) const = default;
    };
    u32 bus_read(hw::addr_t offset, int width) override
    {
        seen.push_back({offset, width});
        return offset;
    }
    void bus_write(hw::addr_t offset, int width, u32) override { seen.push_back({offset, width}); }
    std::vector<Access> seen;
};

} // namespace

TEST(SimBus, AccessesReachTheDeviceOfTheirRangeAtTheirOffset)
{
    SimBus bus;
    Recorder low, high;
    bus.map(0x1000, 0x100, &low, "low");
    bus.map(0x2000, 0x10, &high, "high");
    EXPECT_EQ(bus.read32(0x1004), 4u);
    bus.write16(0x200E, 0);
    bus.write8(0x10FF, 0);
    EXPECT_EQ(bus.read16(0x2000), 0u);
    EXPECT_EQ(low.seen, (std::vector<Recorder::Access>{{4, 4}, {0xFF, 1}}));
    EXPECT_EQ(high.seen, (std::vector<Recorder::Access>{{0xE, 2}, {0, 2}}));
}

// Right after an access that went to a range, as well as before any: the range tried first must
// not take what does not fit it.
TEST(SimBus, AccessesThatNoRangeTakesWholeAreFaults)
{
    const std::vector<std::pair<const char*, std::function<void(SimBus&)>>> cases = {
        {"misaligned", [](SimBus& b) { b.read16(0x1001); }},
        {"misaligned 32-bit", [](SimBus& b) { b.write32(0x1002, 0); }},
        {"across the end of the range", [](SimBus& b) { b.read32(0x1100); }},
        {"just past the range", [](SimBus& b) { b.write8(0x1102, 0); }},
        {"below the range", [](SimBus& b) { b.read8(0x0FFF); }},
    };
    for (bool warm : {false, true}) {
        for (const auto& [name, access] : cases) {
            SimBus bus;
            Recorder dev;
            bus.map(0x1000, 0x102, &dev, "dev");
            if (warm)
                bus.read8(0x1080);
            EXPECT_THROW(access(bus), BusFault) << name << (warm ? " after a hit" : "");
            EXPECT_EQ(dev.seen.size(), warm ? 1u : 0u) << name;
        }
    }
}

TEST(SimBus, AnUnmappedDeviceTakesNoMoreAccesses)
{
    SimBus bus;
    Recorder dev;
    bus.map(0x1000, 0x100, &dev, "dev");
    bus.read8(0x1000);
    bus.unmap(&dev);
    EXPECT_THROW(bus.read8(0x1000), BusFault);
    EXPECT_EQ(dev.seen.size(), 1u);
}
