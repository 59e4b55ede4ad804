#include "sim/SimBus.h"

#include <algorithm>

#include "platform/strfmt.h"

namespace sim {

void SimBus::map(hw::addr_t base, hw::addr_t size, BusDevice* device, std::string name)
{
    ranges_.push_back(Range{base, size, device, std::move(name)});
    hit_ = {};
}

void SimBus::unmap(BusDevice* device)
{
    std::erase_if(ranges_, [device](const Range& r) { return r.dev == device; });
    hit_ = {};
}

u32 SimBus::read_elsewhere(hw::addr_t a, int width)
{
    find(a, width);
    return read(a, width);
}

void SimBus::write_elsewhere(hw::addr_t a, int width, u32 v)
{
    find(a, width);
    write(a, width, v);
}

void SimBus::find(hw::addr_t a, int width)
{
    for (const Range& r : ranges_) {
        if (a >= r.base && a - r.base < r.size) {
            if (a - r.base + static_cast<u32>(width) > r.size || a % static_cast<u32>(width) != 0)
                throw BusFault(strprintf("misaligned or overlong %d-byte access at 0x%08X in %s", width, a, r.name.c_str()));
            hit_ = Hit{r.base, r.size, r.dev};
            return;
        }
    }
    throw BusFault(strprintf("%d-byte access to unmapped address 0x%08X", width, a));
}

} // namespace sim
