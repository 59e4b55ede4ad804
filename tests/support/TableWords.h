// The power-up's table scan as scheme tests feed it: the words it reads from a page, and the
// blocks an information array marks bad.
#pragma once

#include <map>
#include <span>
#include <vector>

#include "platform/endian.h"
#include "platform/types.h"

namespace testsupport {

// The words the scan reads from a page: on an 8-bit bus byte k in the low half of word k, the
// undriven high half `high`; on a 16-bit bus bytes 2k and 2k + 1 the low and the high byte of
// word k.
inline std::vector<be16> ReadWords(std::span<const u8> page, u8 width_bits = 8, u8 high = 0x00)
{
    const bool wide = width_bits == 16;
    std::vector<be16> words(wide ? page.size() / 2 : page.size());
    for (std::size_t k = 0; k < words.size(); ++k)
        words[k] = wide ? static_cast<u16>(page[2 * k] | page[2 * k + 1] << 8) : static_cast<u16>(high << 8 | page[k]);
    return words;
}

// The blocks an information array marks, with their socket bits.
inline std::map<u32, u8> MarkedBlocks(const std::vector<u8>& info)
{
    std::map<u32, u8> m;
    for (u32 b = 0; b < info.size(); ++b)
        if (info[b])
            m[b] = info[b];
    return m;
}

} // namespace testsupport
