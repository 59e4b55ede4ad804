#include "bbm/two_bit_table.h"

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

} // namespace bbm
