// A socket's bad-block list, as the scan leaves it, from block numbers.
#pragma once

#include <initializer_list>
#include <vector>

#include "bbm/BadBlkTable.h"

namespace testsupport {

inline std::vector<bbm::BadBlkTable> listed(std::initializer_list<u32> blocks)
{
    std::vector<bbm::BadBlkTable> v;
    for (u32 b : blocks)
        v.push_back({b, 0});
    return v;
}

} // namespace testsupport
