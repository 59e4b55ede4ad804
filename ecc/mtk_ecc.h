// The MTK spare-area Hamming codes: one-bit correcting parities over the bit addresses
// a = 8i + b of data bit b of data byte i. For address bit k, P_k is the parity of the bits
// whose address has bit k set, Q_k of those whose address has it clear, T of all bits.
#pragma once

#include "platform/types.h"

namespace ecc {

// Four bytes over 512 data bytes, not inverted: ecc[0] = Q_0 .. Q_7, ecc[1] = Q_8 .. Q_11,
// ecc[2] = P_0 .. P_7, ecc[3] = P_8 .. P_11 (bit k of a byte the k-th parity of its run;
// bits 4 to 7 of ecc[1] and ecc[3] are 0).
void GetECCVal(const u8* data, u8* ecc);

// Three bytes over 256 data bytes, inverted: the 24-bit value E with bit k = NOT P_k and bit
// 12 + k = NOT Q_k (k = 0 .. 10, bits 11 and 23 zero), stored high byte first.
void make_ecc_256_ECC2(u8* ecc, const u8* data);

// Four bytes over 256 data bytes, not inverted: the 11-bit values P = P_0 .. P_10 and
// Q = Q_0 .. Q_10 (bit k the k-th parity), each stored low byte first: P & 0xFF, P >> 8,
// Q & 0xFF, Q >> 8.
void make_ecc_256_LE(u8* ecc, const u8* data);

// Two bytes over 8 data bytes, inverted: ecc[0] = NOT Q_0 .. NOT Q_5, NOT T in bit 6;
// ecc[1] = NOT P_0 .. NOT P_5, 1 in bit 6; bit 7 of both is 0.
void make_ecc_8_ECC2(u8* ecc, const u8* data);

} // namespace ecc
