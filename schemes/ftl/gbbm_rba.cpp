#include "schemes/ftl/gbbm_rba.h"

#include <algorithm>
#include <vector>

namespace gbbm {

Replace StandardAreaRule(u32 bad_block, const RbaAreas& areas)
{
    if (bad_block < areas.unlocked_start)
        return Replace::Down;
    if (bad_block < areas.rba_start)
        return Replace::Up;
    return Replace::Own;
}

bool AssignRba(std::span<bbm::BadBlkTable> list, const RbaAreas& areas, const RbaPlan& plan, std::span<u32> special)
{
    std::vector<u32> listed;
    listed.reserve(list.size());
    for (const bbm::BadBlkTable& e : list)
        listed.push_back(e.dwBadBlock);
    std::ranges::sort(listed);
    // Walks run in signed 64 bits so that a walk past block 0 or the device end is seen as such
    // by the overflow test instead of wrapping round.
    auto is_listed = [&listed](s64 b) {
        return b >= 0 && b <= 0xFFFFFFFF && std::ranges::binary_search(listed, static_cast<u32>(b));
    };
    auto next_down = [&](s64 b) {
        while (is_listed(b))
            --b;
        return b;
    };
    auto next_up = [&](s64 b) {
        while (is_listed(b))
            ++b;
        return b;
    };

    s64 top = s64{areas.dev_blocks} - 1;
    for (u32 j = 0; j < plan.down; ++j) {
        top = next_down(top);
        special[plan.up + j] = static_cast<u32>(top);
        --top;
    }
    s64 down = top;
    s64 up = areas.rba_start;
    for (u32 k = 0; k < plan.up; ++k) {
        up = next_up(up);
        special[k] = static_cast<u32>(up);
        ++up;
    }

    for (bbm::BadBlkTable& e : list) {
        switch (plan.rule(e.dwBadBlock, areas)) {
        case Replace::Down:
            down = next_down(down);
            e.dwReplaceBlock = static_cast<u32>(down);
            --down;
            break;
        case Replace::Up:
            up = next_up(up);
            e.dwReplaceBlock = static_cast<u32>(up);
            ++up;
            break;
        case Replace::Own:
            e.dwReplaceBlock = e.dwBadBlock;
            break;
        case Replace::None:
            break;
        }
    }
    // The last block handed out from below has reached the last one handed out from above.
    return up - 1 < down + 1;
}

} // namespace gbbm
