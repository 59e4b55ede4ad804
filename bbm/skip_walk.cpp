/*
 * Moves a block number up past bad blocks, counting each newly crossed range until it has none.
 */
#include "bbm/skip_walk.h"

namespace bbm {

u32 skip_walk(std::span<const BadBlkTable> list, u32 lo, u32 start)
{
    u32 p = start;
    for (;;) {
        u32 n = 0;
        for (const BadBlkTable& e : list)
            if (e.dwBadBlock >= lo && e.dwBadBlock <= p)
                ++n;
        if (n == 0)
            return p;
        // Bad 2 and 3, lo 0, start 2: p becomes 3, then 4.
        lo = p + 1;
        p += n;
    }
}

} // namespace bbm
