/*
 * Sorts attribute words into partition classes by top byte, checks that the whole table fits the
 * scheme, and derives page and block sizes. Both the counting and the validity check rest on
 * classify, and the check takes the counts as the upper limit for the indices. No state is kept.
 */
#include "schemes/boot_area/kt4471_partitions.h"

#include <algorithm>
#include <vector>

namespace boot_area::kt4471 {

namespace {
// Top-byte ranges of the classes, first type of each.
struct TypeRange {
    u32 first;
    u32 last;
    PartClass cls;
};
constexpr TypeRange kTypes[] = {
    {0x20, 0x2F, PartClass::boot}, {0x30, 0x30, PartClass::raw},          {0x40, 0x6F, PartClass::rsc},
    {0x70, 0x9F, PartClass::rsc_companion}, {0xA0, 0xAF, PartClass::dsp}, {0xB0, 0xBF, PartClass::dsp_companion},
};

// Rounds up without forming n + d - 1, which could wrap for a large n; d must not be 0.
u32 ceil_div(u32 n, u32 d) { return n / d + (n % d != 0 ? 1 : 0); }
} // namespace

Classified classify(u32 attribute)
{
    const u32 type = attribute >> 24;
    // The ranges do not overlap, so their order has no effect. Attribute 0x41000000 has type 0x41,
    // which falls in 0x40 to 0x6F and gives rsc with index 1.
    for (const TypeRange& r : kTypes)
        if (type >= r.first && type <= r.last)
            return {r.cls, type - r.first};
    return {PartClass::none, 0};
}

ClassCounts count_classes(std::span<const u32> attributes)
{
    ClassCounts c{};
    for (u32 a : attributes) {
        const Classified k = classify(a);
        if (k.cls != PartClass::none)
            ++c[static_cast<std::size_t>(k.cls)];
    }
    return c;
}

bool table_valid(std::span<const u32> attributes)
{
    const ClassCounts counts = count_classes(attributes);
    std::array<std::vector<bool>, kClassCount> used;
    for (std::size_t c = 0; c < kClassCount; ++c)
        used[c].assign(counts[c], false);

    bool ended = false;
    for (u32 a : attributes) {
        const Classified k = classify(a);
        if (ended) {
            // Unclassified words may follow the terminator, further 0xFFFFFFFF words among them,
            // since type 0xFF belongs to no range.
            if (k.cls != PartClass::none)
                return false;
            continue;
        }
        if (a == kEndOfTable) {
            ended = true;
            continue;
        }
        if (k.cls == PartClass::none)
            continue;
        std::vector<bool>& seen = used[static_cast<std::size_t>(k.cls)];
        // With n entries, indices below n and no repeats leave exactly 0 to n - 1. Types 0x40 and
        // 0x42 alone give a count of 2, so index 2 is refused.
        if (k.index >= seen.size() || seen[k.index])
            return false;
        seen[k.index] = true;
    }
    // Indices have no gaps by now, so comparing the two counts is enough to prove that each ARM
    // DSP index has its companion.
    return count_of(counts, PartClass::raw) == 1 && count_of(counts, PartClass::rsc) >= 1 &&
           count_of(counts, PartClass::boot) <= kBootBlocks && count_of(counts, PartClass::dsp) <= kMaxDspInstances &&
           count_of(counts, PartClass::dsp_companion) >= count_of(counts, PartClass::dsp);
}

void derive_sizes(Partition& p, u32 main_bytes, u32 pages_per_blk)
{
    // The block count builds on the page count, so the order matters. With 300000 bytes, 2048-byte
    // pages and 64 pages per block, 147 pages take 3 blocks, and a start at block 10 ends at 13.
    p.size_pages = ceil_div(p.size_bytes, main_bytes);
    p.end_blk = p.start_blk + ceil_div(p.size_pages, pages_per_blk);
}

} // namespace boot_area::kt4471
