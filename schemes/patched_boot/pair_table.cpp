/*
 * Lays logical block pairs onto good device pairs and writes the outcome into a socket's copy of a
 * table page. The map walks share next_good_pair, which relies on an ascending list and an even
 * start block. For a page, table_page_index and is_last_table_page give the index and the flag
 * that write_table_entries needs, and table_sectors gives the mask for stamp_sector_parity. The
 * parity has to come last, as it covers the entries just written.
 */
#include "schemes/patched_boot/pair_table.h"

#include <algorithm>
#include <array>

#include "platform/endian.h"
#include "schemes/patched_boot/patched_bch.h"

namespace patched_boot {

namespace {
void set_entry(std::span<u32> map, u64 logical, u32 device)
{
    if (logical < map.size())
        map[static_cast<std::size_t>(logical)] = device;
}
} // namespace

u32 next_good_pair(std::span<const bbm::BadBlkTable> list, std::size_t& k, u32 device)
{
    for (;;) {
        // Listed blocks below the pair are behind it; the next one may lie in it.
        while (k < list.size() && list[k].dwBadBlock < device)
            ++k;
        // Listed blocks below the pair are passed already, so the difference cannot wrap. With 5
        // and 8 listed and device 4, 5 - 4 = 1 gives up pair 4/5; at device 6, 8 - 6 = 2 leaves
        // 6/7 as the answer.
        if (k < list.size() && list[k].dwBadBlock - device <= 1) {
            device += 2;
            continue;
        }
        return device;
    }
}

PairCursor map_pairs(std::span<u32> map, std::span<const bbm::BadBlkTable> list, PairCursor from, u32 end)
{
    std::size_t k = 0;
    PairCursor at = from;
    // A range of odd length still takes whole pairs: from logical 0 with end 3, entries 0 .. 3 are
    // written and the walk stops at logical 4.
    while (at.logical < end) {
        at.device = next_good_pair(list, k, at.device);
        set_entry(map, at.logical, at.device);
        set_entry(map, u64{at.logical} + 1, at.device + 1);
        at.device += 2;
        at.logical += 2;
    }
    return at;
}

u32 map_free_pairs(std::span<u32> map, std::span<const bbm::BadBlkTable> list, PairCursor from)
{
    std::size_t k = 0;
    u32 pairs = 0;
    PairCursor at = from;
    while (u64{at.logical} + 1 < map.size()) {
        at.device = next_good_pair(list, k, at.device);
        map[at.logical] = at.device;
        map[at.logical + 1] = at.device + 1;
        // The entries are written before this test, so the pair that ends the walk stays in the
        // map but is not counted.
        if (at.device >= map.size())
            break;
        at.device += 2;
        ++pairs;
        at.logical += 2;
    }
    return pairs;
}

u32 paired_bad_count(std::span<const bbm::BadBlkTable> list, u32 from)
{
    u32 count = 0;
    for (std::size_t k = 0; k < list.size(); ++k) {
        const u32 b = list[k].dwBadBlock;
        if (b >= from)
            count += 2;
        // Only an even block can have its partner behind it in the list. With 4, 5 and 9 listed
        // and from = 0, block 4 adds 2 and passes over 5, then 9 adds 2: the answer is 4.
        if (b % 2 == 0 && k + 1 < list.size() && list[k + 1].dwBadBlock >> 1 == b >> 1)
            ++k;
    }
    return count;
}

u32 map_entry(std::span<const u32> map, u64 logical)
{
    return logical < map.size() ? map[static_cast<std::size_t>(logical)] : kNoBlock;
}

void UpdateInfo(u8* at, u32 value)
{
    // Only the low 16 bits are kept, so kNoBlock is stored as FF FF 00 00.
    store_le16(at, static_cast<u16>(value));
    at[2] = 0;
    at[3] = 0;
}

std::optional<u32> table_page_index(const TableGeometry& g, u32 block, u32 page)
{
    if (block < g.table_start || block - g.table_start >= kTableBlocks)
        return std::nullopt;
    const u32 pair = (block - g.table_start) >> 1;
    // The last pair of blocks holds table pages up to index 235 only; the signed bound leaves
    // it without any when its first index already passes that.
    if (pair == 3 && s64{page >> 1} >= s64{kTablePageIndexes} - 3 * s64{g.pages_per_block >> 1})
        return std::nullopt;
    // Both blocks of a pair, and both pages of an even/odd page pair, share an index. With 128
    // pages per block, the last pair starts at 192 and its page 87 gives 192 + 43 = 235.
    return ((pair * g.pages_per_block) >> 1) + (page >> 1);
}

bool is_last_table_page(const TableGeometry& g, u32 block, u32 page)
{
    return block >= g.table_start && block - g.table_start >= 6 && block - g.table_start < kTableBlocks &&
           page % 2 == 0 && s64{page >> 1} == s64{kTablePageIndexes} - 1 - 3 * s64{g.pages_per_block >> 1};
}

// Tries every page, because the highest index need not be in the last pair: with 256 pages per
// block that pair has no table pages, while the pair before it reaches 256 + 127 = 383 and no last
// table page exists.
TableReach table_reach(const TableGeometry& g)
{
    TableReach reach{0, false};
    for (u32 b = 0; b < kTableBlocks; ++b)
        for (u32 p = 0; p < g.pages_per_block; ++p) {
            const u32 block = g.table_start + b;
            if (const std::optional<u32> n = table_page_index(g, block, p); n && *n > reach.highest_index)
                reach.highest_index = *n;
            reach.has_last_page = reach.has_last_page || is_last_table_page(g, block, p);
        }
    return reach;
}

void write_table_entries(std::span<u8> page, const TableSocket& socket, u32 block, u32 page_no, u32 n, bool last)
{
    const auto entry = [&socket](u64 logical) { return map_entry(socket.map, logical); };
    // Entries name only even logical blocks, as the odd partner is on the next device block. With
    // data_start 200 and n = 3, the eight entries are those of 248, 250, .. 262.
    const u64 data = u64{socket.data_start} + u64{kDataBlocksPerPage} * n;
    if (page_no % 2 != 0) {
        for (u32 k = 0; k < kDataCount; ++k)
            UpdateInfo(&page[kOddDataEntries + kEntryBytes * k], entry(data + 2 * k));
        return;
    }
    for (u32 k = 0; k < kFixedCount; ++k)
        UpdateInfo(&page[kFixedEntries + kEntryBytes * k], entry(kFixedFirstBlock + 2 * k));
    for (u32 k = 0; k < kDataCount; ++k)
        UpdateInfo(&page[kEvenDataEntries + kEntryBytes * k], entry(data + 2 * k));
    UpdateInfo(&page[kOwnPairEntry], entry(block & ~1u));
    if (last) {
        UpdateInfo(&page[kFreePairCount], socket.free_pairs);
        const u64 free_start = u64{socket.map.size()} - socket.free_blocks;
        // Entries that would pass the page are left out (the scheme refuses such free areas).
        for (u32 j = 0; j < socket.free_pairs && kFreeEntries + kEntryBytes * (u64{j} + 1) <= page.size(); ++j)
            UpdateInfo(&page[kFreeEntries + kEntryBytes * j], entry(free_start + 2 * j));
    }
    UpdateInfo(&page[kGoodCount], socket.good_blocks);
    UpdateInfo(&page[kBadCount], socket.bad_blocks);
}

u32 table_sectors(u32 page_no, bool last, u32 main_bytes)
{
    const u32 sectors = main_bytes / kSectorBytes;
    // A shift by 32 would be undefined, hence the separate case. 4096 main bytes give 8 sectors
    // and the mask 0xFF.
    const u32 below = sectors >= 32 ? 0xFFFFFFFFu : (1u << sectors) - 1;
    if (last)
        return below;
    // These are the sectors the entries fall in: on even pages the fixed entries in 0, the data
    // entries in 2, the own pair in 3 and the block counts in 6; on odd pages the data entries in
    // 0.
    return (page_no % 2 == 0 ? 0b0100'1101u : 0b1u) & below;
}

void stamp_sector_parity(std::span<u8> page, u32 main_bytes, u32 sectors)
{
    std::array<u8, kSectorBytes + kCoveredSpare> input{};
    for (u32 j = 0; j < 32; ++j) {
        const u64 spare = u64{main_bytes} + u64{kSectorSpare} * j;
        if ((sectors >> j & 1) == 0 || u64{kSectorBytes} * (j + 1) > main_bytes || spare + kSectorSpare > page.size())
            continue;
        const std::span<u8> sector_spare = page.subspan(static_cast<std::size_t>(spare), kSectorSpare);
        std::copy_n(page.subspan(std::size_t{kSectorBytes} * j, kSectorBytes).begin(), kSectorBytes, input.begin());
        std::copy_n(sector_spare.begin(), kCoveredSpare, input.begin() + kSectorBytes);
        paired_table_bch13(input, sector_spare.subspan(kCoveredSpare, kParityBytes));
    }
}

} // namespace patched_boot
