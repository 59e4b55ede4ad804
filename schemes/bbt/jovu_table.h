// The JOVU flash bad-block table page: 540-byte chunks run through main and spare area alike,
// each 512 table bytes (two bits a block, 2048 blocks a chunk, 00 bad) and the Reed-Solomon
// parity of those bytes; chunk 0 carries the version, the signature ("Bbt0" main, "1tbB"
// mirror) and the parity of those marker bytes. Pure functions over caller buffers.
#pragma once

#include <array>
#include <span>

#include "platform/types.h"

namespace jovutable {

inline constexpr u32 kChunkBytes = 540;
inline constexpr u32 kTableBytes = 512;   // per chunk
inline constexpr u32 kBlocksPerChunk = 4 * kTableBytes;
inline constexpr u32 kMaxBlocks = 3 * kBlocksPerChunk; // blocks the table has a field for: 6144
inline constexpr u32 kParityAt = 512;     // chunk byte of the parity
inline constexpr u32 kMarkersAt = 522;    // chunk-0 bytes of the markers and their parity
inline constexpr u32 kMarkerBytes = 18;

enum class Copy { Main, Mirror };

// Chunk-0 bytes 522 .. 539: version 01, the signature, FF FF FF, and the parity of those eight
// bytes behind 504 bytes of 0xFF.
inline constexpr std::array<u8, kMarkerBytes> kMainMarkers{0x01, 0x42, 0x62, 0x74, 0x30, 0xFF, 0xFF, 0xFF, 0x75,
                                                           0xC9, 0xE0, 0x4D, 0xCA, 0xB4, 0xEB, 0x39, 0x17, 0x93};
inline constexpr std::array<u8, kMarkerBytes> kMirrorMarkers{0x01, 0x31, 0x74, 0x62, 0x42, 0xFF, 0xFF, 0xFF, 0x1A,
                                                             0xBA, 0x08, 0x2F, 0xE9, 0x8E, 0x15, 0x84, 0x5E, 0xBD};

// Page byte of block b's field (b below kMaxBlocks).
constexpr u32 FieldByte(u32 b) { return kChunkBytes * (b / kBlocksPerChunk) + (b % kBlocksPerChunk) / 4; }

// Chunks that carry table bytes for a device of `dev_blocks` blocks (at least one).
constexpr u32 Chunks(u32 dev_blocks)
{
    return dev_blocks <= kBlocksPerChunk ? 1 : (dev_blocks + kBlocksPerChunk - 1) / kBlocksPerChunk;
}

// A blank page: 0xFF throughout and chunk 0's markers. The page holds at least one chunk.
void ResetPage(std::span<u8> page, Copy copy);

// Clears block b's two bits (b below kMaxBlocks and its field within the page).
void MarkBad(std::span<u8> page, u32 b);

// The parity of the chunks: on a device of at most 2048 blocks chunk 0 only, and only when its
// table bytes are not all 0xFF (erased bytes keep their 0xFF parity); on a larger device each of
// its dev_blocks / 2048 whole chunks, whatever its content.
void MakeSpare(std::span<u8> page, u32 dev_blocks);

} // namespace jovutable
