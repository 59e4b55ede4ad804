/*
 * Picks the blocks for a socket's two tables and fails sockets whose tables are missing, overlaid
 * by image data or out of reach. Each failure posts its log line first and then reports one socket
 * as a single-bit mask, with the block number shifted left by 12 as the address. HandOverTableInfo
 * closes a read-back by applying the mixed-devices rule before it copies the bits out.
 */
#include "bbm/two_bit_table.h"

#include <algorithm>

#include "core/LM_Phapi.h"
#include "platform/strfmt.h"

namespace bbm {

std::array<u32, 2> TwoHighestUnlisted(std::span<const BadBlkTable> list, u32 dev_blocks)
{
    std::array<u32, 2> top{kNoTableBlock, kNoTableBlock};
    std::size_t found = 0;
    // The test comes before the decrement, so block 0 is still tried and a device of no blocks
    // ends at once. With 8 blocks and 7 listed, the answer is {6, 5}.
    for (u32 b = dev_blocks; b-- > 0 && found < top.size();)
        if (!listed(list, b))
            top[found++] = b;
    return top;
}

void FailFreshSockets(FlashProgAPI& host, int active, const std::array<u32, 4>& table_block)
{
    const auto other = std::find_if(table_block.begin(), table_block.end(), [](u32 b) { return b != 0; });
    // Block 0x3FF gives address 0x3FF000. With no table in any socket the address is 0 and every
    // active socket fails.
    const u32 address = other == table_block.end() ? 0 : *other << 12;
    for (int s = 0; s < 4; ++s) {
        if (!(active & (1 << s)) || table_block[static_cast<std::size_t>(s)] != 0)
            continue;
        host.EventLogPost(strprintf("Fresh and Reprogram devices are mixed %x", socket_number(s)).c_str());
        host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), address, 1);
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
    return host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), block << 12, 1);
}

void FailTableOutOfReach(FlashProgAPI& host, int s, u32 host_socket, u32 first, u32 last)
{
    host.EventLogPost(strprintf("No room for the bad block table on Skt%d: blocks %d-%d, where it is read back, are "
                                "all bad",
                                static_cast<int>(host_socket), static_cast<int>(first), static_cast<int>(last))
                          .c_str());
    host.SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), last << 12, 1);
}

bool HandOverTableInfo(FlashProgAPI& host, u8* info, std::span<const u8> block_info, const std::array<u32, 4>& taken,
                       int index)
{
    // An index of -1 must stop here, or FailFreshSockets would fail devices that are all fresh.
    if (!info || index == -1)
        return false;
    FailFreshSockets(host, theLM_Phapi.ActiveDUTMaskGet(), taken);
    // Runs even when sockets were just failed; info needs room for all of block_info.
    std::copy(block_info.begin(), block_info.end(), info);
    return true;
}

} // namespace bbm
