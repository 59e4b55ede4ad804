// One entry of a socket's bad-block list.
#pragma once

#include "platform/types.h"

namespace bbm {

struct BadBlkTable {
    u32 dwBadBlock;     // a device block reported bad in this socket
    u32 dwReplaceBlock; // the block a relocating scheme puts in its place; 0 until one does
};

} // namespace bbm
