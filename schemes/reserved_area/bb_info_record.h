// The bad-block record at the start of the fixed-layout table pages (the three-region table
// page and the BB-info page): a magic word, the number of relocations, up to 20 relocation
// pairs of block addresses and one mark word per boot block. On the device every word stands
// little-endian; the record is written byte by byte, never copied as memory.
#pragma once

#include <span>

#include "platform/types.h"

namespace reserved_area {

struct BmInfoData {
    static constexpr u32 kMagic = 0x00009696;
    static constexpr u32 kBadBootMark = 0x00BADBAD;
    static constexpr u32 kPairs = 20;
    static constexpr u32 kBootBlocks = 32;

    struct Remap {
        u32 dwSrcAddr = 0; // the relocated block
        u32 dwDstAddr = 0; // the block that stands in for it
    };

    u32 dwMagic = kMagic;
    u32 dwReserved0 = 0xFFFFFFFF;
    u32 dwReserved1 = 0xFFFFFFFF;
    u32 dwReserved2 = 0xFFFFFFFF;
    u32 dwRemapCnt = 0; // pairs in use
    u32 dwReserved3 = 0;
    u32 dwReserved4 = 0;
    Remap stRemap[kPairs];
    u32 dwBootMark[kBootBlocks] = {}; // kBadBootMark for a bad boot block, else 0
};
inline constexpr u32 kBmInfoBytes = 316;
static_assert(sizeof(BmInfoData) == kBmInfoBytes, "the record is 79 words with no padding");
// Offsets of the fields on the page.
inline constexpr u32 kBmInfoCountAt = 16;
inline constexpr u32 kBmInfoRemapAt = 28;
inline constexpr u32 kBmInfoBootMarkAt = 188;

// The address value of device block b: 0xA4000000 + b * 0x20000 (one block of 64 pages of
// 2048 bytes), whatever the geometry.
inline constexpr u32 block_address(u32 b) { return 0xA4000000u + (b << 17); }

// The record's 316 bytes, every word little-endian.
void store_bb_info(const BmInfoData& record, std::span<u8, kBmInfoBytes> out);

} // namespace reserved_area
