// The BCH-18 parity of the VJ, ST and STM bad-block-table pages: a binary BCH code over
// GF(2^14) (x^14 + x^5 + x^3 + x + 1) correcting 18 bit errors, 252 parity bits stored as 32
// bytes for each 1024 data bytes, and the page layout that stores a 2048-byte page image as
// two halves each followed by its parity (2112 bytes).
//
// Bit order: bit q (bit 0 the least significant) of data byte i is message bit 8i + q; message
// bit 0 is the coefficient of the highest power. Bit q of parity byte j is the coefficient of
// x^(251 - 8j - q) of m(x) * x^252 mod g(x); bits 4 .. 7 of parity byte 31 are 0.
//
// The division runs on the shared BCH engine; nothing here keeps state between calls or takes
// memory, so no call can fail part-way. Wrong lengths are contract violations of the caller
// and raise std::invalid_argument or std::length_error.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/types.h"

inline constexpr std::size_t kBch18DataBytes = 1024;
inline constexpr std::size_t kBch18ParityBytes = 32;
inline constexpr unsigned kBch18ParityBits = 252;
// A page image's two halves with their parity.
inline constexpr std::size_t kBch18PageBytes = 2 * (kBch18DataBytes + kBch18ParityBytes);

// The generator table: 253 entries 0 or 1, entry i the coefficient of x^(252 - i) of g(x).
std::span<const u8, kBch18ParityBits + 1> g_1();

// The code word of a message held one bit per byte: message[0 .. k - 1] (each entry counts
// with its bit 0; entry 0 the coefficient of the highest power) go to codeword[0 .. k - 1]
// unchanged, the n - k = 252 parity bits, highest power first, to codeword[k .. n - 1]. Mode 0
// selects the one generator g_1 (the only mode). The two spans may be the same array.
void bch_encoder(std::span<u8> codeword, std::span<const u8> message, int mode, int k, int n);
// The same with mode 0.
inline void bch_encoder(std::span<u8> codeword, std::span<const u8> message, int k, int n)
{
    bch_encoder(codeword, message, 0, k, n);
}

// bits[8i + q] = bit q of bytes[i], for i below nbytes; nothing when nbytes <= 0.
void data_expand_to_bit(std::span<const u8> bytes, std::span<u8> bits, int nbytes);
// bytes[i] = OR over q of (bits[8i + q] & 1) << q, for i below nbytes; nothing when
// nbytes <= 0.
void data_contract_to_byte(std::span<const u8> bits, std::span<u8> bytes, int nbytes);

// The 32 parity bytes of 1024 data bytes.
void Ecc_bch_1kIn_Out32Byte(std::span<const u8, kBch18DataBytes> data, std::span<u8, kBch18ParityBytes> ecc);

// Rebuilds a page image in place: bytes 0 .. 1023 stay, their parity goes to 1024 .. 1055,
// bytes 1024 .. 2047 move to 1056 .. 2079 and their parity (of the bytes as they were on
// entry) goes to 2080 .. 2111. Bytes from 2112 on are not touched; the page holds at least
// 2112 bytes.
void GenEccReConstruct(std::span<u8> page);

// The 2048 bytes a page laid out as GenEccReConstruct leaves it carries (its two halves, their
// parity taken off), where the parity of both halves holds: bytes 1024 .. 1055 that of 0 ..
// 1023, bytes 2080 .. 2111 that of 1056 .. 2079. Empty where it does not, or for a page shorter
// than 2112 bytes.
std::vector<u8> Bch18PageData(std::span<const u8> page);
