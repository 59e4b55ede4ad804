#include "bbm/two_bit_table.h"

#include <algorithm>

#include "core/LM_Phapi.h"
#include "platform/strfmt.h"

namespace bbm {

std::array<u32, 2> TwoHighestUnlisted(std::span<const BadBlkTable> list, u32 dev_blocks)
{
    std::array<u32, 2> top{kNoTableBlock, kNoTableBlock};
    std::size_t found = 0;
    for (u32 b = dev_blocks; b-- > 0 && found < top.size();)
        if (!listed(list, b))
            top[found++] = b;
    return top;
}

void FailFreshSockets(FlashProgAPI& host, int active, const std::array<bool, 4>& found, unsigned index)
{
    for (int s = 0; s < 4; ++s) {
        if (!(active & (1 << s)) || found[static_cast<std::size_t>(s)])
            continue;
        host.EventLogPost(strprintf("Fresh and Reprogram devices are mixed %x", index).c_str());
        host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0x4242, 1);
    }
}

int FailImageOnTableBlock(FlashProgAPI& host, int s, u32 logical, u32 block, u32 host_socket)
{
    // A socket without a device has nothing to fail.
    if (!(theLM_Phapi.ActiveDUTMaskGet() & (1 << s)))
        return 1;
    host.EventLogPost(strprintf(kImageOnTableBlock, static_cast<int>(logical), static_cast<int>(block),
                                static_cast<int>(host_socket))
                          .c_str());
    return host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
}

bool HandOverTableInfo(FlashProgAPI& host, u8* info, std::span<const u8> block_info, const std::array<u32, 4>& taken,
                       int index)
{
    if (!info || index == -1)
        return false;
    std::array<bool, 4> found{};
    for (std::size_t s = 0; s < 4; ++s)
        found[s] = taken[s] != 0;
    FailFreshSockets(host, theLM_Phapi.ActiveDUTMaskGet(), found, static_cast<unsigned>(index));
    std::copy(block_info.begin(), block_info.end(), info);
    return true;
}

} // namespace bbm
