// The replacement-table layout of "MP BBT with 12BitECC": the skip map of the boot partitions
// with its adjacent pairs, the in-place map of the fourth partition with bad blocks on pool
// blocks from the device's top, and the replacement table page in the chunk layout of a
// controller with 12-bit BCH parity (four 538-byte chunks: 512 data bytes, 6 further bytes, 20
// parity bytes). Pure functions of a socket's ascending bad-block list.
#pragma once

#include <span>
#include <vector>

#include "bbm/BadBlkTable.h"
#include "platform/types.h"

namespace bbt::mpbbt {

inline constexpr u32 kChunks = 4;
inline constexpr u32 kChunkData = 512;
inline constexpr u32 kChunkCovered = 518; // data and the 6 further bytes
inline constexpr u32 kParityBytes = 20;
inline constexpr u32 kChunkBytes = kChunkCovered + kParityBytes; // 538
inline constexpr u32 kMarkerAt = 512;                           // 0xBB 0xBB: the table markers
inline constexpr u8 kMarker = 0xBB;
inline constexpr u32 kRecordBytes = 8;
inline constexpr u32 kNoBlock = 0xFFFFFFFF;

// The 20 parity bytes of the 518 bytes at data (BCH-12 over GF(2^13), most significant bit first).
void Bch12Parity(const u8* data, u8* parity);

// Pool blocks of a socket: `count` good blocks from `dev_blocks` - 1 downward, its bad blocks
// passed over.
std::vector<u32> BuildPool(std::span<const bbm::BadBlkTable> bad, u32 dev_blocks, u32 count);

// Logical blocks 0 .. end - 1 of `map` on the good blocks from block 0 on, the odd logical
// blocks 7, 9, 11 and 13 each moved, when the block after theirs is bad, to the first pair of
// good blocks at least two above it, so that each of them and the block after it lie on adjacent
// good blocks.
void FirstMap(std::span<const bbm::BadBlkTable> bad, u32 end, std::span<u32> map);

// Blocks [start, end) of `map` in place, each bad one on the next pool block. False, with the map
// left as far as it got, when the pool runs out.
bool SecondMap(std::span<const bbm::BadBlkTable> bad, u32 start, u32 end, std::span<const u32> pool,
               std::span<u32> map);

// The replacement table page (2176 bytes at least; the rest stays 0xFF): a used record for each
// bad block of [start, end) on the pool's blocks in order, free records for the rest of the pool,
// laid as LayTablePage lays them.
void BuildTablePage(std::span<u8> page, std::span<const bbm::BadBlkTable> bad, u32 start, u32 end,
                    std::span<const u32> pool);

// The table page over `table` (the controller's main area, kChunks * kChunkData bytes): `page`
// (2176 bytes at least) 0xFF but for the table spread into the chunks, the markers and each
// chunk's parity.
void LayTablePage(std::span<u8> page, std::span<const u8> table);

} // namespace bbt::mpbbt
