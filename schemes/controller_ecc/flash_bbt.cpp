/*
 * Marks blocks bad in a caller's table page and recognises a page as main table or mirror by its
 * leading signature bytes; it keeps no state.
 */
#include "schemes/controller_ecc/flash_bbt.h"

#include <algorithm>

namespace flashbbt {

u32 MarkBlockBad(std::span<u8> page, u32 block)
{
    if (block >= kMaxBlocks)
        return kPageBytesUsed;
    // Block 2049 uses table byte 512, which lies at page byte 528, with mask F3. The mask only
    // clears bits, so marking a block twice changes nothing more.
    const u32 at = BlockEntryOffset(block);
    if (at < page.size())
        page[at] &= BlockClearMask(block);
    return at;
}

u32 MarkBlockBad(std::span<u8> page, u32 block, Layout layout, u32 table_bytes)
{
    if (block / 4 >= table_bytes)
        return static_cast<u32>(page.size());
    const u32 at = BlockEntryOffset(block, layout);
    if (at < page.size())
        page[at] &= BlockClearMask(block);
    return at;
}

namespace {
bool HasAt(std::span<const u8> page, u32 at, std::span<const u8> want)
{
    return page.size() >= std::size_t{at} + want.size() && std::equal(want.begin(), want.end(), page.begin() + at);
}
} // namespace

bool IsMainTable(std::span<const u8> page, u32 at)
{
    static constexpr u8 kValid[] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
    return HasAt(page, at, kValid);
}

bool IsMirrorTable(std::span<const u8> page, u32 at)
{
    static constexpr u8 kValid[] = {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF};
    return HasAt(page, at, kValid);
}

} // namespace flashbbt
