// The spare-area codes of the Monahans relocation table page, packed from the line and column
// parity engine (ecc/hamming.h):
//   - the 6-byte code of a 512-byte sector taken as 256 16-bit bus words, with separate
//     parities for the even and the odd bit positions of the words;
//   - the 3-byte code of 256 bytes (line and column parities, complemented), and the 6-byte
//     pair of them over the two halves of a sector whose byte pairs are exchanged.
#pragma once

inline constexpr unsigned kMonahansSectorBytes = 512;
inline constexpr unsigned kMonahansCodeBytes = 6;

// The 6-byte code of data[0..511] into ecc[0..5]. word_size 1: each word is its first byte
// plus 256 times its second; word_size 2: its first byte is the high byte. Bit 22s + 2(k - 1) + q
// of the 48-bit little-endian result is the parity of the data bits of lane q (bit position
// parity) whose address 16 * word + bit position has bit k equal to s (k = 1 .. 11).
void ECC_Monahans_6BYTE(const unsigned char* data, unsigned char* ecc, unsigned char word_size);

// The complemented line and column parity of data[0..255] into ecc[0..2]: byte 0 the line
// parities of index bits 7 .. 4, byte 1 those of bits 3 .. 0 (set, then clear, from bit 7 of the
// byte down), byte 2 the column parities CP5 .. CP0 over bits 7 .. 2 and 1, 1 below.
void Compute256(const unsigned char* data, unsigned char* ecc);

// Compute256 of each half of data[0..511] with its byte pairs exchanged: the first half's
// code into ecc[0..2], the second's into ecc[3..5]. The data is left unchanged.
void ECC_Monahans_2_3BByte(const unsigned char* data, unsigned char* ecc);
