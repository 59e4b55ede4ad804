/*
 * Works out which device block each logical block lands on, given a socket's bad blocks, and
 * checks such a map for clashes. The Place functions write map entries around listed blocks and
 * drop entries past the end of the map. FirstSharedBlock and FirstPastDevice read a map that is
 * already filled, so they belong after placement. PlaceFileSystem can stop early, and the FsStop
 * it fills is what the two text functions describe.
 */
#include "schemes/ftl/mtk_map.h"

#include <algorithm>
#include <map>

#include "bbm/skip_walk.h"
#include "platform/strfmt.h"

namespace mtk {

u32 BadBlocksIn(BadList bad, u32 lo, u32 hi)
{
    u32 n = 0;
    for (const bbm::BadBlkTable& e : bad)
        if (e.dwBadBlock >= lo && e.dwBadBlock <= hi)
            ++n;
    return n;
}

std::optional<SharedBlock> FirstSharedBlock(std::span<const u32> map, LogicalRuns runs)
{
    std::map<u32, u32> holder; // device block -> the logical block that took it
    std::optional<SharedBlock> first;
    for (const auto& [from, end] : runs)
        for (u64 l = from; l < end && l < map.size(); ++l) {
            const u32 device = map[static_cast<std::size_t>(l)];
            if (device == kUnmapped)
                continue;
            // emplace keeps the earlier holder, so a block reached again through overlapping runs
            // finds itself and is no clash.
            const auto [it, added] = holder.emplace(device, static_cast<u32>(l));
            if (added || it->second == l)
                continue;
            const SharedBlock shared{std::min(it->second, static_cast<u32>(l)), std::max(it->second, static_cast<u32>(l)),
                                     device};
            // The strict comparison keeps the lowest device block and, on a tie, the clash met
            // first.
            if (!first || shared.device < first->device)
                first = shared;
        }
    return first;
}

std::optional<PastDevice> FirstPastDevice(std::span<const u32> map, LogicalRuns runs, u32 dev_blocks)
{
    std::optional<PastDevice> first;
    for (const auto& [from, end] : runs)
        for (u64 l = from; l < end && l < map.size(); ++l) {
            const u32 device = map[static_cast<std::size_t>(l)];
            // Runs need not be sorted: a later run can still supply a lower logical block.
            if (device != kUnmapped && device >= dev_blocks && (!first || l < first->logical))
                first = PastDevice{static_cast<u32>(l), device};
        }
    return first;
}

void PlaceOnGood(BadList bad, u32 first, u32 end, u32 k0, std::span<u32> map)
{
    for (u32 l = first; l < end && l < map.size(); ++l)
        map[l] = bbm::skip_walk(bad, 0, k0 + (l - first));
}

void PlaceFromBase(BadList bad, u32 base, u32 first, u32 count, std::span<u32> map)
{
    // With base 100 and block 101 bad, three blocks land on 100, 102 and 103.
    u32 cursor = base;
    for (u32 k = 0; k < count && u64{first} + k < map.size(); ++k) {
        while (bbm::listed(bad, cursor))
            ++cursor;
        map[first + k] = cursor++;
    }
}

FsFault PlaceFileSystem(BadList bad, const FsArea& fs, const std::function<u32(u32 l)>& placement,
                        std::span<u32> bad_in_region, std::span<u32> map, FsStop* stop)
{
    const u32 base = fs.region_base.value_or(fs.start);
    auto region_start = [&](u32 r) { return base + kRegionBlocks * r; };
    const u64 patterns = u64{fs.start} + fs.logical_blocks;
    for (u32 r = 0; r < fs.regions; ++r) {
        bad_in_region[r] = BadBlocksIn(bad, region_start(r), region_start(r) + kRegionBlocks - 1);
        u32 p = region_start(r);
        while (bbm::listed(bad, p))
            ++p;
        if (patterns + r < map.size())
            map[static_cast<std::size_t>(patterns + r)] = p;
    }

    u32 prev = 0;
    u32 fill = 0;
    for (u32 l = 0; l < fs.logical_blocks; ++l) {
        const u32 v = placement(l);
        // The region that holds position v: the number of regions whose cumulative capacity
        // it reaches. A region with more than 244 bad blocks lowers the sum.
        u32 region = 0;
        // With 4 and 0 bad blocks the sums are 240 and 484: value 239 falls in region 0, 240 in
        // region 1, and 484 is beyond capacity.
        s64 capacity = 0;
        for (; region < fs.regions; ++region) {
            capacity += s64{kRegionCapacity} - s64{bad_in_region[region]};
            if (s64{v} < capacity)
                break;
        }
        // Recorded before either check, so at a fault it names the failing block; after success it
        // holds the last one placed.
        if (stop)
            *stop = FsStop{l, v, region};
        if (region >= fs.regions)
            return FsFault::BeyondCapacity;
        // For regions 0, 1, 0 a restart on any change gives the third block fill 1 again; the
        // other mode carries on at 2.
        if (l == 0 || (fs.restart_on_any_change ? region != prev : region > prev))
            fill = 0;
        prev = region;
        // Counting from 1 leaves the region's first good block to the pattern page: with lo 256
        // and 257 bad, fill 1 gives 258.
        ++fill;
        const u32 lo = region_start(region);
        const u32 p = bbm::skip_walk(bad, lo, lo + fill);
        // Placement values may repeat, so capacity alone does not bound the fill; without bad
        // blocks the 256th block in a row fails here.
        if (p > lo + kRegionBlocks - 1)
            return FsFault::PastRegion;
        if (u64{fs.start} + l < map.size())
            map[fs.start + l] = p;
    }
    return FsFault::None;
}

std::string RegionCannotHoldText(const FsArea& fs, const FsStop& at)
{
    const u32 first = fs.region_base.value_or(fs.start) + kRegionBlocks * at.region;
    return strprintf("Region %d (device blocks %d to %d) cannot hold FS block %d (image block %d)",
                     static_cast<int>(at.region), static_cast<int>(first), static_cast<int>(first + kRegionBlocks - 1),
                     static_cast<int>(at.logical), static_cast<int>(fs.start + at.logical));
}

std::string RegionOverfullText(const FsArea& fs, const FsStop& at, u32 table_block)
{
    return strprintf("%s: the placement table in image block %d puts more FS blocks into it in a row than the %d "
                     "blocks after its pattern block.",
                     RegionCannotHoldText(fs, at).c_str(), static_cast<int>(table_block),
                     static_cast<int>(kRegionBlocks - 1));
}

} // namespace mtk
