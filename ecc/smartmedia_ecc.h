// The SmartMedia Hamming code of a 256-byte section (22 parity bits): line parities LP00 ..
// LP15 of the byte index, column parities CP0 .. CP5 of the bit position, every parity bit
// stored inverted. L = LP07 .. LP00, H = LP15 .. LP08, C = CP5 .. CP0 then two 1 bits (bit 7
// first); LP(2k) covers the bytes whose index has bit k clear, LP(2k + 1) those with it set.
#pragma once

#include <span>

#include "platform/types.h"

namespace ecc {

struct SmartMediaCode {
    u8 L, H, C;
};

SmartMediaCode SmartMediaEcc21(std::span<const u8, 256> section);

} // namespace ecc
