/*
 * Turns a file-system region's header and block table into map entries for one socket.
 * PlaceFmd5Region indexes the table and divides by the group count without testing either, so a
 * region has to pass RegionSound first. Data blocks are placed upward through the table, then the
 * map block downward from its end; both walks share the per-group reserve positions, which is why
 * the data blocks come first.
 */
#include "schemes/ftl/mtk_jnv_fs.h"

#include <algorithm>

#include "platform/endian.h"

namespace mtk {

namespace {
constexpr u32 kGroupMask = 0xFF;
constexpr u32 kBlockShift = 8;

void Put(std::span<u32> map, u64 logical, u32 block)
{
    if (logical < map.size())
        map[static_cast<std::size_t>(logical)] = block;
}
} // namespace

RegionHeader ParseRegionHeader(std::span<const u8, kRegionHeaderBytes> bytes)
{
    auto word = [&](u32 i) { return load_le32(bytes.data() + 4 * i); };
    return {word(0), word(1), word(2), word(3), word(5), word(6), word(7)};
}

std::optional<u32> RegionBlocks(const RegionHeader& h)
{
    // Summed in 64 bits: 0xFFFFFFFF header blocks and no data blocks give 0x100000000, which is
    // rejected here instead of wrapping to 0.
    const u64 blocks = u64{h.header_blocks} + h.data_blocks + 1;
    if (blocks > 0xFFFFFFFFu)
        return std::nullopt;
    return static_cast<u32>(blocks);
}

bool RegionSound(const Fmd5Region& region)
{
    const RegionHeader& h = region.header;
    if (h.group_num == 0 || !RegionBlocks(h) || h.data_blocks > region.table.size())
        return false;
    return std::all_of(region.table.begin(), region.table.end(),
                       [&](u32 e) { return (e & kGroupMask) < h.group_num; });
}

Fmd5RegionPlacement PlaceFmd5Region(BadList bad, const Fmd5Region& region, u8 region_no, std::span<u32> map,
                                    std::vector<RemapRecord>& records, u32 room)
{
    const RegionHeader& h = region.header;
    const std::vector<u32>& table = region.table;
    Fmd5RegionPlacement out;
    // Group bytes lie below the group count, so only the groups up to 255 are searched.
    std::vector<u32> reserve(std::min<u32>(h.group_num, kGroupMask + 1), h.reserve_start);
    for (u32 i = 0; i < h.data_blocks && !out.out_of_blocks; ++i) {
        const u32 g = table[i] & kGroupMask;
        u32 block = table[i] >> kBlockShift;
        // A reserve block can be bad too, so the search repeats and one data block may append
        // several records; the last one names the block used.
        while (bbm::listed(bad, block)) {
            u32 idx = reserve[g];
            while (idx < table.size() && (table[idx] & kGroupMask) != g)
                ++idx;
            if (idx >= table.size() || records.size() >= room) {
                out.out_of_blocks = true;
                break;
            }
            block = table[idx] >> kBlockShift;
            // With 4 groups and reserve_start 100, group 2 finds its entry at index 102: remap is
            // 25, group_next 26, and the group's next search starts at 103.
            const u16 remap = static_cast<u16>(idx / h.group_num);
            records.push_back({region_no, static_cast<u16>(i), static_cast<u8>(g), static_cast<u16>(remap + 1), remap});
            reserve[g] = idx + 1;
        }
        if (out.out_of_blocks)
            break;
        Put(map, u64{region.map_block} + 1 + i, block);
        if (i == 0)
            out.first_data_block = block;
    }
    if (out.out_of_blocks)
        return out;
    // The map block: from the table's end downward, passing over bad entries, to the first
    // good entry of group 0, as long as group 0's reserve position lies below.
    for (u64 idx = table.empty() ? 0 : table.size() - 1;; --idx) {
        // Tested before the index is used or lowered: at index 0 it always holds, so the countdown
        // can't wrap.
        if (table.empty() || reserve[0] >= idx) {
            out.out_of_blocks = true;
            break;
        }
        const u32 e = table[static_cast<std::size_t>(idx)];
        if (bbm::listed(bad, e >> kBlockShift) || (e & kGroupMask) != 0)
            continue;
        Put(map, region.map_block, e >> kBlockShift);
        break;
    }
    return out;
}

} // namespace mtk
