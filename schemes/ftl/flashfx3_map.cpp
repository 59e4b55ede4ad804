/*
 * Decides what each reserve block of one socket is used for, writing one list entry per block from
 * the top of the device downward. A first pass finds two adjacent good blocks for the map page,
 * and a second hands the blocks below them to bad user blocks. Both passes depend on the bad-block
 * list being in ascending order, and entries must be appended without gaps because an entry's
 * position is what names its block.
 */
#include "schemes/ftl/flashfx3_map.h"

#include <algorithm>
#include <bit>

#include "schemes/ftl/flashfx_bmp.h"

namespace flashfx {

u32 replaced_entry(u32 bad, const ReplacedEntryForm& form)
{
    if (!form.relative_odd)
        return bad | BMP_ENTRY_REPLACES;
    // Needs bad >= first_block, which the walk ensures by skipping lower blocks. With first_block
    // 10, bad 13 gives 3, whose two ones need the parity bit: 0x80000003; bad 14 gives 4, which
    // stays 4.
    u32 entry = bad - form.first_block;
    insert_parity_bit(entry, 1, 31, 32);
    return entry;
}

namespace {
// Appends entries to the list, refusing any past its end.
class EntryWriter {
public:
    explicit EntryWriter(std::span<u32> entries) : m_entries(entries) {}
    bool put(u32 value)
    {
        if (m_next >= m_entries.size())
            return false;
        m_entries[m_next++] = value;
        return true;
    }

private:
    std::span<u32> m_entries;
    std::size_t m_next = 0;
};
} // namespace

MapWalk walk_area_map(std::span<bbm::BadBlkTable> list, u32 dev_blocks, u32 rba_blocks, std::span<u32> entries,
                      const ReplacedEntryForm& form)
{
    std::fill(entries.begin(), entries.end(), BMP_ENTRY_FREE);
    // Signed 64-bit values let the search run below block 0 and still compare correctly with
    // rba_start.
    const s64 top = s64{dev_blocks} - 1;
    const s64 rba_start = s64{dev_blocks} - rba_blocks;
    EntryWriter out(entries);
    MapWalk walk;
    const auto fail = [&](MapWalkFault fault) {
        walk.fault = fault;
        return walk;
    };

    // Map blocks: pass over the bad top blocks and a good one whose lower neighbour is bad.
    s64 c = top; // upper block of the pair being tried
    s64 a = 2;   // reserve blocks used at the top
    for (std::size_t j = list.size(); j-- > 0;) {
        if (c - 1 < rba_start)
            return fail(MapWalkFault::reserve_too_small);
        const s64 bad = list[j].dwBadBlock;
        if (bad == c) {
            if (!out.put(BMP_ENTRY_BAD))
                return fail(MapWalkFault::list_too_small);
            c -= 1;
            a += 1;
        } else if (bad == c - 1) {
            // Both blocks are entered as bad, though the upper one is good, because the pair must
            // be adjacent. With 1024 blocks and 1022 bad, blocks 1023 and 1022 are passed over and
            // the map takes 1021 and 1020.
            if (!out.put(BMP_ENTRY_BAD) || !out.put(BMP_ENTRY_BAD))
                return fail(MapWalkFault::list_too_small);
            c -= 2;
            a += 2;
        } else {
            break;
        }
    }
    if (c - 1 < rba_start)
        return fail(MapWalkFault::reserve_too_small);
    if (!out.put(BMP_ENTRY_MAP) || !out.put(BMP_ENTRY_MAP))
        return fail(MapWalkFault::list_too_small);
    walk.map_block = static_cast<u32>(c - 1);

    // Replacements, downward below the blocks the search used.
    s64 u = 0, e = 0;
    for (bbm::BadBlkTable& bad : list) {
        if (s64{bad.dwBadBlock} > rba_start)
            break;
        if (bad.dwBadBlock < form.first_block)
            continue; // outside the area
        // One pass from the highest entry down clears a whole run of bad blocks, since each hit
        // lowers the block being compared. With 1019 next and both 1019 and 1018 bad, the
        // candidate becomes 1017.
        for (std::size_t j = list.size(); j-- > 0;) {
            if (s64{list[j].dwBadBlock} == top - a - u - e) {
                if (!out.put(BMP_ENTRY_BAD))
                    return fail(MapWalkFault::list_too_small);
                ++e;
            }
        }
        const s64 candidate = top - a - u - e;
        if (candidate < rba_start)
            return fail(MapWalkFault::reserve_too_small);
        bad.dwReplaceBlock = static_cast<u32>(candidate);
        if (s64{bad.dwBadBlock} < rba_start && !out.put(replaced_entry(bad.dwBadBlock, form)))
            return fail(MapWalkFault::list_too_small);
        ++u;
    }
    return walk;
}

} // namespace flashfx
