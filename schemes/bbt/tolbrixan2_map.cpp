/*
 * Computes where a layout's regions land for a given bad-block list, and writes the management
 * page that records this on the device. Place settles the groups and language pairs first;
 * Translate and FinishPage both take its result, so the addresses in the page and the blocks
 * actually programmed agree only if they get the same list and Placement. StartPage fills in what
 * does not depend on bad blocks and must run before FinishPage, which adds the rest and the parity
 * words. Nothing is kept between calls.
 */
#include "schemes/bbt/tolbrixan2_map.h"

#include <algorithm>
#include <cstring>

#include "bbm/skip_walk.h"
#include "ecc/hamming.h"
#include "platform/endian.h"

namespace tolbrixan2 {

namespace {
constexpr char kSignature[] = "Tolbrixan2"; // the display name, written without its terminator
constexpr u32 kSignatureBytes = 10;
constexpr u32 kParity1 = 124, kParity2 = 252; // parity words of bytes 0..127 and 128..255
constexpr u32 kLangEntries = 6;

// A last of 0 marks the region that runs up to the language regions, whose start depends on the
// device size and the language count.
u32 LastOf(const SkipRegion& r, u32 lang_base) { return r.last ? r.last : lang_base - 1; }

void Store(std::span<u8> page, u32 e, u32 value) { store_be32(&page[EntryOffset(e)], value); }

// Calls fn(e, entry) for the first table's items in order, e the number of the item's first
// entry; the Groups item stands for all the groups' entries.
template <class Fn>
void ForEachEntry(const Layout& l, Fn&& fn)
{
    u32 e = 0;
    for (u32 i = 0; i < l.first_table_count; ++i) {
        const Entry& entry = l.first_table[i];
        fn(e, entry);
        if (entry.kind != Entry::Groups) {
            ++e;
            continue;
        }
        // Advances by the entries of all groups, so the item behind them gets the right number: in
        // the layout with ten items the groups start at entry 2 and take 17, which puts the next
        // item at 19.
        for (u32 g = 0; g < l.group_count; ++g)
            e += l.groups[g].entries;
    }
}
} // namespace

bool RegionsFit(const Layout& l, u32 n, u32 langs)
{
    // The sum is made in 64 bits and compared with n before the subtraction, which could otherwise
    // wrap. Equality with the last skip region's first block is allowed and leaves that region
    // empty.
    const u64 regions = u64{kLangBlocks} * langs + l.tail;
    // The language regions start behind the last fixed skip region's first block.
    return regions <= n && n - regions >= l.skips.back().first;
}

u32 WorkSpaceBlocks(const Layout& l, u32 langs)
{
    // The tables may lie before or behind the language copies, so the size is the furthest end of
    // either: a table at 90 needs 100 blocks.
    u32 blocks = l.lang_ws + kWsPerLang * langs;
    for (u32 t = 0; t < l.table_count; ++t)
        blocks = std::max(blocks, l.tables[t].ws + 10); // two image copies, two per socket
    return blocks;
}

// Gives the first block from start on that is not listed. The device's end is not considered, so
// the result can lie at or past it.
u32 Search_Valid_Block(List list, u32 start)
{
    while (bbm::listed(list, start))
        ++start;
    return start;
}

// Finds the first run of count blocks without a listed one. Each round restarts behind the highest
// listed block in the window, as no run beginning at or before that block can avoid it; the list
// need not be sorted. From 79 with count 3 and blocks 79 and 80 listed, the result is 81.
u32 Assign_Dynamic_Region(List list, u32 start, u32 count)
{
    for (;;) {
        u32 highest = 0;
        bool any = false;
        for (const bbm::BadBlkTable& e : list)
            if (e.dwBadBlock >= start && e.dwBadBlock - start < count) {
                highest = any ? std::max(highest, e.dwBadBlock) : e.dwBadBlock;
                any = true;
            }
        if (!any)
            return start;
        start = highest + 1;
    }
}

Placement Place(const Layout& l, u32 n, u32 langs, List list)
{
    Placement p;
    u32 q = kGroupBlock;
    for (u32 g = 0; g < l.group_count; ++g) {
        // Groups are chained, so a bad block moves the later ones as well: with 67 listed, the
        // pairs start at 65, 68, 70 and so on.
        p.group_start[g] = Assign_Dynamic_Region(list, q, l.groups[g].size);
        q = p.group_start[g] + l.groups[g].size;
    }
    const u32 base = LangBase(l, n, langs);
    for (u32 m = 0; m < langs; ++m) {
        // Language pairs start from their own region's base, so bad blocks in one region do not
        // move the pairs of the next.
        const u32 l1 = Assign_Dynamic_Region(list, base + kLangBlocks * m, 2);
        p.lang_pair[m] = {l1, Assign_Dynamic_Region(list, l1 + 2, 2)};
    }
    return p;
}

// Tries the regions in turn; together they cover every block of the device. An empty result means
// no device block. Group and pair results are not compared with n here, so a caller has to do that
// itself.
std::optional<u32> Translate(const Layout& l, u32 n, u32 langs, List list, const Placement& p, u32 b)
{
    const u32 base = LangBase(l, n, langs);
    const auto skip = [&](u32 first) -> std::optional<u32> {
        const u32 d = bbm::skip_walk(list, first, b);
        if (d >= n)
            return std::nullopt;
        return d;
    };
    if (b == 0)
        return skip(0);
    for (const SkipRegion& r : l.skips) {
        const u32 last = LastOf(r, base);
        if (b >= r.first && b <= last) {
            const std::optional<u32> d = skip(r.first);
            // Held at the region's last block so that it cannot run into the next one. With one
            // bad block in 1 to 64 below 63, both 63 and 64 end up on 64; CheckPlacements in the
            // core deals with such sharing.
            return d ? std::optional<u32>(std::min(*d, last)) : std::nullopt;
        }
    }
    if (b >= kGroupBlock && b < l.groups_end) {
        u32 first = kGroupBlock;
        // Needs no end test, because the group sizes add up to groups_end - kGroupBlock, for
        // example 7 * 2 + 3 = 82 - 65.
        for (u32 g = 0;; ++g) {
            if (b < first + l.groups[g].size)
                return p.group_start[g] + (b - first);
            first += l.groups[g].size;
        }
    }
    if (b >= l.groups_end && b <= l.fixed_target)
        return l.fixed_target;
    if (b >= base && b - base < u64{kLangBlocks} * langs) {
        const u32 m = (b - base) / kLangBlocks, c = (b - base) % kLangBlocks;
        const u32 start = base + kLangBlocks * m;
        const auto [l1, l2] = p.lang_pair[m];
        if (c < 2)
            return l1 + c;
        if (c < 4)
            return l2 + c - 2;
        // These blocks continue directly behind the second pair, wherever it landed: c = 4 starts
        // the walk at l2 + 2. The limit keeps them below the region's second table.
        if (c < kLangTable2)
            return std::min(bbm::skip_walk(list, l2 + 2, l2 + c - 2), start + kLangTable2 - 1);
        return std::min(bbm::skip_walk(list, start + kLangTable2, b), start + kLangBlocks - 1);
    }
    // Behind the language regions, and past the device's end.
    return skip(n - l.tail);
}

// Gives the bounds of the image region holding b, for the core's messages. Its cases mirror those
// of Translate and must change with them.
std::pair<u32, u32> RegionOf(const Layout& l, u32 n, u32 langs, u32 b)
{
    const u32 base = LangBase(l, n, langs);
    if (b == 0)
        return {0, 0};
    for (const SkipRegion& r : l.skips)
        if (b >= r.first && b <= LastOf(r, base))
            return {r.first, LastOf(r, base)};
    if (b >= kGroupBlock && b < l.groups_end) {
        u32 first = kGroupBlock;
        for (u32 g = 0;; first += l.groups[g++].size)
            if (b < first + l.groups[g].size)
                return {first, first + l.groups[g].size - 1};
    }
    if (b >= l.groups_end && b <= l.fixed_target)
        return {l.groups_end, l.fixed_target};
    if (b >= base && b - base < u64{kLangBlocks} * langs) {
        const u32 start = base + (b - base) / kLangBlocks * kLangBlocks;
        return {start, start + kLangBlocks - 1};
    }
    return {n - l.tail, n - 1};
}

u32 tools_calculate_ecc(const u8* data, u8 n)
{
    // Two line-parity levels span 4 bytes and seven span 128. The length is a u8, so 256 would
    // arrive as 0; the calls here pass 4 and 128.
    const ecc::LineColumnParity p = ecc::line_column_parity_bits({data, n}, n <= 4 ? 2 : 7);
    return u32{ecc::interleave_lines(p, 0)} | u32{ecc::interleave_lines(p, 4)} << 8 |
           u32{ecc::column_parities(p.column)} << 16;
}

void StoreWord(std::span<u8> word, std::span<u8> parity, u32 w)
{
    // The parity is taken from the stored big-endian bytes, so the word must be written first.
    store_be32(word.data(), w);
    store_be32(parity.data(), tools_calculate_ecc(word.data(), 4));
}

// The three number ranges select the page's three tables. The first begins at 10, right behind the
// ten signature bytes.
u32 EntryOffset(u32 e)
{
    if (e < 100)
        return 10 + 4 * e;
    if (e < 200)
        return 128 + 4 * (e - 100);
    return kListAt + 4 * (e % kListEntries);
}

void StartPage(std::span<u8> page, const Layout& l, u32 n, u32 block_bytes)
{
    std::fill(page.begin(), page.end(), u8{0xFF});
    std::memcpy(page.data(), kSignature, kSignatureBytes);
    ForEachEntry(l, [&](u32 e, const Entry& entry) {
        if (entry.kind == Entry::Fixed)
            Store(page, e, entry.block * block_bytes);
        else if (entry.kind == Entry::FromEnd)
            Store(page, e, (n - entry.block) * block_bytes);
    });
}

void FinishPage(std::span<u8> page, const Layout& l, u32 n, u32 langs, u32 block_bytes, List list,
                const Placement& p)
{
    ForEachEntry(l, [&](u32 e, const Entry& entry) {
        if (entry.kind == Entry::Valid)
            Store(page, e, Search_Valid_Block(list, entry.block) * block_bytes);
        if (entry.kind != Entry::Groups)
            return;
        for (u32 g = 0; g < l.group_count; ++g) {
            const u32 start = p.group_start[g], end = start + l.groups[g].size;
            // A group's first entry is its start and any further ones its end, one past its last
            // block: a pair at 65 gives 65 and 67. e is this call's own copy, so ForEachEntry's
            // count is not disturbed.
            Store(page, e++, start * block_bytes);
            for (u32 k = 1; k < l.groups[g].entries; ++k)
                Store(page, e++, end * block_bytes);
        }
    });
    // Bytes 124 to 127 must still be 0xFF from StartPage, since they are part of the 128 bytes
    // summed here. Finishing a page twice without a new StartPage would give another parity.
    store_be32(&page[kParity1], tools_calculate_ecc(page.data(), 128));

    const u32 base = LangBase(l, n, langs);
    for (u32 m = 0; m < langs; ++m) {
        const u32 start = base + kLangBlocks * m, e2 = 100 + kLangEntries * m;
        // The nominal start of the second table is recorded along with the first two unlisted
        // blocks from there on; the last of the six entries is the end of the region, exclusive.
        const u32 d0 = Search_Valid_Block(list, start + kLangTable2);
        const u32 blocks[kLangEntries] = {p.lang_pair[m][0], p.lang_pair[m][1],         start + kLangTable2, d0,
                                          Search_Valid_Block(list, d0 + 1), start + kLangBlocks};
        for (u32 j = 0; j < kLangEntries; ++j)
            Store(page, e2 + j, blocks[j] * block_bytes);
    }
    store_be32(&page[kParity2], tools_calculate_ecc(page.data() + 128, 128));

    // Slots behind the list keep the 0xFF from StartPage, which is how LayManagementPage in the
    // core finds the end of the list.
    for (std::size_t j = 0; j < list.size(); ++j)
        if (EntryOffset(200 + static_cast<u32>(j)) + 4 <= page.size())
            Store(page, 200 + static_cast<u32>(j), list[j].dwBadBlock * block_bytes);
}

} // namespace tolbrixan2
