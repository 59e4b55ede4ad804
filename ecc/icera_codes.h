// The codes of the ICERA header and bitmap pages: the header checksum, the 52-bit BCH parity
// of a page chunk (t = 4 over GF(2^13)) and the 16-bit fragment code of the earlier form.
#pragma once

#include <span>

#include "platform/types.h"

namespace ecc {

// The header checksum over the whole groups of four bytes b0 b1 b2 b3: the 32-bit sum of
// b0 * 256 + b1 * 65536 + b2, folded once to (sum & 0xFFFF) | (sum >> 16) when it passes 0xFFFF,
// then complemented.
u32 icera_checksum(std::span<const u8> bytes);

// The BCH parity (t = 4 over GF(2^13), x^13 + x^10 + x^8 + x^7 + x^5 + x^3 + x^2 + x + 1) of the
// bytes taken least significant bit first, of their first 8139 bits at most. out receives two
// little-endian 32-bit words: the 52 parity bits from the coefficient of x^51 down, from bit 0 of
// the first word on, and 12 zero bits.
void icera_bch4_parity(std::span<const u8> bytes, std::span<u8, 8> out);

// The fragment code over the whole groups of four bytes: the XOR of the positions of the bytes
// of odd weight, times 16, plus a check nibble of the XOR of all bytes.
u16 icera_fragment_code(std::span<const u8> bytes);

} // namespace ecc
