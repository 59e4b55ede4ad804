/*
 * Routes each access to the device whose range holds the address and remembers that range as the
 * hit, so that a run of accesses skips the search. The slow paths call find, which moves the hit
 * or throws, and then go on through it. Runs of 16-bit words are passed to one device whole, and
 * runs of bytes are widened to words first.
 */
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
    // An emptied hit has size 0 and holds no address, so the next access searches again instead of
    // reaching the device just removed.
    hit_ = {};
}

u32 SimBus::read_elsewhere(hw::addr_t a, int width)
{
    // find either throws or leaves a hit that holds this access, so the read below cannot come
    // back here.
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
    // One check serves the whole run, since all its values go to the same address.
    if (!hit_.holds(a, 2))
        find(a, 2);
    hit_.dev->bus_write16_each(a - hit_.base, values);
}

u16 SimBus::write_read16_each(hw::addr_t to, hw::addr_t from, std::span<const u16> values)
{
    if (values.empty())
        return 0;
    if (!hit_.holds(to, 2))
        find(to, 2);
    if (!hit_.holds(from, 2)) // two devices: a cycle at a time
        return hw::Bus::write_read16_each(to, from, values);
    return hit_.dev->bus_write_read16_each(to - hit_.base, from - hit_.base, values);
}

namespace {
// Runs of bytes widened a run at a time, each handed to `take`: every bus cycle carries a
// 16-bit word.
template <class Take>
void widened(std::span<const u8> values, Take take)
{
    std::array<u16, 512> words;
    while (!values.empty()) {
        // The buffer bounds a run: 1300 bytes go out as 512, 512 and 276 words.
        const std::size_t n = std::min(values.size(), words.size());
        widen_bytes(words.data(), values.data(), n);
        take(std::span<const u16>(words.data(), n));
        values = values.subspan(n);
    }
}
} // namespace

void SimBus::write16_each(hw::addr_t a, std::span<const u8> values)
{
    widened(values, [&](std::span<const u16> words) { write16_each(a, words); });
}

u16 SimBus::write_read16_each(hw::addr_t to, hw::addr_t from, std::span<const u8> values)
{
    u16 read = 0;
    widened(values, [&](std::span<const u16> words) { read = static_cast<u16>(read | write_read16_each(to, from, words)); });
    return read;
}

void SimBus::find(hw::addr_t a, int width)
{
    // The first range mapped that holds the address decides; if the access does not fit it, later
    // ranges are not tried. On a fault the hit stays as it was.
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
