#include "schemes/ftl/mtk_jnv_map.h"

#include <algorithm>

namespace mtk {

namespace {

// The first partition from `from` below n with a Max span, else n.
u32 FirstFixed(const Partitions& parts, u32 from, u32 n)
{
    for (u32 q = from; q < n && q < parts.max_blocks.size(); ++q)
        if (parts.max_blocks[q] != 0)
            return q;
    return n;
}

// Where partition j's fixed-base placement starts: Max blocks after its predecessor's first
// block, or right behind its predecessor's last block.
u32 FixedBase(const Partitions& parts, u32 j, std::span<const u32> map)
{
    const u32 prev_start = parts.start[j - 1];
    if (parts.max_blocks[j - 1] != 0)
        return MapAt(map, prev_start) + parts.max_blocks[j - 1];
    return MapAt(map, u64{prev_start} + parts.size[j - 1] - 1) + 1;
}

} // namespace

std::optional<u32> PlaceJnvCode(BadList bad, const JnvCodeArea& area, const Partitions& parts, std::span<u32> map)
{
    std::optional<u32> last;
    const u32 s0 = area.header_blocks;
    // Blocks [first, end) on the good blocks from number first - s0 + gap on.
    auto skipped = [&](u32 first, u32 end, u32 gap) {
        if (first >= end)
            return;
        PlaceOnGood(bad, first, end, first - s0 + gap, map);
        last = MapAt(map, end - 1);
    };

    const u32 n = std::min<u32>(area.code_partitions, static_cast<u32>(parts.start.size()));
    u32 q = n;
    switch (area.format) {
    case 0:
        return last;
    case 3:
        skipped(s0, area.fs_start, 0);
        return last;
    case 2: {
        q = FirstFixed(parts, 2, n);
        skipped(s0, q < n ? parts.start[q] : area.fs_start, 0);
        break;
    }
    default: { // format 1
        q = FirstFixed(parts, 4, n);
        const u32 end = q < n ? parts.start[q] : area.fs_start;
        const u32 gap_at = std::clamp(parts.start[3], s0, std::max(s0, end));
        skipped(s0, gap_at, 0);
        skipped(gap_at, end, kJnvPartition3Gap);
        break;
    }
    }
    for (u32 j = q; j < n; ++j) {
        if (parts.size[j] == 0)
            continue;
        PlaceFromBase(bad, FixedBase(parts, j, map), parts.start[j], parts.size[j], map);
        last = MapAt(map, u64{parts.start[j]} + parts.size[j] - 1);
    }
    return last;
}

} // namespace mtk
