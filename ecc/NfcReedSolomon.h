// The spare-area Reed-Solomon parity of the i.MX25 and i.MX35 NAND flash controllers.
//
// The controllers keep a page as chunks of 528 bytes, 512 main bytes and 16 spare bytes, and
// protect a chunk with a 4-symbol-correcting Reed-Solomon code over GF(2^9) (x^9 + x^4 + 1):
// 462 data symbols of 9 bits and 8 parity symbols. The data symbols are cut from the inverted
// chunk bytes, least significant bit first (so an erased chunk is the zero code word); the
// parity symbols, highest register first and each least significant bit first, make the nine
// inverted parity bytes that belong at chunk bytes 519 .. 527.
//
// The two controllers differ in the last data symbol: the i.MX35 fills it with bits 0 .. 5 of
// chunk byte 519, the i.MX25 leaves those bits 0 and reads bytes 0 .. 518 only. Both give the
// same parity whenever byte 519 is 0xFF.
#pragma once

#include <cstddef>
#include <span>

#include "platform/types.h"

inline constexpr std::size_t kNfcChunkBytes = 528;
inline constexpr std::size_t kNfcParityOffset = 519; // chunk byte of parity byte 0
inline constexpr std::size_t kNfcParityBytes = 9;

// Parity of the chunk at page[offset ..], chunk bytes 0 .. 519 read, into parity[0 .. 8] (for
// chunk bytes 519 .. 527); the page is not changed. Answers 0; answers -1 and writes nothing
// when the page ends before chunk byte 519.
int ComputeNFC_ECC_IMX35(std::span<const u8> page, std::span<u8, kNfcParityBytes> parity, std::size_t offset);

// The same over chunk bytes 0 .. 518 (byte 519 never counts). Writes "ECC : ", each parity
// byte as "%2X " and "\n" to the debug channel. Answers 0; answers -1 and writes nothing (to
// parity or the debug channel) when the page ends before chunk byte 518.
int ComputeNFC_ECC_IMX25(std::span<const u8> page, std::span<u8, kNfcParityBytes> parity, std::size_t offset);

// Packs the eight 9-bit parity registers regs[0 .. 7] (coefficients of x^0 .. x^7; their
// bits above bit 8 do not count) into the nine parity bytes at chunk[519 .. 527]. The
// controllers correct t = 4 symbols, the only count the packing knows. Answers 0; answers -1
// and writes nothing when t is not 4, regs holds fewer than 8 registers or chunk fewer than
// 528 bytes.
int calc_spare(int t, std::span<const u32> regs, std::span<u8> chunk);
