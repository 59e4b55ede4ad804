// The QNR boot header that the image brings for an i.MX NAND flash controller, and how a socket's
// copy of its first page is patched with that socket's block numbers. Pure functions over a page
// and a socket's bad-block list (ascending, as the power-up reports it).
//
// The header's fields lie at logical offsets over the data bytes of the page; the controller
// reads the page as chunks of 512 data bytes and 16 spare bytes, so logical offset x is page
// byte x up to 512 and byte x + 16 behind it. Fields are 32-bit little-endian.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "bbm/BadBlkTable.h"
#include "platform/types.h"

namespace patched_boot {

inline constexpr u32 kQnrSignature = 0x400DB1B1; // bytes B1 B1 0D 40
inline constexpr u32 kQnrBlockField = 52;        // a device block number
inline constexpr u32 kQnrBadCountField = 68;     // the socket's number of bad blocks
inline constexpr u32 kQnrEntries = 16;
inline constexpr u32 kQnrEntryBytes = 48;
inline constexpr u32 kQnrFirstEntry = 96;
inline constexpr u32 kQnrEntryType = 4;  // within an entry: its type (0xFF: not in use)
inline constexpr u32 kQnrEntryBlock = 8; // within an entry: its device block

// The controller's chunk: 512 data bytes, then 16 spare bytes that carry the data's codes.
inline constexpr u32 kChunkData = 512, kChunkBytes = 528;
inline constexpr u32 kChunkCode = 518;      // 24-bit code of the data, low byte first
inline constexpr u32 kChunkSpareCode = 521; // 10-bit code of chunk bytes 512 .. 514
// The four chunks of a 2048-byte main area: the first 2112 bytes of a header page.
inline constexpr u32 kQnrChunks = 4;
inline constexpr u32 kQnrChunkedBytes = kQnrChunks * kChunkBytes;

// Bytes between data bytes 511 and 512 of a header page: the first chunk's spare bytes (16 in
// the 528-byte chunks of a 2048-byte main area).
inline constexpr u32 kChunkGap = kChunkBytes - kChunkData;

// Page byte of logical offset x, with `gap` bytes between data bytes 511 and 512.
constexpr std::size_t qnr_byte(u32 x, u32 gap = kChunkGap) { return x <= kChunkData ? x : std::size_t{x} + gap; }
// Logical offset of entry j's field `field`.
constexpr u32 qnr_entry_field(u32 j, u32 field) { return kQnrFirstEntry + kQnrEntryBytes * j + field; }

u32 qnr_load(std::span<const u8> page, u32 logical, u32 gap = kChunkGap);
void qnr_store(std::span<u8> page, u32 logical, u32 value, u32 gap = kChunkGap);

// Device block `start` moved down past the listed bad blocks at or above it: walking the list
// from its highest entry down, every entry at or above the block moves it one lower, until an
// entry lies below it. Started at device block top - k, it lands on the (k+1)-th good block from
// the top. 32-bit unsigned arithmetic.
u32 top_down_block(std::span<const bbm::BadBlkTable> list, u32 start);

// Image block e moved up past the listed bad blocks at or below it, the list taken in order:
// for an ascending list the skip from block 0.
u32 forward_block(std::span<const bbm::BadBlkTable> list, u32 e);

// Patches a socket's copy of the header page in place: the block field, the socket's bad-block
// count and the entries' blocks (see the .cpp), then the 24-bit code of each of the four chunks.
// Entries whose image block lies at or beyond the device (`dev_blocks`) keep the image's value.
// The page holds at least kQnrChunkedBytes bytes.
void patch_qnr_page(std::span<u8> page, std::span<const bbm::BadBlkTable> list, u32 dev_blocks);

// The header page as some socket's patch left it, laid over `page` (the image's copy): the block
// and count fields and the entries' blocks the patch takes part (qnr_patched_bytes) as
// `field(first, count)` answers them (the bytes at those page bytes of a device page), then the
// chunks' codes anew. False where a field answers fewer bytes.
bool lay_qnr_page(std::span<u8> page, const std::function<std::span<const u8>(u32, u32)>& field);

// The page bytes patch_qnr_page writes into a header page whose image copy is `page`: the block
// and count fields, the blocks of the entries it takes part, and the chunks' codes; first and
// last byte of each field, ascending.
std::vector<std::pair<u32, u32>> qnr_patched_bytes(std::span<const u8> page);

// The 24-bit code of chunk bytes 0 .. 511 into bytes 518 .. 520; with `spare_code`, also the
// 10-bit code of bytes 512 .. 514 into 521 and 522.
void stamp_chunk_codes(std::span<u8, kChunkBytes> chunk, bool spare_code);

} // namespace patched_boot
