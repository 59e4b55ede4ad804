// The BCH code of the fixed-layout bad-block table pages: a binary BCH code over GF(2^14)
// (x^14 + x^13 + x^12 + x^9 + x^8 + x + 1) correcting 16 bit errors, 28 parity bytes for 1024
// data bytes. The data enter byte 0 first, each byte most significant bit first; the parity
// stands in descending degree, most significant bit first.
#pragma once

#include "platform/types.h"

namespace ecc {

inline constexpr unsigned kBch16TableDataBytes = 1024;
inline constexpr unsigned kBch16TableParityBytes = 28;

// ORs the parity of data[0..1023] into parity[0..27]; a zeroed destination receives the parity.
void Bch16TableParityOr(const u8* data, u8* parity);

} // namespace ecc
