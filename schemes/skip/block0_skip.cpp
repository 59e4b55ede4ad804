/*
 * Answers logical block 0 without the skip walk, so `first` has no effect there.
 */
#include "schemes/skip/block0_skip.h"

#include <algorithm>

namespace skip {

void Block0Skip::BlockNumTranslate(u32 logical, u32 physical[4], u32 first)
{
    if (logical == 0) {
        std::fill_n(physical, 4, 0u);
        return;
    }
    SkipTranslate(logical, physical, first);
}

} // namespace skip
