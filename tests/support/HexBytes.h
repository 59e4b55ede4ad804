// Bytes written as hex text ("ef 0a da ..."), for golden values copied from a table.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "platform/types.h"

namespace testsupport {

inline std::vector<u8> Hex(const std::string& text)
{
    std::istringstream in(text);
    std::vector<u8> out;
    unsigned v = 0;
    while (in >> std::hex >> v)
        out.push_back(static_cast<u8>(v));
    return out;
}

} // namespace testsupport
