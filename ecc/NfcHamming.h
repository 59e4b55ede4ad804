// The software Hamming codes of the i.MX NFC table pages: complemented line and column
// parities (every accumulator starts at 1, so an erased block gives all ones) over 512 bytes
// (24 bits) and over 3 bytes (10 bits).
//
// With m address bits (9 for 512 bytes, 2 for 3 bytes), LP(2k) is the parity of the bytes
// whose index has bit k clear and LP(2k + 1) of those with it set; CP0 .. CP5 cover the bits
// 0, 2, 4, 6 | 1, 3, 5, 7 | 0, 1, 4, 5 | 2, 3, 6, 7 | 0 .. 3 | 4 .. 7 of every byte. A code
// holds, from bit 0 up: LP2 .. LP(2m - 1), CP0 .. CP5, LP0, LP1:
//   512-byte code: bits 0 .. 15 LP2 .. LP17, bits 16 .. 21 CP0 .. CP5, bit 22 LP0, bit 23 LP1;
//   3-byte code:   bit 0 LP2, bit 1 LP3, bits 2 .. 7 CP0 .. CP5, bit 8 LP0, bit 9 LP1.
// The callers store a code least significant byte first (3 and 2 bytes).
//
// The Xilinx table-page code packs the same parities, not complemented, into three bytes
// (bit 7 first):
//   byte 0: LP8 LP6 LP4 LP2 LP0 CP4 CP2 CP0
//   byte 1: LP1 CP5 CP3 CP1 LP16 LP14 LP12 LP10
//   byte 2: LP17 LP15 LP13 LP11 LP9 LP7 LP5 LP3
// and stores them inverted when the 4096 data bits hold an even number of ones.
#pragma once

#include <cstddef>
#include <span>

#include "platform/types.h"

// bits[k] = bit k of c (k = 0 .. 7, bit 0 the least significant), bits[8] = the parity of c.
void parity_code(char c, std::span<int, 9> bits);

// The 24-bit code of data[0 .. 511].
int make_ecc_512byte(std::span<const u8, 512> data);

// The same 24-bit code over 256 16-bit words, word w holding bytes 2w (low) and 2w + 1 (high):
// data bit 16 w + b is bit 8 (2w) + b of the bytes, so the two forms agree.
int make_ecc_256word(std::span<const u16, 256> words);

// The 10-bit code of data[0 .. 2].
int make_ecc_3byte(std::span<const u8, 3> data);

// The Xilinx code of page[offset .. offset + 511] into code[0 .. 2]. Answers 0; answers -1 and
// writes nothing when the page ends before those 512 bytes.
int Compute512_Xil(std::span<const u8> page, std::span<u8, 3> code, std::size_t offset);
