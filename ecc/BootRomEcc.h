// The boot ROM's BCH parity: a binary BCH code over GF(2^15) (x^15 + x + 1) correcting 16 bit
// errors, 30 parity bytes for 2080 data bytes. Read as one bit stream in descending degree,
// the code word is the data bytes in order, each least significant bit first, followed by
// the parity bytes in reverse order (ecc[29] first), each least significant bit first.
#pragma once

inline constexpr unsigned kBootRomEccDataBytes = 2080;
inline constexpr unsigned kBootRomEccParityBytes = 30;

// Parity of data[0..2079] into ecc[0..29].
void CalBootRomEcc(const unsigned char* data, unsigned char* ecc);
