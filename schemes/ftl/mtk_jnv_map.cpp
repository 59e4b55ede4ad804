/*
 * Fills a socket's map for the code area in one of two ways. PlaceJnvCode counts along the good
 * device blocks as the format demands, while PlaceJnvFmd5Code hands out block-table entries in
 * order. Both go through the partitions in ascending order, because a partition's start may depend
 * on where its predecessor landed. MaxSpanSetsBase and FirstSpanOverrun restate the placements'
 * choice of bases, so a change to one side must be matched on the other.
 */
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
    // The predecessor must already be in the map. If it starts on device block 40 with a Max span
    // of 16, the base is 56 however many blocks it holds; with no span and its last block on 47,
    // the base is 48.
    const u32 prev_start = parts.start[j - 1];
    if (parts.max_blocks[j - 1] != 0)
        return MapAt(map, prev_start) + parts.max_blocks[j - 1];
    return MapAt(map, u64{prev_start} + parts.size[j - 1] - 1) + 1;
}

// The first partition placed from a fixed base: q >= 2 in format 2, q >= 4 in format 1;
// n when none (formats 0 and 3 place none so).
u32 FixedFrom(const JnvCodeArea& area, const Partitions& parts, u32 n)
{
    switch (area.format) {
    case 2: return FirstFixed(parts, 2, n);
    case 1: return FirstFixed(parts, 4, n);
    default: return n;
    }
}

u32 CodePartitions(const JnvCodeArea& area, const Partitions& parts)
{
    // Capped so that loops over j < n stay inside parts.start.
    return std::min<u32>(area.code_partitions, static_cast<u32>(parts.start.size()));
}

} // namespace

bool MaxSpanSetsBase(const JnvCodeArea& area, const Partitions& parts, bool fmd5, u32 j)
{
    const u32 n = CodePartitions(area, parts);
    if (j == 0 || j >= n || parts.max_blocks[j - 1] == 0 || parts.size[j] == 0)
        return false;
    // With FMD 5, partition 1 continues behind partition 0's last entry whatever the span, so
    // spans count from partition 2 on.
    return j >= (fmd5 ? 2 : FixedFrom(area, parts, n));
}

std::optional<JnvSpanOverrun> FirstSpanOverrun(const JnvCodeArea& area, const Partitions& parts, bool fmd5,
                                               std::span<const u32> positions)
{
    const u32 n = CodePartitions(area, parts);
    for (u32 j = 1; j < n; ++j) {
        if (!MaxSpanSetsBase(area, parts, fmd5, j))
            continue;
        const u32 i = j - 1;
        const u32 first = MapAt(positions, parts.start[i]);
        if (first == kUnmapped || parts.size[i] == 0)
            continue;
        const u64 limit = u64{first} + parts.max_blocks[i];
        u32 last = first;
        // Every block is checked, since after a rotation the last logical block no longer holds
        // the highest position.
        for (u64 b = parts.start[i]; b < u64{parts.start[i]} + parts.size[i]; ++b)
            if (const u32 at = MapAt(positions, b); at != kUnmapped)
                last = std::max(last, at);
        // The limit itself belongs to the next partition: from first position 40 with a span of
        // 16, position 55 still fits and 56 is an overrun.
        if (last >= limit)
            return JnvSpanOverrun{i, static_cast<u32>(std::min<u64>(limit, kUnmapped)), last};
    }
    return std::nullopt;
}

std::optional<u32> PlaceJnvCode(BadList bad, const JnvCodeArea& area, const Partitions& parts, std::span<u32> map)
{
    std::optional<u32> last;
    const u32 s0 = area.header_blocks;
    // Blocks [first, end) on the good blocks from number first - s0 + gap on.
    auto skipped = [&](u32 first, u32 end, u32 gap) {
        if (first >= end)
            return;
        // With s0 = 2 and a gap of 5, logical block 30 goes to good block number 33, counted from
        // 0. The gap shifts the whole range, not just its first block.
        PlaceOnGood(bad, first, end, first - s0 + gap, map);
        last = MapAt(map, end - 1);
    };

    const u32 n = CodePartitions(area, parts);
    const u32 q = FixedFrom(area, parts, n);
    switch (area.format) {
    case 0:
        return last;
    case 3:
        skipped(s0, area.fs_start, 0);
        return last;
    case 2: {
        skipped(s0, q < n ? parts.start[q] : area.fs_start, 0);
        break;
    }
    default: { // format 1
        const u32 end = q < n ? parts.start[q] : area.fs_start;
        // The inner max keeps the upper bound from falling below s0, which std::clamp requires. A
        // partition 3 starting at or past the end leaves the second range empty, so no gap is
        // applied.
        const u32 gap_at = std::clamp(parts.start[3], s0, std::max(s0, end));
        skipped(s0, gap_at, 0);
        skipped(gap_at, end, kJnvPartition3Gap);
        break;
    }
    }
    // Partition q itself gets a fixed base from q - 1. In format 2 with a span on partition 3
    // alone, partition 3 starts right behind partition 2's last block, and partition 4 at
    // partition 3's first block plus that span.
    for (u32 j = q; j < n; ++j) {
        if (parts.size[j] == 0)
            continue;
        PlaceFromBase(bad, FixedBase(parts, j, map), parts.start[j], parts.size[j], map);
        last = MapAt(map, u64{parts.start[j]} + parts.size[j] - 1);
    }
    return last;
}

namespace {
// Blocks first .. first + size - 1 take the map entries and table indexes of their successors,
// the last one those of the first.
void Rotate(u32 first, u32 size, std::span<u32> map, std::span<u32> remap_idx)
{
    // One common end for both spans keeps each block's map entry paired with its table index.
    const u64 end = std::min<u64>({u64{first} + size, map.size(), remap_idx.size()});
    if (size == 0 || first >= end)
        return;
    std::rotate(map.begin() + first, map.begin() + first + 1, map.begin() + static_cast<std::ptrdiff_t>(end));
    std::rotate(remap_idx.begin() + first, remap_idx.begin() + first + 1,
                remap_idx.begin() + static_cast<std::ptrdiff_t>(end));
}
} // namespace

bool PlaceJnvFmd5Code(BadList bad, const JnvCodeArea& area, const Partitions& parts, std::span<const u32> table,
                      std::span<u32> map, std::span<u32> remap_idx, JnvTableEnd* ended)
{
    const auto table_ends = [&](u32 partition, u64 block) {
        if (ended)
            *ended = {partition, static_cast<u32>(std::min<u64>(block, kUnmapped))};
        return false;
    };
    const u32 s0 = area.header_blocks;
    const u64 end0 = u64{s0} + parts.size[0];
    if (parts.size[0] != 0)
        PlaceOnGood(bad, s0, static_cast<u32>(std::min<u64>(end0, kUnmapped)), 0, map);
    const u32 n = CodePartitions(area, parts);
    if (n < 2)
        return true;
    const u32 last0 = MapAt(map, end0 - 1);
    auto found = std::find(table.begin(), table.end(), last0);
    if (found == table.end())
        return table_ends(1, parts.start[1]);
    // t is the next table index to hand out. It carries over from partition to partition unless a
    // Max span resets it.
    u64 t = static_cast<u64>(found - table.begin()) + 1;
    for (u32 j = 1; j < n; ++j) {
        // Partition j - 1 has already been rotated here if its bit is set: indexes 100 to 103 then
        // read 101, 102, 103, 100, and a span of 16 gives 117.
        if (j >= 2 && parts.max_blocks[j - 1] != 0)
            t = u64{MapAt(remap_idx, parts.start[j - 1])} + parts.max_blocks[j - 1];
        const u64 prev_end = j == 1 ? end0 : u64{parts.start[j - 1]} + parts.size[j - 1];
        // These are five table entries, bad ones included, whereas format 1 leaves five good
        // blocks.
        if (prev_end == parts.start[3])
            t += kJnvPartition3Gap;
        for (u32 k = 0; k < parts.size[j]; ++k) {
            while (t < table.size() && bbm::listed(bad, table[t]))
                ++t;
            const u64 b = u64{parts.start[j]} + k;
            if (t >= table.size())
                return table_ends(j, b);
            // A block outside either span is not stored but still uses up its entry, so later
            // blocks keep their positions.
            if (b < map.size() && b < remap_idx.size()) {
                map[b] = table[t];
                remap_idx[b] = static_cast<u32>(t);
            }
            ++t;
        }
        if ((area.rotated >> j) & 1)
            Rotate(parts.start[j], parts.size[j], map, remap_idx);
    }
    return true;
}

} // namespace mtk
