/*
 * Works out partition layouts and table block positions from plain numbers, with no state between
 * calls. LayoutError judges a partition against the one before it, and UsedEndError then catches
 * used partitions whose End got past that. DataBlocks lists the blocks to select, and TableBlocks
 * narrows the search of TopGoodBlocks to a partition's top four.
 */
#include "schemes/controller_ecc/gmpf_layout.h"

#include <algorithm>

#include "platform/strfmt.h"

namespace gmpf {

const char* LayoutError(u32 k, u32 start, u32 end, u32 length, u32 prev_end, u32 dev_blocks,
                        const LayoutRules& rules)
{
    if (end == kUnused && !rules.checks_without_end)
        return nullptr;
    const u32 size = end - start + 1;
    if (end != kUnused && end >= dev_blocks)
        return kEndPastDevice;
    // A Start of -1 with a real End also fails here, since -1 is the largest unsigned value.
    if (end < start)
        return kEndBelowStart;
    if (rules.length_text && size < length)
        return rules.length_text;
    // Ends are inclusive: after a previous End of 99, Start 99 overlaps and 100 passes.
    if (k > 0 && start <= prev_end && (!rules.checks_without_end || start != kUnused))
        return kOverlap;
    return nullptr;
}

std::string UsedEndError(std::span<const u32> start, std::span<const u32> end, u32 dev_blocks)
{
    for (std::size_t k = 0; k < start.size() && k < end.size(); ++k)
        if (start[k] != kUnused && end[k] >= dev_blocks)
            return strprintf("QMP Partition %u End %u exceeds device size.", static_cast<u32>(k + 1), end[k]);
    return {};
}

std::vector<u32> DataBlocks(u32 start, u32 end, u32 length, bool table_partition, u32 dev_blocks)
{
    std::vector<u32> blocks;
    // Signed 64-bit bounds: a Length past the partition's Start or an End of -1 neither wraps
    // nor walks the 32-bit range.
    s64 lo = 0, hi = -1;
    if (table_partition) {
        hi = s64{end};
        // End 99 and Length 4 give 99, 98, 97, 96; a Length of 0 leaves lo above hi and so no
        // blocks.
        lo = hi - s64{length} + 1;
    } else {
        lo = s64{start};
        hi = lo + s64{length} - 1;
    }
    lo = std::max<s64>(lo, 0);
    hi = std::min<s64>(hi, s64{dev_blocks} - 1);
    if (lo > hi)
        return blocks;
    blocks.reserve(static_cast<std::size_t>(hi - lo + 1));
    if (table_partition)
        for (s64 b = hi; b >= lo; --b)
            blocks.push_back(static_cast<u32>(b));
    else
        for (s64 b = lo; b <= hi; ++b)
            blocks.push_back(static_cast<u32>(b));
    return blocks;
}

std::optional<std::array<u32, 2>> TableBlocks(std::span<const bbm::BadBlkTable> list, u32 end)
{
    return TopGoodBlocks(list, end >= 3 ? end - 3 : 0, end);
}

std::optional<std::array<u32, 2>> TopGoodBlocks(std::span<const bbm::BadBlkTable> list, u32 lo, u32 hi)
{
    std::array<u32, 2> found{};
    std::size_t n = 0;
    for (u32 b = hi; n < 2; --b) {
        const bool bad = std::any_of(list.begin(), list.end(), [b](const bbm::BadBlkTable& e) { return e.dwBadBlock == b; });
        if (!bad)
            found[n++] = b;
        // Leaving before the decrement keeps b from wrapping when lo is 0. For 1020 to 1023 with
        // 1022 bad, the result is 1023 and 1021.
        if (b == lo)
            break;
    }
    if (n < 2)
        return std::nullopt;
    return found;
}

int TableQueryPage(u32 dev_blocks, int index, int& block, int& page)
{
    if (index < 0 || index > 3)
        return 0;
    page = 0;
    block = static_cast<int>(dev_blocks) - 4 + index;
    return 1;
}

} // namespace gmpf
