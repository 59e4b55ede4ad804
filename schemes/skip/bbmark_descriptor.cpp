#include "schemes/skip/bbmark_descriptor.h"

#include <algorithm>

namespace skip {

bool BuildMarkDescriptor(MarkDescriptor& list, u32 entries, std::span<const MarkRun> runs)
{
    if (!list.allocate(entries, kMarkIgnore))
        return false;
    PlaceMarkRuns(list, runs);
    return true;
}

void PlaceMarkRuns(MarkDescriptor& list, std::span<const MarkRun> runs)
{
    const std::span<u16> codes = list.span();
    for (const MarkRun& run : runs) {
        if (run.first >= codes.size())
            continue;
        const u32 count = std::min<u32>(run.count, static_cast<u32>(codes.size()) - run.first);
        std::fill_n(codes.begin() + run.first, count, run.code);
    }
}

} // namespace skip
