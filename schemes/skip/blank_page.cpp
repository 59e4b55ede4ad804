#include "schemes/skip/blank_page.h"

#include <algorithm>

namespace skip {

bool IsBlankData(std::span<const u8> bytes)
{
    return std::ranges::all_of(bytes, [](u8 b) { return b == 0xFF; });
}

} // namespace skip
