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

// Page offset of table byte t: chunk t div 512, skipping the spare bytes of the chunks before.
constexpr u32 TableByteOffset(u32 t) { return t + 16 * (t / kChunkMainBytes); }
// Page offset of the entry of block b.
constexpr u32 BlockEntryOffset(u32 b) { return TableByteOffset(b / 4); }
// The AND mask that clears block b's two bits: FC, F3, CF or 3F.
constexpr u8 BlockClearMask(u32 b) { return static_cast<u8>(~(3u << (2 * (b % 4)))); }

// Clears the two bits of block b in a table page (at least 2112 bytes); answers the page
// offset. Blocks at or past 8192 have no entry: nothing changes and the answer is kTableBytes'
// offset bound, kPageBytesUsed.
u32 MarkBlockBad(std::span<u8> page, u32 block);

// Whether the page carries a main table: bytes 512 .. 517 are "Bbt0", version 1 and 0xFF. A
// mirror never counts.
bool IsMainTable(std::span<const u8> page);

// The blocks a table page marks bad (both bits 0), in ascending order, over table bytes t with
// t < main_bytes and 4t < dev_blocks; a block at or past dev_blocks is passed over. f(block, t)
// is called for each.
template <class F>
void ForEachBadBlock(std::span<const u8> page, u32 main_bytes, u32 dev_blocks, F&& f)
{
    u32 bytes = std::min<u32>(main_bytes, dev_blocks / 4 + (dev_blocks % 4 != 0));
    while (bytes > 0 && TableByteOffset(bytes - 1) >= page.size())
        --bytes;
    bbm::ForEachTwoBitBad(bytes, dev_blocks, [page](u32 t) { return u32{page[TableByteOffset(t)]}; }, f);
}

} // namespace flashbbt
