// One entry of a socket's bad-block list.
#pragma once

#include <algorithm>
#include <span>

#include "platform/types.h"

namespace bbm {

struct BadBlkTable {
    u32 dwBadBlock;     // a device block reported bad in this socket
    u32 dwReplaceBlock; // the block a relocating scheme puts in its place; 0 until one does
};

// The first entry of `list` that lists `block`, or null; the list may stand in any order.
inline const BadBlkTable* find_entry(std::span<const BadBlkTable> list, u32 block)
{
    const auto it = std::find_if(list.begin(), list.end(), [block](const BadBlkTable& e) { return e.dwBadBlock == block; });
    return it == list.end() ? nullptr : &*it;
}

inline bool listed(std::span<const BadBlkTable> list, u32 block) { return find_entry(list, block) != nullptr; }

} // namespace bbm
