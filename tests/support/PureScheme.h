// A scheme that overrides nothing but the three pure operations: everything else is the base
// class's. Its block counts can be set by a test.
#pragma once

#include <algorithm>

#include "bbm/BadBlockMgr.h"

namespace testsupport {

class PureScheme : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    using BadBlockMgr::BadBlockList;

    void BlockNumTranslate(u32 logical, u32 physical[4]) override { std::fill_n(physical, 4, logical); }
    u32 NumBlocksProgGet() override { return prog_blocks; }
    u32 NumBlocksReadGet() override { return read_blocks; }

    u32 prog_blocks = m_img_blocks;
    u32 read_blocks = m_img_blocks;
};

} // namespace testsupport
