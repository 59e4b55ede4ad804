// The 3-byte Hamming parity of one 512-byte sector (18 line and 6 column parities):
//   byte 0: LP07 .. LP00, byte 1: LP15 .. LP08, byte 2: CP5 .. CP0, LP17, LP16 (bit 7 .. bit 0),
// where LP(2k + 1) covers the bytes whose index has bit k set and LP(2k) those with it clear.
#pragma once

#include <span>

#include "platform/types.h"

// Result of the last EccGen3 or make_ecc_512; callers copy it out right after the call.
extern unsigned char ecc_gen[3];

namespace ecc {
// Clears ecc_gen, as at module start (between tests).
void reset_ecc_gen();

// The parity of sector[0..511] into out[0..2], byte i of the sector counted as byte
// i ^ index_xor (3: each group of four numbered from its end), each byte complemented when
// `invert`. The functions below are this one with their own choices.
void hamming512(std::span<const u8, 512> sector, unsigned index_xor, bool invert, std::span<u8, 3> out);
} // namespace ecc

// The parity of sector[0..511] into ecc_gen, each byte complemented when `invert`.
// The result carries no information.
int EccGen3(const unsigned char* sector, bool invert);

// The parity of sector[0..511], complemented, into out[0..2]; ecc_gen is left alone.
void EccGen_S(const unsigned char* sector, unsigned char* out);

// The parity with the bytes of each group of four numbered from its end (byte i counts as
// byte i ^ 3, so that byte 0 holds LP02, LP03, LP00, LP01 in bits 3 .. 0), not complemented,
// into ecc_gen. The result carries no information.
int make_ecc_512(const unsigned char* sector);
