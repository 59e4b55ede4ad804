/*
 * Works out, from a table of directed slots, whether the layout is sound, which blocks carry no
 * image data and where each logical block lands in a socket. DataStart and DataEnd turn a slot's
 * direction into one half-open data range, on which the gap listing is built. DirectedLayoutFault
 * comes first: the other steps take its ordering of the slots for granted.
 */
#include "schemes/partition/directed_slots.h"

namespace partition {

u64 DirectedSlots::DataEnd(u32 k) const
{
    return forward(k) ? u64{table.start[k]} + table.length[k] : u64{table.end[k]} + 1;
}

s64 DirectedSlots::DataStart(u32 k) const
{
    // Signed, so a Length above End + 1 gives a negative start instead of a huge one. End 19 with
    // Length 4 gives 16, the data being 16 to 19.
    return forward(k) ? s64{table.start[k]} : s64{table.end[k]} - table.length[k] + 1;
}

LayoutFault DirectedLayoutFault(const DirectedSlots& slots, u32 dev_blocks)
{
    constexpr const char* kLength = "Partition Length is invalid value.";
    for (u32 k = 0; k < slots.table.start.size(); ++k) {
        if (!slots.used(k))
            continue;
        const u32 start = slots.table.start[k], end = slots.table.end[k], length = slots.table.length[k];
        if (end < start)
            return {kLength, StartAboveEndText(k + 1, start, end)};
        // Counted in 64 bits, as a slot from 0 to 0xFFFFFFFF would otherwise wrap to a size of 0.
        if (length > u64{end} - start + 1)
            return {kLength, LengthPastEndText(k + 1, start, end, length, u64{end} - start + 1)};
        if (slots.forward(k) && slots.DataEnd(k) > dev_blocks)
            return {kLength, LengthPastDeviceText(k + 1, start, length, dev_blocks)};
        // With this check the used slots form an unbroken run from slot 0, so comparing neighbours
        // is enough to keep all of them apart.
        if (k > 0 && !slots.used(k - 1))
            return {"Partition overlap.", {}};
        // Each partition lays its logical blocks from Start to End: they must follow each other.
        if (k > 0 && start <= slots.table.end[k - 1])
            return {"Partition overlap.", StartNotPastPreviousEndText(k + 1, start, k, slots.table.end[k - 1])};
    }
    return {};
}

std::vector<u32> DirectedGapBlocks(const DirectedSlots& slots, u32 dev_blocks, u32 k)
{
    std::vector<u32> blocks;
    const auto take = [&](u64 lo, u64 top) { // [lo, top), from the top down
        for (u64 b = top; b > lo; --b)
            blocks.push_back(static_cast<u32>(b - 1));
    };
    const auto count = static_cast<u32>(slots.table.start.size());
    // The first unused slot takes the tail behind the last used one; unused slots after it add
    // nothing, so the tail is listed once.
    if (!slots.used(k)) {
        if (k > 0 && slots.used(k - 1))
            take(slots.DataEnd(k - 1), dev_blocks);
        return blocks;
    }
    if (k == count - 1)
        take(slots.DataEnd(k), dev_blocks);
    // With slot 0 forward from 0 with Length 3, and slot 1 backward with End 19 and Length 4, the
    // pass of slot 1 lists 15 down to 3.
    const u64 below = k > 0 ? slots.DataEnd(k - 1) : 0;
    take(below, static_cast<u64>(slots.DataStart(k)));
    return blocks;
}

void MapDirectedSlot(const DirectedSlots& slots, u32 k, std::span<const bbm::BadBlkTable> list, std::span<u32> map)
{
    const u32 start = slots.table.start[k], end = slots.table.end[k];
    if (slots.forward(k)) {
        u64 d = start;
        for (u64 l = start; l <= end && l < map.size(); ++l, ++d) {
            // The device block only moves forward, so one bad block shifts all later ones: with
            // Start 10 and 11 bad, logical 10, 11, 12 land on 10, 12, 13.
            while (d < kNoBlock && bbm::listed(list, static_cast<u32>(d)))
                ++d;
            map[l] = d < kNoBlock ? static_cast<u32>(d) : kNoBlock;
        }
        return;
    }
    // Both counters are signed: with Start 0 the loop ends at -1, and a walk that runs out of good
    // blocks stays below 0.
    s64 d = end;
    for (s64 l = end; l >= start; --l, --d) {
        while (d >= 0 && bbm::listed(list, static_cast<u32>(d)))
            --d;
        if (static_cast<u64>(l) < map.size())
            map[static_cast<std::size_t>(l)] = d >= 0 ? static_cast<u32>(d) : kNoBlock;
    }
}

} // namespace partition
