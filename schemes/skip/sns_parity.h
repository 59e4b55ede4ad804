// The SNS page layout and its parity: a page is a run of 1056-byte units, each 1024 data bytes
// followed by a 32-byte spare chunk. A chunk holds 0xFF in bytes 0 to 8, 30 and 31, and in
// bytes 9 to 29 the 21 parity bytes of a BCH code over GF(2^14) (x^14 + x^10 + x^6 + x + 1)
// correcting 12 bit errors, computed over the unit's 1024 data bytes and chunk bytes 0 to 8.
// Each byte enters the code least significant bit first, the first byte as the highest power;
// the parity bytes are read the same way.
#pragma once

#include <span>

#include "platform/types.h"

namespace skip::sns {

inline constexpr u32 kUnitBytes = 1056;  // data bytes and spare chunk of one unit
inline constexpr u32 kDataBytes = 1024;  // data bytes of a unit
inline constexpr u32 kChunkBytes = 32;   // spare chunk of a unit
inline constexpr u32 kHeadBytes = 9;     // chunk bytes covered by the parity
inline constexpr u32 kParityBytes = 21;  // parity bytes, chunk bytes 9 to 29

// Units of a page whose main area has main_bytes bytes: one per started 1024 bytes.
u32 UnitCount(u32 main_bytes);

// Whether a page of main_bytes + spare_bytes holds its units whole: a main area of whole
// 1024-byte units, at least one, and a 32-byte spare chunk for each of them.
bool LayoutFits(u32 main_bytes, u32 spare_bytes);

// The parity of one unit's data bytes and chunk bytes 0 to 8.
void UnitParity(std::span<const u8, kDataBytes> data, std::span<const u8, kHeadBytes> head,
                std::span<u8, kParityBytes> parity);

// Writes the spare chunk of each of the first `units` units of the page: 0xFF, with the unit's
// parity in bytes 9 to 29. The page holds at least units * 1056 bytes.
void SetSpareAreaValues(std::span<u8> page, u32 units);

} // namespace skip::sns
