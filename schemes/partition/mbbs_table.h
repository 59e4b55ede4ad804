// The MBBS bad-block table page (main table "Bbt0", mirror "1tbB"): in its logical layout the
// flash table's two bits per block from byte 0 on (11 good, 00 bad), the BCH-4 parity of the
// four 512-byte sectors at 2048 + 8k, the magic at 2104 and the version at 2108; on the device
// each sector is followed by its parity (sector k at 520k, its parity at 520k + 512) and the
// bytes from 2080 on stay where they are. Pure functions over caller buffers.
#pragma once

#include <array>
#include <span>

#include "platform/types.h"

namespace mbbs_table {

inline constexpr u32 kSectorBytes = 512;
inline constexpr u32 kSectors = 4;
inline constexpr u32 kParityBytes = 8;
inline constexpr u32 kTableBytes = kSectors * kSectorBytes; // 2048: two bits for 8192 blocks
inline constexpr u32 kParityOffset = kTableBytes;           // logical parity of sector k at 2048 + 8k
inline constexpr u32 kTailOffset = kSectors * (kSectorBytes + kParityBytes); // 2080
inline constexpr u32 kMagicOffset = 2104;
inline constexpr u32 kVersionOffset = 2108;
inline constexpr u32 kMinPageBytes = kVersionOffset + 1;

enum Table : u32 { kMain = 0, kMirror = 1 };
inline constexpr std::array<std::array<u8, 4>, 2> kMagic{{{'B', 'b', 't', '0'}, {'1', 't', 'b', 'B'}}};

// The magic of table `t` and the four sectors' parity into a logical page.
void Seal(std::span<u8> page, Table t);
// Logical -> physical and back; both pages of one size, at least kTailOffset bytes.
void LogicalToPhysical(std::span<u8> dst, std::span<const u8> src);
void PhysicalToLogical(std::span<u8> dst, std::span<const u8> src);
// Whether a logical page carries either magic.
bool HasMagic(std::span<const u8> page);
// Whether a logical page is a table page as the scheme writes it: either magic, the two bits of
// every block below `dev_blocks` 11 or 00 and every bit past them 1, each sector's parity
// holding, and every byte from kTailOffset on 0xFF but the magic and the version, which a job
// raises and so may hold any value.
bool InForm(std::span<const u8> page, u32 dev_blocks);
// A table read back (a logical page), as a job writes it again: its bad blocks below
// `dev_blocks` and its version on a page 0xFF elsewhere. No other byte of the page read is
// carried over: a mark set since over the page it was read from stays with that block.
void Renew(std::span<u8> page, u32 dev_blocks);

} // namespace mbbs_table
