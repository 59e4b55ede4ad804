// The Tolbrixan2 region map: a device divided into fixed regions of block numbers. Most regions
// skip a socket's bad blocks; a row of small groups (a single block, pairs, a triple or
// quadruples) lies on the first runs of consecutive good blocks from block 65; language
// regions of 398 blocks near the end each hold two pairs and two skip areas. Each socket gets a
// management page (signature, the region bounds as placed in that socket, two parity words, the
// bad-block list) and its own copies of the image's address tables, rewritten to point into the
// blocks this socket uses.
//
// The two layouts are data (`Layout`); everything here is a pure function over a socket's
// bad-block list and the work-space blocks it is given.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <utility>

#include "bbm/BadBlkTable.h"
#include "platform/types.h"

namespace tolbrixan2 {

using List = std::span<const bbm::BadBlkTable>;

constexpr u32 kLangBlocks = 398;    // blocks of a language region
constexpr u32 kLangTable2 = 68;     // region-relative block of its third table (and skip area)
constexpr u32 kMaxGroups = 10;
constexpr u32 kMaxLang = 6;
constexpr u32 kWsPerLang = 30;      // work-space blocks per language region
constexpr u32 kGroupBlock = 65;     // image block of the first group; page 0 carries the page
constexpr u32 kListAt = 256;        // management page byte of the bad-block list
constexpr u32 kListEntries = 200;

// A group of consecutive good blocks taking consecutive image blocks, and the first-table
// entries it writes: its start, start + size, and start + size once more.
struct Group {
    u32 size;
    u32 entries; // 1, 2 or 3
};

// A first-table entry: a fixed block, a fixed block counted back from the device's end, the
// first good block at or after a block, or the groups' entries in order.
struct Entry {
    enum Kind { Fixed, FromEnd, Valid, Groups } kind;
    u32 block;
};

// A region of logical blocks [first, last] that skips bad blocks from `first`, its results
// held at `last`; last 0: the block before the first language region.
struct SkipRegion {
    u32 first;
    u32 last;
};

// An address table of the image that points into the groups, with its parity block: rewritten
// per socket to the same offset in the block at `target` of group `group`.
struct GroupTable {
    u32 table;     // image block
    u32 parity;    // image block
    u32 ws;        // work-space block of the table's image copy; the parity's follows, the
                   // sockets' copies of both at ws + 2 + 2s and ws + 3 + 2s
    u32 group;
    u32 target;    // block of the group the words point into
};

struct Layout {
    const char* file;
    u32 langs;              // language regions; 0: the setting "Tolbrixan2 - language cnt"
    const char* overlap;    // the refusal of a device whose regions overlap
    std::array<Group, kMaxGroups> groups;
    u32 group_count;
    u32 groups_end;   // first logical block behind the groups
    u32 fixed_target; // logical groups_end .. fixed_target all go to fixed_target
    std::array<SkipRegion, 4> skips;
    u32 tail;         // blocks behind the language regions, skipped from N - tail
    std::array<Entry, 16> first_table;
    u32 first_table_count;
    u32 lang_ws;         // work-space block of the first language region's image copies
    std::array<GroupTable, 2> tables;
    u32 table_count;
};

// Work-space blocks of a layout with `langs` language regions.
u32 WorkSpaceBlocks(const Layout& l, u32 langs);

// The first block of language region 0: N - 398 L - tail.
inline u32 LangBase(const Layout& l, u32 n, u32 langs) { return n - kLangBlocks * langs - l.tail; }

// Whether the regions of a device of n blocks with `langs` language regions keep apart: the
// language regions start at or behind the last skip region's first block.
bool RegionsFit(const Layout& l, u32 n, u32 langs);

// The first good block at or after `start`.
u32 Search_Valid_Block(List list, u32 start);
// The first block q at or after `start` with q .. q + count - 1 all good.
u32 Assign_Dynamic_Region(List list, u32 start, u32 count);

// Where one socket's groups and language pairs lie.
struct Placement {
    std::array<u32, kMaxGroups> group_start{};
    std::array<std::array<u32, 2>, kMaxLang> lang_pair{};
};
Placement Place(const Layout& l, u32 n, u32 langs, List list);

// The device block of logical block b in one socket; nullopt where a skip region's walk
// reaches the device's end.
std::optional<u32> Translate(const Layout& l, u32 n, u32 langs, List list, const Placement& p, u32 b);

// The region of logical blocks that logical block b (below n) belongs to, as its first and last
// block: block 0, a skip region, a group, the blocks that all go to one block, a language
// region, or the blocks behind the language regions.
std::pair<u32, u32> RegionOf(const Layout& l, u32 n, u32 langs, u32 b);

// The parity of n bytes (n <= 255): line parities of index bits 0 and 1 (n <= 4) or 0 to 6 in
// bits 0 to 13, P0(k) in bit 2k and P1(k) in bit 2k + 1 (from bit 8 on for k >= 4), column
// parities in bits 16 to 21.
u32 tools_calculate_ecc(const u8* data, u8 n);

// An address word at `word` (big-endian) and its parity word at `parity`.
void StoreWord(std::span<u8> word, std::span<u8> parity, u32 w);

// The byte of first-table (e < 100), second-table (e < 200) or list (e >= 200) entry e.
u32 EntryOffset(u32 e);

// Management pages: `page` all 0xFF, the signature, the fixed entries of the first table.
void StartPage(std::span<u8> page, const Layout& l, u32 n, u32 block_bytes);
// The entries a socket's placement gives, both parity words and the bad-block list.
void FinishPage(std::span<u8> page, const Layout& l, u32 n, u32 langs, u32 block_bytes, List list,
                const Placement& p);

// Rewrites the address words of a table: each word w at offset o of `source` (big-endian,
// every 4 bytes) other than 0xFFFFFFFF, whose block c = w / block_bytes `moved(c)` places on
// another block d[s] in socket s, is written into `tables[s]` at o as w + block_bytes * (d[s] -
// c), and the parity of its four bytes into `parities[s]` at o. The word is read before any
// copy of it is written (`source` may be one of the copies).
template <class Moved>
void RewriteTable(std::span<const u8> source, const std::array<std::span<u8>, 4>& tables,
                  const std::array<std::span<u8>, 4>& parities, u32 block_bytes, Moved&& moved)
{
    for (std::size_t o = 0; o + 4 <= source.size(); o += 4) {
        const u32 w = static_cast<u32>(source[o]) << 24 | static_cast<u32>(source[o + 1]) << 16 |
                      static_cast<u32>(source[o + 2]) << 8 | source[o + 3];
        if (w == 0xFFFFFFFFu)
            continue;
        const u32 c = w / block_bytes;
        const std::array<u32, 4> d = moved(c);
        for (std::size_t s = 0; s < 4; ++s)
            if (d[s] != c)
                StoreWord(tables[s].subspan(o, 4), parities[s].subspan(o, 4), w + block_bytes * (d[s] - c));
    }
}

} // namespace tolbrixan2
