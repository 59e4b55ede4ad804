/*
 * Stores block numbers in a table page and loads them back, with ListLayout deciding position,
 * width, byte order and kept bits. The WriteList overloads share WriteEntries and differ just in
 * how they take the number from an element. ReadList needs a known count, while ReadAscendingList
 * finds the end from the values themselves.
 */
#include "schemes/bbt/list_page.h"

#include <algorithm>

#include "platform/endian.h"

namespace bbt {

namespace {
void StoreEntry(u8* at, const ListLayout& layout, u32 block)
{
    // Bits outside value_mask are dropped before storing: with mask 0x0FFF, block 0x1234 is stored
    // as 0x0234.
    const u32 v = block & layout.value_mask;
    if (layout.entry_bytes == 4)
        layout.big_endian ? store_be32(at, v) : store_le32(at, v);
    else
        layout.big_endian ? store_be16(at, static_cast<u16>(v)) : store_le16(at, static_cast<u16>(v));
}

template <class T, class Value>
u32 WriteEntries(std::span<u8> page, const ListLayout& layout, std::span<const T> entries, Value value)
{
    // The schemes size their lists to the page; entries past its end are never written.
    const u64 room = page.size() > layout.offset ? (page.size() - layout.offset) / layout.entry_bytes : 0;
    // With nothing to write, or no room for an entry, this offset itself is the answer.
    u32 at = layout.offset;
    for (const T& e : entries.first(std::min<u64>(entries.size(), room))) {
        StoreEntry(page.data() + at, layout, value(e));
        at += layout.entry_bytes;
    }
    return at;
}

u32 LoadEntry(const u8* at, const ListLayout& layout)
{
    if (layout.entry_bytes == 4)
        return layout.big_endian ? load_be32(at) : load_le32(at);
    return layout.big_endian ? load_be16(at) : load_le16(at);
}
} // namespace

u32 WriteList(std::span<u8> page, const ListLayout& layout, std::span<const bbm::BadBlkTable> list)
{
    return WriteEntries(page, layout, list, [](const bbm::BadBlkTable& e) { return e.dwBadBlock; });
}

u32 WriteList(std::span<u8> page, const ListLayout& layout, std::span<const u16> blocks)
{
    return WriteEntries(page, layout, blocks, [](u16 b) { return u32{b}; });
}

u32 WriteList(std::span<u8> page, const ListLayout& layout, std::span<const u32> blocks)
{
    return WriteEntries(page, layout, blocks, [](u32 b) { return b; });
}

std::vector<u32> ReadList(std::span<const u8> page, const ListLayout& layout, u64 count)
{
    // All or nothing: the whole list must fit in the page before an entry is loaded.
    if (ListEnd(layout, count) > page.size())
        return {};
    std::vector<u32> blocks(count);
    for (u64 i = 0; i < count; ++i)
        blocks[i] = LoadEntry(page.data() + layout.offset + i * layout.entry_bytes, layout);
    return blocks;
}

std::vector<u32> ReadAscendingList(bbm::DeviceFields& device, const ListLayout& layout, std::size_t end, u32 limit)
{
    std::vector<u32> entries;
    for (std::size_t at = layout.offset; at + layout.entry_bytes <= std::min(end, device.size()); at += layout.entry_bytes) {
        const u32 entry = LoadEntry(device.Take(at, layout.entry_bytes).data(), layout) & layout.value_mask;
        // Both tests look at the masked value. A repeated or smaller number ends the list, so 3,
        // 7, 7 gives 3 and 7.
        if (entry >= limit || (!entries.empty() && entry <= entries.back()))
            break;
        entries.push_back(entry);
    }
    return entries;
}

} // namespace bbt
