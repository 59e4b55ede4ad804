/*
 * Builds bad-block mark lists for the scan. SettingsMarkRuns turns bus width, page size and job
 * settings into runs; BuildMarkDescriptor allocates a list filled with the ignore code and lays
 * runs over it. Runs go down in order, so an end code given last wins over a mark on the same
 * entry.
 */
#include "schemes/skip/bbmark_descriptor.h"

#include <algorithm>

#include "platform/strfmt.h"

namespace skip {

std::string MarkerOffsetRangeLine(u32 offset, u32 bound)
{
    return strprintf("\"Bad Block Marker Offset\" = %u: the mark list takes an offset below %u.", offset, bound);
}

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
        // Leaving here keeps the subtraction below from wrapping. In a list of 9, a run of 3 from
        // entry 8 is cut to 1.
        if (run.first >= codes.size())
            continue;
        const u32 count = std::min<u32>(run.count, static_cast<u32>(codes.size()) - run.first);
        std::fill_n(codes.begin() + run.first, count, run.code);
    }
}

std::optional<std::vector<MarkRun>> SettingsMarkRuns(u32 word_size, u32 page_words, const MarkSettings& s,
                                                     bool small_page_keeps_first)
{
    constexpr u32 kSmallPageMarkWord = 5;
    std::vector<MarkRun> marks;
    if (word_size == 1) {
        if (page_words != 512 || small_page_keeps_first)
            marks.push_back({0, 1, kMarkLowByteAnd});
        if (page_words == 512)
            marks.push_back({kSmallPageMarkWord, 1, kMarkLowByteAnd});
        // The offset is not bounded here; PlaceMarkRuns silently drops one beyond the list.
        if (s.valid != 0)
            marks.push_back({s.offset, 1, kMarkLowByteAnd});
        return marks;
    }
    if (word_size != 2)
        return std::nullopt;
    // Any masks value other than 1 or 2 keeps the whole-word compare.
    u16 code = kMarkWordAnd;
    if (s.valid != 0 && s.masks == 1)
        code = kMarkLowByteAnd;
    else if (s.valid != 0 && s.masks == 2)
        code = kMarkHighByteAnd;
    marks.push_back({0, 1, code});
    if (page_words == 256)
        marks.push_back({kSmallPageMarkWord, 1, code});
    if (s.valid != 0)
        marks.push_back({s.offset, 1, code});
    return marks;
}

} // namespace skip
