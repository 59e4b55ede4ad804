/*
 * Compares each partition with its direct predecessor and words the first conflict as a log line.
 * Neighbours suffice: when each starts at or after the previous end, the whole list ascends.
 */
#include "schemes/ftl/partition_order.h"

#include <algorithm>

#include "platform/strfmt.h"

namespace ftl {

std::optional<std::string> CrossedPartitionsLine(std::string_view key, std::span<const PartitionSpan> spans)
{
    const std::string name(key);
    const auto extent = [](const PartitionSpan& p) {
        return p.size == 0 ? strprintf("Start %u, no blocks", p.start)
                           : strprintf("%u to %llu", p.start, static_cast<unsigned long long>(u64{p.start} + p.size - 1));
    };
    for (std::size_t i = 1; i < spans.size(); ++i) {
        const PartitionSpan &before = spans[i - 1], &p = spans[i];
        // Summed in 64 bits, so start 0xFFFFFFFF with size 1 ends at 0x100000000 instead of
        // wrapping to 0.
        const u64 before_end = u64{before.start} + before.size;
        if (p.start >= before_end)
            continue;
        // Tested before overlap, so a partition that starts lower and also reaches into its
        // predecessor is reported as out of order.
        if (p.start < before.start)
            return strprintf("%s%u (%s) lies below %s%u (%s): partitions must follow one another in ascending order.",
                             name.c_str(), p.number, extent(p).c_str(), name.c_str(), before.number,
                             extent(before).c_str());
        // Last shared unit: 10 to 19 against 15 to 24 gives min(20, 25) - 1 = 19.
        const u64 last = std::min(before_end, u64{p.start} + p.size) - 1;
        return strprintf("%s%u (%s) overlaps %s%u (%s): %u to %llu lie in both.", name.c_str(), p.number,
                         extent(p).c_str(), name.c_str(), before.number, extent(before).c_str(), p.start,
                         static_cast<unsigned long long>(std::max<u64>(last, p.start)));
    }
    return std::nullopt;
}

} // namespace ftl
