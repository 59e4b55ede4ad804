// The lists of block numbers that the block-0 table schemes write into their pages: one writer,
// and one layout record per page format saying where the entries start and how each is stored.
#pragma once

#include <span>
#include <vector>

#include "bbm/BadBlkTable.h"
#include "bbm/DeviceFields.h"
#include "platform/types.h"

namespace bbt {

// How a page carries a list of block numbers.
struct ListLayout {
    u32 offset;      // byte of the first entry
    u32 entry_bytes; // 2 or 4
    bool big_endian; // most significant byte first
    u32 value_mask;  // the bits of a block number that an entry keeps
};

// The byte just after `count` entries.
constexpr u64 ListEnd(const ListLayout& layout, u64 count) { return layout.offset + count * layout.entry_bytes; }

// The most entries that end at or before byte `limit` of the page.
constexpr u64 ListRoom(const ListLayout& layout, u64 limit)
{
    return limit > layout.offset && layout.entry_bytes != 0 ? (limit - layout.offset) / layout.entry_bytes : 0;
}

// Writes the listed bad blocks from layout.offset on, as many as the page holds (the schemes
// refuse a maximum whose list would not fit: ListEnd). Answers the byte just after the last
// entry written.
u32 WriteList(std::span<u8> page, const ListLayout& layout, std::span<const bbm::BadBlkTable> list);
// The same for plain block numbers.
u32 WriteList(std::span<u8> page, const ListLayout& layout, std::span<const u16> blocks);
u32 WriteList(std::span<u8> page, const ListLayout& layout, std::span<const u32> blocks);
// The `count` entries a page carries from layout.offset on, as WriteList stores them; empty
// where the page ends before them.
std::vector<u32> ReadList(std::span<const u8> page, const ListLayout& layout, u64 count);
// The list a page read from a device carries, each entry taken there as a field: the entries
// from layout.offset on, up to byte `end`, while they ascend below `limit` (the first may be
// block 0). The entry that ends the list is taken too.
std::vector<u32> ReadAscendingList(bbm::DeviceFields& device, const ListLayout& layout, std::size_t end, u32 limit);

} // namespace bbt
