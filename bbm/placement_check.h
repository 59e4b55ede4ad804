// Whether one socket's placement can hold the image: no two logical blocks that hold data on one
// device block, none on a block the socket lists bad, none where the map gives no device block.
// A blank logical block in such a place is no fault: the socket is left out of it, so that the
// block that holds data is the only one written there. A pure walk over a socket's map; the
// schemes post the line (PlacementLine) and fail the socket.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bbm/BadBlkTable.h"
#include "bbm/BadBlockMgr.h"
#include "platform/strfmt.h"
#include "platform/types.h"

namespace bbm {

struct PlacementFault {
    enum Kind {
        Shared,  // `logical` and `other` both hold data and both land on `block`
        OnBad,   // `logical` holds data and lands on the listed bad block `block`
        Outside, // `logical` holds data and has no device block (`block` is past the device)
    } kind;
    u32 logical;
    u32 other;
    u32 block;
};

// The event-log line of a socket (host number `dut`) whose placement cannot hold the image.
inline std::string PlacementLine(const PlacementFault& fault, int dut)
{
    const int logical = static_cast<int>(fault.logical), block = static_cast<int>(fault.block);
    switch (fault.kind) {
    case PlacementFault::Shared:
        return strprintf("Image block %d lands on block %d, which image block %d takes, on SKT %d \n", logical, block,
                         static_cast<int>(fault.other), dut);
    case PlacementFault::OnBad: return strprintf("Image block %d lands on bad block %d on SKT %d \n", logical, block, dut);
    case PlacementFault::Outside: break;
    }
    return strprintf("Image block %d has no device block on SKT %d \n", logical, dut);
}

// Walks the logical blocks l < end that the job writes (written(l)), each onto map(l) (at or past
// dev_blocks: no device block). A block whose device block is shared with another written block,
// listed bad or missing is asked data(l), whether it holds data; leave_out(l) is called for each
// such block without data (every one of them, up to the first fault). Answers the first fault in
// ascending logical order, nullopt when the placement holds the image.
template <class Written, class Map, class Data, class LeaveOut>
std::optional<PlacementFault> CheckPlacement(u32 end, u32 dev_blocks, std::span<const BadBlkTable> list,
                                             Written&& written, Map&& map, Data&& data, LeaveOut&& leave_out)
{
    constexpr u32 kNone = 0xFFFFFFFF;
    std::vector<u32> place(end, kNone);
    std::vector<u8> users(dev_blocks, 0); // written blocks per device block, counted to 2
    for (u32 l = 0; l < end; ++l) {
        if (!written(l))
            continue;
        const u32 b = map(l);
        place[l] = b < dev_blocks ? b : dev_blocks;
        if (b < dev_blocks && users[b] < 2)
            ++users[b];
    }
    std::vector<u32> holder(dev_blocks, kNone); // the first block with data on each device block
    for (u32 l = 0; l < end; ++l) {
        const u32 b = place[l];
        if (b == kNone)
            continue;
        const bool outside = b >= dev_blocks;
        const bool bad = !outside && listed(list, b);
        if (!outside && !bad && users[b] < 2)
            continue;
        if (!data(l)) {
            leave_out(l);
            continue;
        }
        if (outside)
            return PlacementFault{PlacementFault::Outside, l, l, b};
        if (bad)
            return PlacementFault{PlacementFault::OnBad, l, l, b};
        if (holder[b] != kNone)
            return PlacementFault{PlacementFault::Shared, l, holder[b], b};
        holder[b] = l;
    }
    return std::nullopt;
}

// The sockets (bit s) that each logical block leaves out, as CheckPlacement names them.
class LeftOut {
public:
    void Reset(u32 blocks) { m_masks.assign(blocks, 0); }
    void Add(u32 l, int s) { m_masks[l] = static_cast<u8>(m_masks[l] | 1u << s); }
    // A page of `block` as the scheme answers it, without the sockets the block leaves out: they
    // get none of its pages.
    void Apply(u32 block, BadBlockMgr::DATA_MODE_E& mode, u8* data[4]) const
    {
        const u8 out = block < m_masks.size() ? m_masks[block] : 0;
        if (!out)
            return;
        mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        for (int s = 0; s < 4; ++s)
            if (out & (1u << s))
                data[s] = nullptr;
    }

private:
    std::vector<u8> m_masks;
};

} // namespace bbm
