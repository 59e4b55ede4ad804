/*
 * Withholds chosen pages of logical block 0 by emptying their data pointers.
 */
#include "schemes/skip/mlc_skip.h"

#include <algorithm>

namespace skip {

void MlcBlock0Skip::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    // Set after the base call, so it replaces whatever mode the base left.
    mode = DATA_MODE_GANG;
    if (LeftOut(block, page))
        std::fill_n(data, 4, nullptr);
}

bool MlcBlock0Skip::LeftOut(u32 block, u32 page) const
{
    return block == 0 && std::ranges::find(m_block0_pages, page) != m_block0_pages.end();
}

} // namespace skip
