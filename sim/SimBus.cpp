#include "sim/SimBus.h"

#include <algorithm>
#include <array>

#include "platform/strfmt.h"
#include "sim/WordRuns.h"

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

void SimBus::write16_each(hw::addr_t a, std::span<const u16> values)
{
    if (values.empty())
        return;
    if (!hit_.holds(a, 2))
        find(a, 2);
    hit_.dev->bus_write16_each(a - hit_.base, values);
}

void SimBus::write16_each(hw::addr_t a, std::span<const u8> values)
{
    // Widened a run at a time: every bus cycle carries a 16-bit word.
    std::array<u16, 512> words;
    while (!values.empty()) {
        const std::size_t n = std::min(values.size(), words.size());
        widen_bytes(words.data(), values.data(), n);
        write16_each(a, std::span<const u16>(words.data(), n));
        values = values.subspan(n);
    }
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
