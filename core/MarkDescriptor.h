// The special bad-block-mark descriptor: one entry per bus word of a mark page's spare area,
// from its first word. Entries 1 to 6 are compare codes: 1 and 2 compare the whole word with an
// erased one, 3 and 4 its low byte, 5 and 6 its high byte; odd codes AND their word's result into
// the block's, even codes OR it. Entry 15 ends the list; any other entry is a word read and left
// out of the comparison.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/types.h"

namespace vuvaraz {

// The end code of a special bad-block-mark descriptor.
inline constexpr u16 kMarkEnd = 15;

constexpr bool IsCompareCode(u16 code) { return code >= 1 && code <= 6; }

// The bits of a bus word that compare code `code` leaves out of the comparison.
constexpr u16 CompareMaskOf(u16 code)
{
    switch (code) {
    case 1:
    case 2: return 0x0000;
    case 3:
    case 4: return 0xFF00;
    default: return 0x00FF;
    }
}

// Walks a descriptor as the bad-block scan reads a mark page, word by word. Words up to the first
// compare code are read and left out (`skip(k)`); the first compare code's result
// (`compare(k, code)`: a bit per socket whose word differs from an erased one) starts the
// block's, later odd codes AND theirs in, even codes OR it, and `narrow` keeps the bits of the
// sockets that count after each word. Once an odd entry leaves no bit set the walk ends.
// Returns the sockets read bad, or nothing where the list ends before a compare code or its
// first odd code leaves no bit set (the walk then compares no further word).
template <class Compare, class Skip, class Narrow>
std::optional<u16> WalkMarkDescriptor(const u16* descriptor, std::size_t limit, Compare compare, Skip skip,
                                      Narrow narrow)
{
    std::size_t k = 0;
    for (; k < limit && !IsCompareCode(descriptor[k]); ++k) {
        if (descriptor[k] == kMarkEnd)
            return std::nullopt;
        skip(k);
    }
    if (k >= limit)
        return std::nullopt;
    u16 code = descriptor[k];
    u16 result = compare(k, code);
    if ((code & 1) && result == 0)
        return std::nullopt;
    for (++k; k < limit; ++k) {
        code = descriptor[k];
        if (code == kMarkEnd)
            return narrow(result);
        if (IsCompareCode(code)) {
            const u16 m = compare(k, code);
            result = (code & 1) ? static_cast<u16>(result & m) : static_cast<u16>(result | m);
        } else {
            skip(k);
        }
        result = narrow(result);
        if ((code & 1) && result == 0)
            break;
    }
    return result;
}

} // namespace vuvaraz
