// The flash bad-block table page: the Linux MTD on-flash table layout (main table "Bbt0",
// mirror "1tbB", version byte, two bits per block: 11 good, 00 bad) laid into a page the way the
// i.MX NAND flash controllers store one, as four chunks of 512 main and 16 spare bytes, each
// chunk closed by its nine Reed-Solomon parity bytes. Pure functions over caller buffers; the
// schemes that write or read such a table (the GMPF family and its variants) call them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "bbm/BadBlkTable.h"
#include "bbm/two_bit_table.h"
#include "platform/types.h"

namespace flashbbt {

inline constexpr u32 kChunkBytes = 528;        // 512 main + 16 spare bytes
inline constexpr u32 kChunkMainBytes = 512;    // table bytes per chunk
inline constexpr u32 kChunks = 4;
inline constexpr u32 kTableBytes = kChunks * kChunkMainBytes;   // 2048: enough for 8192 blocks
inline constexpr u32 kPageBytesUsed = kChunks * kChunkBytes;    // 2112: bytes past it stay 0xFF
inline constexpr u32 kMaxBlocks = 4 * kTableBytes;              // 8192
inline constexpr u32 kSpareOffset = 512;       // chunk byte of the spare data
inline constexpr u32 kSpareDataBytes = 7;      // signature, version, two bytes 0xFF
inline constexpr u32 kParityOffset = 519;      // chunk byte of the first parity byte
inline constexpr u32 kParityBytes = 9;

enum class Table { Main, Mirror };

// Spare bytes 512 .. 518 of chunk 0.
inline constexpr std::array<u8, kSpareDataBytes> kMainSpare{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF}; // "Bbt0"
inline constexpr std::array<u8, kSpareDataBytes> kMirrorSpare{0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF}; // "1tbB"
// The parity of chunk 0 of a table page without bad blocks, byte 519 taken as 0xFF: the
// self-check of the parity code before any table page leaves the scheme.
inline constexpr std::array<u8, kParityBytes> kMainBlankParity{0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
inline constexpr std::array<u8, kParityBytes> kMirrorBlankParity{0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};

inline const std::array<u8, kSpareDataBytes>& SpareData(Table t) { return t == Table::Main ? kMainSpare : kMirrorSpare; }
inline const std::array<u8, kParityBytes>& BlankParity(Table t)
{
    return t == Table::Main ? kMainBlankParity : kMirrorBlankParity;
}

// Where the table bytes lie in the page.
enum class Layout {
    Chunked,    // 512 in each of the four chunks: byte t at t + 16 (t div 512)
    SplitOnce,  // 512 in chunk 0, the rest from chunk 1 on: byte t at t, or t + 16 from 512 on
    Contiguous, // from page byte 0 on
};

// Page offset of table byte t.
constexpr u32 TableByteOffset(u32 t, Layout layout = Layout::Chunked)
{
    switch (layout) {
    case Layout::Chunked:
        return t + 16 * (t / kChunkMainBytes);
    case Layout::SplitOnce:
        return t < kChunkMainBytes ? t : t + 16;
    case Layout::Contiguous:
        break;
    }
    return t;
}
// Page offset of the entry of block b.
constexpr u32 BlockEntryOffset(u32 b, Layout layout = Layout::Chunked) { return TableByteOffset(b / 4, layout); }
// The AND mask that clears block b's two bits: FC, F3, CF or 3F.
constexpr u8 BlockClearMask(u32 b) { return static_cast<u8>(~(3u << (2 * (b % 4)))); }

// Clears the two bits of block b in a table page (at least 2112 bytes); answers the page
// offset. Blocks at or past 8192 have no entry: nothing changes and the answer is kTableBytes'
// offset bound, kPageBytesUsed.
u32 MarkBlockBad(std::span<u8> page, u32 block);

// The same in a page whose table bytes 0 .. table_bytes - 1 lie by `layout`: a block past them
// has no entry, nothing changes and the answer is the page's size.
u32 MarkBlockBad(std::span<u8> page, u32 block, Layout layout, u32 table_bytes);

// Whether the page carries a main table: bytes 512 .. 517 (or from `at`) are "Bbt0", version 1
// and 0xFF. A mirror never counts.
bool IsMainTable(std::span<const u8> page, u32 at = kSpareOffset);
// Whether page bytes at .. at + 5 are "1tbB", version 1 and 0xFF.
bool IsMirrorTable(std::span<const u8> page, u32 at);

// The blocks a table page marks bad (both bits 0), in ascending order, over table bytes t with
// t < main_bytes and 4t < dev_blocks; a block at or past dev_blocks is passed over. f(block, t)
// is called for each.
template <class F>
void ForEachBadBlock(std::span<const u8> page, u32 main_bytes, u32 dev_blocks, Layout layout, F&& f)
{
    u32 bytes = std::min<u32>(main_bytes, dev_blocks / 4 + (dev_blocks % 4 != 0));
    while (bytes > 0 && TableByteOffset(bytes - 1, layout) >= page.size())
        --bytes;
    bbm::ForEachTwoBitBad(
        bytes, dev_blocks, [page, layout](u32 t) { return u32{page[TableByteOffset(t, layout)]}; }, f);
}

template <class F>
void ForEachBadBlock(std::span<const u8> page, u32 main_bytes, u32 dev_blocks, F&& f)
{
    ForEachBadBlock(page, main_bytes, dev_blocks, Layout::Chunked, std::forward<F>(f));
}

} // namespace flashbbt
