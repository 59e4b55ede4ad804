#include "schemes/controller_ecc/flash_bbt.h"

#include <algorithm>

namespace flashbbt {

u32 MarkBlockBad(std::span<u8> page, u32 block)
{
    if (block >= kMaxBlocks)
        return kPageBytesUsed;
    const u32 at = BlockEntryOffset(block);
    if (at < page.size())
        page[at] &= BlockClearMask(block);
    return at;
}

bool IsMainTable(std::span<const u8> page)
{
    static constexpr u8 kValid[] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
    return page.size() >= kSpareOffset + sizeof kValid &&
           std::equal(std::begin(kValid), std::end(kValid), page.begin() + kSpareOffset);
}

} // namespace flashbbt
