// The pages the UBI schemes build themselves: the UBI erase-counter header of a blank UBI block
// (erase counter 0, the partition's image sequence number, its CRC-32), the spare-area BCH
// parity of a page's 512-byte main chunks, and the boot record of scheme 253. Pure functions:
// no host calls.
#pragma once

#include <array>
#include <span>

#include "platform/types.h"

namespace ubi {

inline constexpr u32 kEcHeaderBytes = 64;
inline constexpr u32 kEcCrcBytes = 60;       // the header bytes its CRC covers
inline constexpr u32 kImageSeqOffset = 24;   // image_seq inside the header
inline constexpr u32 kChunkBytes = 512;      // main bytes per parity group
inline constexpr u32 kBootRecordBytes = 60;
// The record's two page numbers (32 bits, least significant byte first).
inline constexpr u32 kBootPageEntry1At = 24;
inline constexpr u32 kBootPageEntry2At = 28;

using ImageSeq = std::array<u8, 4>;

// CRC-32 as UBI computes it: reflected, generator 0x04C11DB7, the register starting at
// `preset` and answered without the final complement ("123456789" from 0xFFFFFFFF: 0x340BC6D9).
u32 UbiCrc32(std::span<const u8> bytes, u32 preset = 0xFFFFFFFF);

// Bytes 0 .. 63 of an erase-counter header in UBI's own byte order: magic "UBI#", version 1,
// erase counter 0, VID header at 2048, data at 4096, `seq` as given, CRC-32 of bytes 0 .. 59
// stored most significant byte first.
void StoreEcHeaderBE(std::span<u8, kEcHeaderBytes> out, const ImageSeq& seq);

// The same header as scheme 250 stores it: every 4-byte group of UBI's bytes in reverse order,
// except image_seq, which holds the image's bytes as they are; the CRC-32 is taken over the
// stored bytes 0 .. 59 with each group turned back and kept least significant byte first.
void StoreEcHeaderReversed(std::span<u8, kEcHeaderBytes> out, const ImageSeq& seq);

// Main chunks of a main area of `main_bytes`, when it is a whole number of chunks whose parity
// groups (`group` bytes apart from spare byte `first`, `parity` bytes each) fit a spare area of
// `spare_bytes`; 0 when it is not.
u32 ParityChunks(u32 main_bytes, u32 spare_bytes, u32 first, u32 group, u32 parity);

// BCH-4 over GF(2^14) (x^14 + x^12 + x^11 + x + 1) of every main chunk: the message is the
// chunk followed by nine 0xFF bytes, most significant bit first; its 7 parity bytes go to spare
// byte 9 + 16c. Spare bytes not written keep their value.
inline constexpr u32 kBch4First = 9, kBch4Group = 16, kBch4Parity = 7;
void Bch4Spare(std::span<const u8> main, std::span<u8> spare);

// BCH-8 over GF(2^13) (x^13 + x^4 + x^3 + x + 1) of every main chunk, bytes least significant
// bit first; the 13 parity bytes, least significant bit first, go to spare byte 12 + 13c.
inline constexpr u32 kBch8First = 12, kBch8Group = 13, kBch8Parity = 13;
void Bch8Spare(std::span<const u8> main, std::span<u8> spare);

// Scheme 253's boot record: fixed parameter bytes and the first pages of the partitions of
// table entries 1 and 2 on one socket, little-endian.
std::array<u8, kBootRecordBytes> BootRecord(u32 page_entry1, u32 page_entry2);

} // namespace ubi
